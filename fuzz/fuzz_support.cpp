/*
 * Turns raw fuzz input into JSON, ends the process when a property fails, and compares packs by
 * content. Refused input comes back as an empty optional, while a broken property never returns to
 * its caller. packDifference walks the pack's getters and leaves staff to sameStaff and the price
 * book to samePriceBook, which first sorts the price lists; readWholePack runs the same walk with
 * one pack on both sides. The only state kept between calls is the Qt application.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QCoreApplication>

namespace movani::fuzz {

void require(bool holds, std::string_view what) {
    if (holds) return;
    // A string_view need not end in a null, so the length is passed as the precision, which printf
    // takes as an int.
    std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    // An abort cannot be caught, whereas an exception thrown here could end up in a target's own
    // catch blocks.
    std::abort();
}

std::optional<Json> jsonOf(const std::uint8_t* data, std::size_t size) {
    try {
        return parseJson(textOf(data, size));
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

void ensureQt() {
    if (QCoreApplication::instance() != nullptr) return;
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these are
    // static and declared before app, which is therefore destroyed first.
    static int argc = 1;
    static char name[] = "movani-fuzz";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> app = std::make_unique<QCoreApplication>(argc, argv);
}

namespace {

// Price lists are members of one object, so their stored order is the sender's member order,
// which the canonical form sorts: compared by key.
std::vector<PriceList> byKey(std::vector<PriceList> lists) {
    std::sort(lists.begin(), lists.end(),
              [](const PriceList& a, const PriceList& b) { return a.key < b.key; });
    return lists;
}

// Staff compared field by field: a PIN verifier is an object, equal whatever its member order.
bool sameStaff(const std::vector<StaffMember>& a, const std::vector<StaffMember>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const StaffMember& x, const StaffMember& y) {
            // Presence is compared before content, so both verifiers exist when they are
            // dereferenced; two absent ones count as equal.
            return x.userId == y.userId && x.name == y.name && x.capabilities == y.capabilities &&
                   x.pinVerifier.has_value() == y.pinVerifier.has_value() &&
                   (!x.pinVerifier ||
                    nlohmann::json(*x.pinVerifier) == nlohmann::json(*y.pinVerifier));
        });
}

} // namespace

bool samePriceBook(const PriceBook& a, const PriceBook& b) {
    // Only the price lists are sorted; the other collections must match in their stored order.
    return byKey(a.lists()) == byKey(b.lists()) && a.groups() == b.groups() &&
           a.haggling() == b.haggling() && a.categories() == b.categories() &&
           a.products() == b.products() && a.windows() == b.windows() && a.units() == b.units();
}

std::string packDifference(const RosterPack& a, const RosterPack& b) {
    if (!(a.tenantId() == b.tenantId())) return "tenantId";
    if (!(a.tenantName() == b.tenantName())) return "tenantName";
    if (!(a.timezone() == b.timezone())) return "timezone";
    if (!(a.branchCode() == b.branchCode())) return "branchCode";
    if (!(a.branchName() == b.branchName())) return "branchName";
    if (!(a.branchAddress() == b.branchAddress())) return "branchAddress";
    if (!(a.branchPhone() == b.branchPhone())) return "branchPhone";
    if (!(a.stationId() == b.stationId())) return "stationId";
    if (!(a.stationCode() == b.stationCode())) return "stationCode";
    if (!(a.caCertPem() == b.caCertPem())) return "caCertPem";
    if (!(a.creditOn() == b.creditOn())) return "creditOn";
    if (!(a.kitchenOn() == b.kitchenOn())) return "kitchenOn";
    if (!(a.vatEnabled() == b.vatEnabled())) return "vatEnabled";
    if (!(a.vatInclusive() == b.vatInclusive())) return "vatInclusive";
    if (!(a.vatRateBp() == b.vatRateBp())) return "vatRateBp";
    if (!(a.maxPinAttempts() == b.maxPinAttempts())) return "maxPinAttempts";
    if (!(a.idleLockMinutes() == b.idleLockMinutes())) return "idleLockMinutes";
    if (!(a.receiptUrlBase() == b.receiptUrlBase())) return "receiptUrlBase";
    if (!(a.version() == b.version())) return "version";
    if (!sameStaff(a.staff(), b.staff())) return "staff";
    if (!(a.peers() == b.peers())) return "peers";
    if (!(a.revokedSerials() == b.revokedSerials())) return "revokedSerials";
    if (!(a.creditCustomers() == b.creditCustomers())) return "creditCustomers";
    if (!(a.stockLevels() == b.stockLevels())) return "stockLevels";
    // Both pointers are dereferenced, so each pack must have a price book.
    if (!samePriceBook(*a.priceBook(), *b.priceBook())) return "priceBook";
    return {};
}

void readWholePack(const RosterPack& pack) {
    // A pack compared with itself finds no difference, so no early return cuts the walk short and
    // each getter is reached. The result is dropped; only an exception matters.
    packDifference(pack, pack);
    for (const StaffMember& member : pack.staff())
        pack.staffById(member.userId);
}

} // namespace movani::fuzz
