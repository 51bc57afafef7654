/*
 * Reads a roster pack body into typed members once, so that later calls are plain look-ups. The
 * RosterPack constructor builds the price book first, then the grouping objects, then the
 * remaining top-level members, and ends with _readLists() for staff, peers, credit customers and
 * stock. Format errors gain context on the way out, and since they leave the constructor, a pack
 * that fails part way never comes into being. Lease checks its own object in the same manner, and
 * certSerialForm gives certificate serials one comparable spelling.
 */
#include "data/roster_pack.h"

#include <cctype>

#include <utility>

#include <QString>
#include <QStringList>

#include "data/records.h"

namespace movani {
namespace {

constexpr std::string_view kPack = "The roster pack";
constexpr std::string_view kWhere = " of the roster pack";

// A top-level member of the pack; its type errors name the pack.
template <class Read> decltype(auto) topLevel(Read read) {
    try {
        return read();
    } catch (const FormatError& error) {
        throw inContext(kPack, error);
    }
}

// A member of one of the pack's grouping objects ("tenant", "tax", ...). An absent or null group
// reads as an empty object, so each member takes its default.
template <class Read> void inGroup(const Json& body, std::string_view key, Read read) {
    // Two contexts are in play: a "tax" that is not an object is blamed on the pack, while a wrong
    // member inside it is blamed on the pack's "tax".
    const Json& group = topLevel([&]() -> auto& { return objectOr(body, key); });
    try {
        read(group);
    } catch (const FormatError& error) {
        throw inContext(std::string(kPack) + "'s \"" + std::string(key) + "\"", error);
    }
}

std::string firstCharacter(const QString& word) {
    // QString counts UTF-16 units, so a character outside the basic plane takes two; cutting after
    // the first would leave half a character. `word` must not be empty, which initials() ensures
    // by skipping empty parts.
    return word.left(word.front().isHighSurrogate() && word.size() > 1 ? 2 : 1).toStdString();
}

} // namespace

// "mary jane doe" gives "MD", and the single word "mary" gives "M", because the last word is added
// just when it differs in position from the first.
std::string StaffMember::initials() const {
    // simplified() trims and folds every run of (Unicode) white space into one space.
    const QStringList words =
        QString::fromStdString(name).simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return "?";
    QString letters = QString::fromStdString(firstCharacter(words.front()));
    if (words.size() > 1) letters += QString::fromStdString(firstCharacter(words.back()));
    return letters.toUpper().toStdString();
}

StaffMember StaffMember::fromStored(const Json& entry) {
    if (!entry.is_object()) throw FormatError("It must be an object.");
    StaffMember staff;
    staff.userId = requireString(entry, "user_id");
    staff.name = stringOr(entry, "name", "Staff");
    for (std::string& capability : stringsOr(entry, "capabilities")) {
        staff.capabilities.insert(std::move(capability));
    }
    // An absent or null "pin" leaves pinVerifier empty; anything else has to be an object, or
    // requireObject rejects the entry.
    if (const Json* pin = member(entry, "pin"); pin != nullptr && !pin->is_null()) {
        staff.pinVerifier = requireObject(entry, "pin");
    }
    return staff;
}

std::string certSerialForm(std::string_view serial) {
    std::string out;
    for (char c : serial) {
        if (c == ':' || c == ' ') continue;
        // The cast matters: std::isxdigit and std::toupper are undefined for negative values,
        // which a plain char above 127 can have. One bad character voids the whole text, so "0x1F"
        // gives an empty result.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        // Zeros are dropped only while nothing has been written, so "0100" becomes "100" and keeps
        // its inner zeros.
        if (out.empty() && c == '0') continue;
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    // A serial of zeros alone, such as "00:00", has lost every digit above. It becomes "0" to stay
    // distinct from text without digits, which gives the empty result.
    if (out.empty() && serial.find('0') != std::string_view::npos) return "0";
    return out;
}

Peer Peer::fromStored(const Json& entry) {
    if (!entry.is_object()) throw FormatError("It must be an object.");
    Peer peer{
        .stationId = requireString(entry, "station_id"),
        .code = stringOr(entry, "code"),
        .name = stringOr(entry, "name"),
        .certSerial = stringOr(entry, "cert_serial"),
        .certFingerprint = stringOr(entry, "cert_fingerprint"),
    };
    optionalString(entry, "device_id"); // not kept, type checked
    return peer;
}

CreditCustomer CreditCustomer::fromRecord(const Json& record) {
    requireRecord(record, 5);
    CreditCustomer customer;
    customer.id = requireString(record, 0);
    customer.name = stringOr(record, 1);
    // Positions 2 to 4 are not kept, but must hold their types.
    stringOr(record, 2);
    intOr(record, 3, 0);
    optionalInt(record, 4);
    // The sixth position is optional: a record of five is complete and leaves priceList empty.
    if (record.size() >= 6) customer.priceList = optionalString(record, 5);
    return customer;
}

Lease::Lease(Json lease) : _lease(std::move(lease)) {
    try {
        // Read from _lease, as the parameter has already been moved from.
        const auto validUntil = parseIso(requireString(_lease, "valid_until"));
        if (!validUntil) {
            throw FormatError("The member \"valid_until\" must be an ISO-8601 date and time.");
        }
        _validUntil = *validUntil;
        // Unlike "valid_until", an issue time that cannot be parsed raises nothing and leaves
        // _issuedAt empty.
        if (const std::string* issued = textIf(_lease, "issued_at")) _issuedAt = parseIso(*issued);
    } catch (const FormatError& error) {
        throw inContext("The lease", error);
    }
}

RosterPack::RosterPack(Json body) : _body(std::move(body)) {
    if (!_body.is_object()) throw FormatError("The roster pack must be an object.");
    // topLevel covers just the fetching of the member. Errors from inside the book pass through
    // with the book's own context and are not prefixed with the pack.
    _priceBook =
        PriceBook::from(topLevel([&]() -> auto& { return objectOr(_body, "price_book"); }));
    inGroup(_body, "tenant", [&](const Json& g) {
        _tenantId = stringOr(g, "id");
        _tenantName = stringOr(g, "name");
        _timezone = optionalString(g, "timezone");
    });
    inGroup(_body, "branch", [&](const Json& g) {
        _branchCode = stringOr(g, "code");
        _branchName = stringOr(g, "name");
        _branchAddress = stringOr(g, "address");
        _branchPhone = stringOr(g, "phone");
    });
    inGroup(_body, "station", [&](const Json& g) {
        _stationId = stringOr(g, "id");
        _stationCode = stringOr(g, "code");
    });
    inGroup(_body, "authority", [&](const Json& g) { _caCertPem = stringOr(g, "ca_cert_pem"); });
    inGroup(_body, "features", [&](const Json& g) {
        _creditOn = isTrue(g, "credit");
        _kitchenOn = isTrue(g, "kitchen");
    });
    inGroup(_body, "tax", [&](const Json& g) {
        _vatEnabled = isTrue(g, "vat_enabled");
        // Inclusive unless the pack says false, matching the member's default, while the other
        // switches here stay off unless they read as true.
        _vatInclusive = !isFalse(g, "vat_inclusive");
        _vatRateBp = intOr(g, "vat_rate_bp", 0);
    });
    inGroup(_body, "prefs", [&](const Json& g) {
        _maxPinAttempts = intOr(g, "max_pin_attempts", 5);
        _idleLockMinutes = intOr(g, "idle_lock_minutes", 5);
    });
    topLevel([&] {
        _receiptUrlBase = stringOr(_body, "receipt_url_base");
        _version = intOr(_body, "pack_version", 0);
        for (std::string& serial : stringsOr(_body, "revoked_serials"))
            _revokedSerials.insert(std::move(serial));
    });
    _readLists();
}

void RosterPack::_readLists() {
    const auto list = [&](std::string_view key) -> const Json& {
        return topLevel([&]() -> auto& { return arrayOr(_body, key); });
    };
    _staff = readAll<StaffMember>(list("staff"), "Staff entry", kWhere, StaffMember::fromStored);
    _peers = readAll<Peer>(list("peers"), "Peer entry", kWhere, Peer::fromStored);
    _creditCustomers = readAll<CreditCustomer>(list("customers"), "Customer row", kWhere,
                                               CreditCustomer::fromRecord);
    const Json* stock = member(_body, "stock");
    // Other lists must be arrays when present, but here a different type just leaves _stockLevels
    // empty. An empty array is not the same: it gives an engaged, empty map, meaning that stock is
    // counted and no rows are known.
    if (stock == nullptr || !stock->is_array()) return; // this branch does not count stock
    StockLevels& levels = _stockLevels.emplace();
    readEach(*stock, "Stock row", kWhere, [&](const Json& row) {
        // Must come first, since the pointer from element(row, 1) is dereferenced below without a
        // null check.
        requireRecord(row, 3);
        // The keys have the same form as in PriceList::prices: ["p-tea", null, 12] is stored under
        // "p-tea" and ["p-tea", "v-big", 4] under "p-tea:v-big".
        std::string key = element(row, 1)->is_null()
                              ? requireString(row, 0)
                              : requireIdText(row, 0) + ":" + requireIdText(row, 1);
        // Rows with the same key are not added up; the last one stands.
        levels.insert_or_assign(std::move(key), intOr(row, 2, 0));
    });
}

std::optional<StaffMember> RosterPack::staffById(std::string_view userId) const {
    for (const StaffMember& member : _staff) {
        if (member.userId == userId) return member;
    }
    return std::nullopt;
}

} // namespace movani
