// The verified roster pack: who this counter is, who may sign in with which rights, the other
// counters of the branch, tax and feature switches, credit customers, stock and the price book.
// Read-only; a new pack replaces the old one whole.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "data/price_book.h"

namespace movani {

struct StaffMember {
    std::string userId;
    std::string name = "Staff";
    // Dotted capability texts, compared exactly.
    std::set<std::string, std::less<>> capabilities;
    // The "pin" object (the PIN verifier), when the pack carries one.
    std::optional<Json> pinVerifier;

    bool can(std::string_view capability) const { return capabilities.contains(capability); }
    // First letters of the first and last words of the name, upper-cased; "?" for a blank name.
    std::string initials() const;
    bool operator==(const StaffMember&) const = default;

    static StaffMember fromStored(const Json& entry);
};

struct Peer {
    std::string stationId;
    std::string code;
    std::string name;
    std::string certSerial;
    // SHA-256 of the counter's certificate (DER), lowercase hexadecimal.
    std::string certFingerprint;
    bool operator==(const Peer&) const = default;

    static Peer fromStored(const Json& entry);
};

struct CreditCustomer {
    std::string id;
    std::string name;
    // The price list the cart takes when this customer is picked.
    std::optional<std::string> priceList;
    bool operator==(const CreditCustomer&) const = default;

    // [id, name, (text), (integer), (integer or null), price list?]
    static CreditCustomer fromRecord(const Json& record);
};

// A signed lease that pack verification accepted: the inner "lease" object (only "valid_until"
// is read).
class Lease {
public:
    // Raises a FormatError when "valid_until" is missing or not an ISO-8601 date-time.
    explicit Lease(Json lease);

    const Json& json() const { return _lease; }
    Instant validUntil() const { return _validUntil; }
    // At the exact instant of validUntil the lease is already over.
    bool validAt(Instant at) const { return at < _validUntil; }
    bool operator==(const Lease&) const = default;

private:
    Json _lease;
    Instant _validUntil;
};

// Stock counts by "<product id>" or "<product id>:<variant id>".
using StockLevels = std::map<std::string, std::int64_t, std::less<>>;

class RosterPack {
public:
    // Keeps `body` as received and builds the price book once; a "price_book" that is not an
    // object (or is malformed) is a FormatError. Every other key is read by its getter.
    explicit RosterPack(Json body);

    const Json& body() const { return _body; }
    // Shared, so records taken from it outlive this pack.
    const std::shared_ptr<const PriceBook>& priceBook() const { return _priceBook; }

    // The getters read the body on every call and take their default when a key is absent or
    // null; a present value of the wrong type is a FormatError.
    std::string tenantId() const;
    std::string tenantName() const;
    std::optional<std::string> timezone() const;
    std::string branchCode() const;
    std::string branchName() const;
    std::string branchAddress() const;
    std::string branchPhone() const;
    std::string stationId() const;
    std::string stationCode() const;
    std::string caCertPem() const;
    bool creditOn() const;
    bool kitchenOn() const;
    bool vatEnabled() const;
    bool vatInclusive() const;
    std::int64_t vatRateBp() const;
    std::int64_t maxPinAttempts() const;
    std::int64_t idleLockMinutes() const;
    std::string receiptUrlBase() const;
    std::int64_t version() const;

    std::vector<StaffMember> staff() const;
    // The first staff member with that id.
    std::optional<StaffMember> staffById(std::string_view userId) const;
    std::vector<Peer> peers() const;
    std::set<std::string, std::less<>> revokedSerials() const;
    std::vector<CreditCustomer> creditCustomers() const;
    // None when the branch does not count stock ("stock" absent or not a list).
    std::optional<StockLevels> stockLevels() const;

private:
    Json _body;
    std::shared_ptr<const PriceBook> _priceBook;
};

} // namespace movani
