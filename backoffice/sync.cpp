#include "backoffice/sync.h"

#include "api/sync_result_words.h"
#include "backoffice/auth.h"
#include "backoffice/business.h"
#include "backoffice/record_rules.h"
#include "backoffice/record_signature.h"
#include "backoffice/roster.h"
#include "backoffice/sync_request.h"
#include "backoffice/times.h"
#include "data/command_kind.h"
#include "data/log_entry.h"

namespace movani::backoffice {
namespace {

// A device token this close to its end is replaced in the next sync answer.
constexpr std::int64_t tokenRenewSeconds = 7LL * 24 * 3600;

Json invalid(const std::string& id, const std::string& sentence) {
    return Json{{"id", id}, {"status", "invalid"}, {"detail", sentence}};
}

std::string saleNumber(Office& office, const Station& owner) {
    const Json* branch = branchOf(office.business(owner.tenantId), owner.branchId);
    std::string digits = std::to_string(office.store.nextSaleNumber(owner.branchId));
    return (branch ? stringOr(*branch, "code") : std::string("S")) + "-" +
           std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

// One received record: its stored outcome, or why it cannot be taken.
Json receive(Office& office, const Station& from, const SyncRecord& record) {
    const Json* sentId = member(record.value, "id");
    const std::string id =
        sentId != nullptr && sentId->is_string() ? sentId->get<std::string>() : "";
    if (record.tooDeep) return invalid(id, "The record is nested too deeply to read.");
    LogEntry entry;
    try {
        entry = LogEntry::fromCommand(record.value);
        checkRecord(entry);
    } catch (const FormatError& error) {
        return invalid(id, error.what());
    }
    // Whose record it is comes first, so nothing stored for another business is ever told.
    std::optional<Station> owner = office.store.station(entry.stationId);
    if (!owner || owner->tenantId != from.tenantId) {
        return invalid(id, "The record names a counter this business does not have.");
    }
    if (auto problem = signatureProblem(record.value, entry, *owner, office.authority.caCertPem()))
        return invalid(id, *problem);
    if (auto stored = office.store.record(entry.id)) {
        if (stored->stationId != entry.stationId || stored->seq != entry.seq) {
            return invalid(id, "Another record already has this id.");
        }
        Json result = stored->result;
        result["status"] = "duplicate";
        return result;
    }
    if (office.store.seqTaken(entry.stationId, entry.seq)) {
        // The code and head let a counter that lost its log number after what is held here.
        Json result = invalid(id, "Another record already has sequence number " +
                                      std::to_string(entry.seq) + " of this counter.");
        result[std::string(SyncResultWords::code)] = SyncResultWords::seqTaken;
        result[std::string(SyncResultWords::head)] = office.store.highestSeq(entry.stationId);
        return result;
    }
    // Once a counter has signed, a record in its name without a signature is someone else's: it
    // would take that counter's number and turn its real record away later.
    const std::string signsKey = "signs:" + entry.stationId;
    const bool knownToSign = office.store.setting(signsKey).has_value();
    if (entry.signature.empty() && knownToSign)
        return invalid(id, "The record is unsigned, but its counter signs what it records.");
    Steering& steering = office.steering;
    if (steering.refuseCount > 0) {
        --steering.refuseCount;
        return invalid(id, steering.refuseReason);
    }
    // A kind this back office does not know yet is kept for a person to look at.
    Json result{{"id", id}, {"status", commandKindFrom(entry.kind) ? "applied" : "held"}};
    if (isSale(entry.kind)) {
        result["number"] = saleNumber(office, *owner);
        // The counter already printed its receipt code; keep it so the printed link works.
        result["receipt_code"] = requireString(entry.payload, "receipt_code");
    }
    if (steering.flagCount > 0) {
        --steering.flagCount;
        result["flags"] = steering.flagList;
    }
    office.store.addRecord(from.tenantId, from.id, entry.toCommand(), result, isoUtc(nowSeconds()));
    if (!entry.signature.empty() && !knownToSign) office.store.putSetting(signsKey, "1");
    return result;
}

// {"token", "token_expires_at"} when the counter's token nears its end or an admin asked; a
// counter still on the previous token missed the answer that carried the current one.
Json tokenFor(Office& office, const Station& station) {
    Pending& waiting = office.steering.pending[station.id];
    if (station.previousToken && !waiting.renewToken) {
        auto [token, expires] = office.store.currentToken(station.id);
        return Json{{"token", token}, {"token_expires_at", isoUtc(expires)}};
    }
    if (!waiting.renewToken && station.tokenExpiresAt - nowSeconds() >= tokenRenewSeconds) {
        return Json();
    }
    waiting.renewToken = false;
    std::string token = randomHex(32);
    std::int64_t expires = nowSeconds() + kDeviceTokenSeconds;
    office.store.renewToken(station.id, token, expires);
    return Json{{"token", token}, {"token_expires_at", isoUtc(expires)}};
}

} // namespace

Json handleSync(Office& office, const Station& station, const SyncRequest& request) {
    Json results = Json::array();
    Json token;
    // Admins' counts are spent only when the records are stored.
    const Steering before = office.steering;
    try {
        office.store.transaction([&] {
            for (const SyncRecord& record : request.records)
                results.push_back(receive(office, station, record));
            token = tokenFor(office, station);
        });
    } catch (...) {
        office.steering = before;
        throw;
    }
    Json answer{{"results", results}};
    if (!token.is_null()) answer.update(token);
    Pending& waiting = office.steering.pending[station.id];
    Json packBodyNow = packBody(office, station);
    std::string etag = etagOf(packBodyNow);
    if (request.packEtag != etag) {
        answer["pack"] = packEnvelope(office.authority, packBodyNow);
        answer["pack_etag"] = etag;
        answer["lease"] = leaseEnvelope(office, station);
    } else if (waiting.expireLease ||
               nowSeconds() - waiting.leaseIssuedAt >= office.steering.leaseSeconds / 2) {
        answer["lease"] = leaseEnvelope(office, station);
    }
    if (!waiting.printTests.empty()) {
        answer["print_tests"] = waiting.printTests;
        waiting.printTests.clear();
    }
    if (station.status == "retire" || station.status == "wipe") {
        answer["action"] = station.status;
    }
    return answer;
}

} // namespace movani::backoffice
