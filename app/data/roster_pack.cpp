#include "data/roster_pack.h"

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
template <class Read> auto inGroup(const Json& body, std::string_view key, Read read) {
    const Json& group = topLevel([&]() -> auto& { return objectOr(body, key); });
    try {
        return read(group);
    } catch (const FormatError& error) {
        throw inContext(std::string(kPack) + "'s \"" + std::string(key) + "\"", error);
    }
}

std::string textOf(const Json& row, std::size_t position) {
    const Json* value = element(row, position);
    if (value->is_string()) return value->get<std::string>();
    if (isInt64(*value)) return std::to_string(value->get<std::int64_t>());
    if (value->is_null())
        throw FormatError("Position " + std::to_string(position) + " is missing.");
    throw FormatError("Position " + std::to_string(position) +
                      " must be a text or a whole number.");
}

std::string firstCharacter(const QString& word) {
    return word.left(word.front().isHighSurrogate() && word.size() > 1 ? 2 : 1).toStdString();
}

} // namespace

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
    if (const Json* pin = member(entry, "pin"); pin != nullptr && !pin->is_null()) {
        staff.pinVerifier = requireObject(entry, "pin");
    }
    return staff;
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
    if (record.size() >= 6) customer.priceList = optionalString(record, 5);
    return customer;
}

Lease::Lease(Json lease) : _lease(std::move(lease)) {
    try {
        const auto validUntil = parseIso(requireString(_lease, "valid_until"));
        if (!validUntil) {
            throw FormatError("The member \"valid_until\" must be an ISO-8601 date and time.");
        }
        _validUntil = *validUntil;
    } catch (const FormatError& error) {
        throw inContext("The lease", error);
    }
}

RosterPack::RosterPack(Json body) : _body(std::move(body)) {
    if (!_body.is_object()) throw FormatError("The roster pack must be an object.");
    _priceBook =
        PriceBook::from(topLevel([&]() -> auto& { return objectOr(_body, "price_book"); }));
}

std::string RosterPack::tenantId() const {
    return inGroup(_body, "tenant", [](const Json& g) { return stringOr(g, "id"); });
}

std::string RosterPack::tenantName() const {
    return inGroup(_body, "tenant", [](const Json& g) { return stringOr(g, "name"); });
}

std::optional<std::string> RosterPack::timezone() const {
    return inGroup(_body, "tenant", [](const Json& g) { return optionalString(g, "timezone"); });
}

std::string RosterPack::branchCode() const {
    return inGroup(_body, "branch", [](const Json& g) { return stringOr(g, "code"); });
}

std::string RosterPack::branchName() const {
    return inGroup(_body, "branch", [](const Json& g) { return stringOr(g, "name"); });
}

std::string RosterPack::branchAddress() const {
    return inGroup(_body, "branch", [](const Json& g) { return stringOr(g, "address"); });
}

std::string RosterPack::branchPhone() const {
    return inGroup(_body, "branch", [](const Json& g) { return stringOr(g, "phone"); });
}

std::string RosterPack::stationId() const {
    return inGroup(_body, "station", [](const Json& g) { return stringOr(g, "id"); });
}

std::string RosterPack::stationCode() const {
    return inGroup(_body, "station", [](const Json& g) { return stringOr(g, "code"); });
}

std::string RosterPack::caCertPem() const {
    return inGroup(_body, "authority", [](const Json& g) { return stringOr(g, "ca_cert_pem"); });
}

bool RosterPack::creditOn() const {
    return inGroup(_body, "features", [](const Json& g) { return isTrue(g, "credit"); });
}

bool RosterPack::kitchenOn() const {
    return inGroup(_body, "features", [](const Json& g) { return isTrue(g, "kitchen"); });
}

bool RosterPack::vatEnabled() const {
    return inGroup(_body, "tax", [](const Json& g) { return isTrue(g, "vat_enabled"); });
}

bool RosterPack::vatInclusive() const {
    return inGroup(_body, "tax", [](const Json& g) { return !isFalse(g, "vat_inclusive"); });
}

std::int64_t RosterPack::vatRateBp() const {
    return inGroup(_body, "tax", [](const Json& g) { return intOr(g, "vat_rate_bp", 0); });
}

std::int64_t RosterPack::maxPinAttempts() const {
    return inGroup(_body, "prefs", [](const Json& g) { return intOr(g, "max_pin_attempts", 5); });
}

std::int64_t RosterPack::idleLockMinutes() const {
    return inGroup(_body, "prefs", [](const Json& g) { return intOr(g, "idle_lock_minutes", 5); });
}

std::string RosterPack::receiptUrlBase() const {
    return topLevel([&] { return stringOr(_body, "receipt_url_base"); });
}

std::int64_t RosterPack::version() const {
    return topLevel([&] { return intOr(_body, "pack_version", 0); });
}

std::vector<StaffMember> RosterPack::staff() const {
    const Json& entries = topLevel([&]() -> auto& { return arrayOr(_body, "staff"); });
    std::vector<StaffMember> staff;
    staff.reserve(entries.size());
    readEach(entries, "Staff entry", kWhere,
             [&](const Json& entry) { staff.push_back(StaffMember::fromStored(entry)); });
    return staff;
}

std::optional<StaffMember> RosterPack::staffById(std::string_view userId) const {
    // The whole list is read, so a malformed pack fails here as it does for staff().
    for (StaffMember& member : staff()) {
        if (member.userId == userId) return std::move(member);
    }
    return std::nullopt;
}

std::vector<Peer> RosterPack::peers() const {
    const Json& entries = topLevel([&]() -> auto& { return arrayOr(_body, "peers"); });
    std::vector<Peer> peers;
    peers.reserve(entries.size());
    readEach(entries, "Peer entry", kWhere,
             [&](const Json& entry) { peers.push_back(Peer::fromStored(entry)); });
    return peers;
}

std::set<std::string, std::less<>> RosterPack::revokedSerials() const {
    auto serials = topLevel([&] { return stringsOr(_body, "revoked_serials"); });
    return {std::make_move_iterator(serials.begin()), std::make_move_iterator(serials.end())};
}

std::vector<CreditCustomer> RosterPack::creditCustomers() const {
    const Json& rows = topLevel([&]() -> auto& { return arrayOr(_body, "customers"); });
    std::vector<CreditCustomer> customers;
    customers.reserve(rows.size());
    readEach(rows, "Customer row", kWhere,
             [&](const Json& row) { customers.push_back(CreditCustomer::fromRecord(row)); });
    return customers;
}

std::optional<StockLevels> RosterPack::stockLevels() const {
    const Json* rows = member(_body, "stock");
    if (rows == nullptr || !rows->is_array()) return std::nullopt;
    StockLevels levels;
    readEach(*rows, "Stock row", kWhere, [&](const Json& row) {
        requireRecord(row, 3);
        std::string key;
        if (element(row, 1)->is_null()) {
            key = requireString(row, 0);
        } else {
            key = textOf(row, 0);
            key += ":" + textOf(row, 1);
        }
        levels.insert_or_assign(std::move(key), intOr(row, 2, 0));
    });
    return levels;
}

} // namespace movani
