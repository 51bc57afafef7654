/*
 * Lists branches and counters for a manager, registers a new counter, and ends one. Enrolment
 * checks the input first, then makes the ids, certificate and token in memory, and stores them
 * together near its end, so a refused field leaves nothing behind. The answer is built from the
 * same values that were stored. Ending a counter touches both the store and the instructions
 * waiting in `steering`.
 */
#include "backoffice/enrolment.h"

#include "backoffice/business.h"
#include "backoffice/requests.h"
#include "backoffice/times.h"

namespace movani::backoffice {

Json branchList(Office& office, const Manager& manager) {
    if (office.steering.branchesMissing) throw detail(404, "Not found.");
    Json results = Json::array();
    for (const Json& branch : arrayOr(office.business(manager.tenantId), "branches")) {
        // The same worksAt test guards enroll, so the branches offered here are those enrolment
        // accepts.
        if (!worksAt(manager.person, stringOr(branch, "id"))) continue;
        results.push_back(Json{{"id", stringOr(branch, "id")},
                               {"code", stringOr(branch, "code")},
                               {"name", stringOr(branch, "name")},
                               {"address", stringOr(branch, "address")}});
    }
    return Json{{"count", results.size()}, {"results", results}};
}

Json stationList(Office& office, const Manager& manager) {
    const Json& biz = office.business(manager.tenantId);
    Json results = Json::array();
    for (const Station& station : office.store.stationsOf(manager.tenantId)) {
        if (station.status == "gone") continue;
        // The counter's branch may not be in the business record; its code and name are then
        // empty, and the counter is still listed.
        const Json* branch = branchOf(biz, station.branchId);
        results.push_back(Json{{"id", station.id},
                               {"code", station.code},
                               {"name", station.name},
                               {"branch_id", station.branchId},
                               {"branch_code", branch ? stringOr(*branch, "code") : ""},
                               {"branch_name", branch ? stringOr(*branch, "name") : ""},
                               {"status", station.status}});
    }
    return Json{{"count", results.size()}, {"results", results}};
}

Json enroll(Office& office, const Manager& manager, const Json& body) {
    const Json& biz = office.business(manager.tenantId);
    std::string branchId = textField(body, "branch_id");
    const Json* branch = branchOf(biz, branchId);
    // An unknown branch and one the manager does not work at get the same answer. Past this check
    // `branch` is not null and is used again for the reply.
    if (branch == nullptr || !worksAt(manager.person, branchId)) {
        throw fieldError("branch_id", "Pick one of your branches.");
    }
    std::string name = textField(body, "name");
    // Only the check is trimmed: a name of blanks is refused, but an accepted name is stored as it
    // was typed.
    if (lowerTrimmed(name).empty()) throw fieldError("name", "Give the counter a name.");
    std::string kind = textField(body, "kind");
    NewStation added;
    Station& station = added.station;
    // Six random bytes give "st-" and 12 hexadecimal digits. The id must exist before the
    // certificate is issued, because it becomes the certificate's common name.
    station.id = "st-" + randomHex(6);
    IssuedCertificate certificate;
    try {
        certificate = office.authority.issue(textField(body, "public_key_pem"), station.id,
                                             stringOr(requireObject(biz, "tenant"), "name"));
    } catch (const std::invalid_argument& error) {
        throw fieldError("public_key_pem", error.what());
    }
    // Counters are counted whatever their status, unlike in stationList, so one that is gone still
    // uses up its number: with C1 gone and C2 active on record, the next code is C3. Numbering is
    // separate for each branch. The count and addStation must stay under one hold of office.mutex,
    // or two enrolments could take the same code.
    int taken = 0;
    for (const Station& other : office.store.stationsOf(manager.tenantId)) {
        if (other.branchId == branchId) ++taken;
    }
    station.tenantId = manager.tenantId;
    station.branchId = branchId;
    station.code = "C" + std::to_string(taken + 1);
    station.name = name;
    station.deviceId = "dev-" + randomHex(8);
    station.certSerial = certificate.serial;
    station.certFingerprint = certificate.fingerprint;
    added.kind = kind.empty() ? std::string("windows") : kind;
    // 32 random bytes, so 64 hexadecimal digits.
    added.token = randomHex(32);
    added.certPem = certificate.certPem;
    added.enrolledAt = isoUtc(nowSeconds());
    // Kept in a variable so that the expiry stored and the one told to the counter are the same
    // moment.
    std::int64_t expires = nowSeconds() + kDeviceTokenSeconds;
    office.store.addStation(added, expires);
    return Json{{"token", added.token},
                {"token_expires_at", isoUtc(expires)},
                {"station", Json{{"id", station.id},
                                 {"code", station.code},
                                 {"name", name},
                                 {"branch_id", branchId},
                                 {"branch_code", stringOr(*branch, "code")},
                                 {"branch_name", stringOr(*branch, "name")}}},
                {"device_id", station.deviceId},
                {"certificate", Json{{"cert_pem", certificate.certPem},
                                     {"serial", certificate.serial},
                                     {"fingerprint", certificate.fingerprint},
                                     {"not_before", certificate.notBefore},
                                     {"not_after", certificate.notAfter}}},
                {"authority", Json{{"public_key", office.authority.publicKey()},
                                   {"key_id", office.authority.keyId()},
                                   {"ca_cert_pem", office.authority.caCertPem()}}}};
}

void goodbye(Office& office, const Station& station) {
    office.store.signOff(station.id);
    // Erasing an id with nothing waiting does nothing, so no check is needed first.
    office.steering.pending.erase(station.id);
}

} // namespace movani::backoffice
