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

// The one form certificate serials are compared in: upper-case hexadecimal, without separators
// or leading zeros ("0A:1b" and "a1B" are "A1B"); anything that is not a hexadecimal digit or a
// separator makes the text no serial at all (empty).
std::string certSerialForm(std::string_view serial);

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

// A signed lease that pack verification accepted: the inner "lease" object ("valid_until", and
// "issued_at" when it is there).
class Lease {
public:
    // Raises a FormatError when "valid_until" is missing or not an ISO-8601 date-time.
    explicit Lease(Json lease);

    const Json& json() const { return _lease; }
    Instant validUntil() const { return _validUntil; }
    // When the back office issued it, by its own clock: now is never earlier. None when the
    // lease does not say or says it in another form.
    std::optional<Instant> issuedAt() const { return _issuedAt; }
    // At the exact instant of validUntil the lease is already over.
    bool validAt(Instant at) const { return at < _validUntil; }
    bool operator==(const Lease&) const = default;

private:
    Json _lease;
    Instant _validUntil;
    std::optional<Instant> _issuedAt;
};

// Stock counts by "<product id>" or "<product id>:<variant id>".
using StockLevels = std::map<std::string, std::int64_t, std::less<>>;

class RosterPack {
public:
    // Reads the whole body into typed values, once: a present value of the wrong type anywhere
    // (including the price book) is a FormatError here, so a pack in use never fails later.
    // Absent or null keys take their defaults. The body is kept as received.
    explicit RosterPack(Json body);

    const Json& body() const { return _body; }
    // Shared, so records taken from it outlive this pack.
    const std::shared_ptr<const PriceBook>& priceBook() const { return _priceBook; }

    const std::string& tenantId() const { return _tenantId; }
    const std::string& tenantName() const { return _tenantName; }
    const std::optional<std::string>& timezone() const { return _timezone; }
    const std::string& branchCode() const { return _branchCode; }
    const std::string& branchName() const { return _branchName; }
    const std::string& branchAddress() const { return _branchAddress; }
    const std::string& branchPhone() const { return _branchPhone; }
    const std::string& stationId() const { return _stationId; }
    const std::string& stationCode() const { return _stationCode; }
    const std::string& caCertPem() const { return _caCertPem; }
    bool creditOn() const { return _creditOn; }
    bool kitchenOn() const { return _kitchenOn; }
    bool vatEnabled() const { return _vatEnabled; }
    bool vatInclusive() const { return _vatInclusive; }
    std::int64_t vatRateBp() const { return _vatRateBp; }
    std::int64_t maxPinAttempts() const { return _maxPinAttempts; }
    std::int64_t idleLockMinutes() const { return _idleLockMinutes; }
    const std::string& receiptUrlBase() const { return _receiptUrlBase; }
    std::int64_t version() const { return _version; }

    const std::vector<StaffMember>& staff() const { return _staff; }
    // A copy of the first staff member with that id, so it stays valid when the pack is replaced.
    std::optional<StaffMember> staffById(std::string_view userId) const;
    const std::vector<Peer>& peers() const { return _peers; }
    const std::set<std::string, std::less<>>& revokedSerials() const { return _revokedSerials; }
    const std::vector<CreditCustomer>& creditCustomers() const { return _creditCustomers; }
    // None when the branch does not count stock ("stock" absent or not a list).
    const std::optional<StockLevels>& stockLevels() const { return _stockLevels; }

private:
    void _readLists();

    Json _body;
    std::shared_ptr<const PriceBook> _priceBook;
    std::string _tenantId;
    std::string _tenantName;
    std::optional<std::string> _timezone;
    std::string _branchCode;
    std::string _branchName;
    std::string _branchAddress;
    std::string _branchPhone;
    std::string _stationId;
    std::string _stationCode;
    std::string _caCertPem;
    bool _creditOn = false;
    bool _kitchenOn = false;
    bool _vatEnabled = false;
    bool _vatInclusive = true;
    std::int64_t _vatRateBp = 0;
    std::int64_t _maxPinAttempts = 5;
    std::int64_t _idleLockMinutes = 5;
    std::string _receiptUrlBase;
    std::int64_t _version = 0;
    std::vector<StaffMember> _staff;
    std::vector<Peer> _peers;
    std::set<std::string, std::less<>> _revokedSerials;
    std::vector<CreditCustomer> _creditCustomers;
    std::optional<StockLevels> _stockLevels;
};

} // namespace movani
