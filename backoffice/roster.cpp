/*
 * Builds what a counter needs to work offline: a signed pack of its business and branch, and a
 * signed lease with an end time. packBody collects the content, etagOf derives the tag from it,
 * and the two envelope functions sign. delivery always sends both parts, while rosterFor compares
 * the tag first and stops before signing or leasing when the counter's copy is current.
 * leaseEnvelope also writes to the steering state, so making a lease is not a pure read and needs
 * the office lock.
 */
#include "backoffice/roster.h"

#include "backoffice/business.h"
#include "backoffice/times.h"
#include "core/canonical_json.h"

namespace movani::backoffice {

// The tag is a hash of this body, so nothing that differs from call to call, such as the time, may
// go in; rosterFor would then never find a match.
Json packBody(Office& office, const Station& station) {
    const Json& biz = office.business(station.tenantId);
    const Json& tenant = requireObject(biz, "tenant");
    static const Json noBranch = Json::object();
    const Json* found = branchOf(biz, station.branchId);
    // A branch missing from the business gives empty strings below, not an error.
    const Json& branch = found != nullptr ? *found : noBranch;
    Json body = Json::object();
    body["pack_version"] = intOr(biz, "revision", 1);
    body["tenant"] = Json{{"id", stringOr(tenant, "id")},
                          {"name", stringOr(tenant, "name")},
                          {"timezone", tenant.value("timezone", Json())}};
    body["branch"] = Json{{"code", stringOr(branch, "code")},
                          {"name", stringOr(branch, "name")},
                          {"address", stringOr(branch, "address")},
                          {"phone", stringOr(branch, "phone")}};
    body["station"] = Json{{"id", station.id}, {"code", station.code}, {"name", station.name}};
    body["authority"] = Json{{"ca_cert_pem", office.authority.caCertPem()}};
    body["features"] = biz.value("features", Json::object());
    body["tax"] = biz.value("tax", Json::object());
    body["prefs"] = biz.value("prefs", Json::object());
    Json staff = Json::array();
    for (const Json& person : arrayOr(biz, "staff")) {
        if (!worksAt(person, station.branchId)) continue;
        // Members are picked one by one so that the rest of the stored person, password_hash among
        // them, stays out of the pack. Someone without a PIN gets a null pin.
        staff.push_back(Json{{"user_id", requireString(person, "user_id")},
                             {"name", stringOr(person, "name", "Staff")},
                             {"capabilities", person.value("capabilities", Json::array())},
                             {"pin", person.value("pin_verifier", Json())}});
    }
    body["staff"] = staff;
    Json peers = Json::array();
    Json revoked = Json::array();
    for (const Station& other : office.store.stationsOf(station.tenantId)) {
        if (other.branchId != station.branchId || other.id == station.id) continue;
        // A counter told to retire stays listed until its goodbye, so the sales it has not sent
        // yet still move to the others; only then is its certificate revoked.
        if (other.status != "gone") {
            peers.push_back(Json{{"station_id", other.id},
                                 {"device_id", other.deviceId},
                                 {"code", other.code},
                                 {"name", other.name},
                                 {"cert_serial", other.certSerial},
                                 {"cert_fingerprint", other.certFingerprint}});
        } else {
            revoked.push_back(other.certSerial);
        }
    }
    body["peers"] = peers;
    body["revoked_serials"] = revoked;
    body["customers"] = biz.value("customers", Json::array());
    // Stock is counted per branch; a plain list counts for every branch.
    const Json* stock = member(biz, "stock");
    if (stock != nullptr && stock->is_object()) {
        // Without an entry for this branch the body has no stock member at all, which differs from
        // an empty list.
        if (const Json* rows = member(*stock, station.branchId)) body["stock"] = *rows;
    } else if (stock != nullptr && stock->is_array()) {
        body["stock"] = *stock;
    }
    body["price_book"] = biz.value("price_book", Json::object());
    body["layouts"] = biz.value("layouts", Json::array());
    body["printers"] = biz.value("printers", Json::array());
    body["receipt_url_base"] = stringOr(biz, "receipt_url_base");
    return body;
}

std::string etagOf(const Json& body) {
    // Keeps 24 of the 64 hex digits, or 96 bits.
    return sha256Hex(canonicalString(body)).substr(0, 24);
}

Json packEnvelope(const Authority& authority, const Json& body) {
    // The signature covers body alone, not alg or key_id.
    return Json{{"alg", "Ed25519"},
                {"key_id", authority.keyId()},
                {"body", body},
                {"signature", authority.sign(body)}};
}

Json leaseEnvelope(Office& office, const Station& station) {
    // A reference into the shared map, where an entry is created if the station has none, so the
    // changes below last beyond this call.
    Pending& waiting = office.steering.pending[station.id];
    std::time_t issued = nowSeconds();
    std::time_t until = issued + office.steering.leaseSeconds;
    if (waiting.expireLease) {
        // With issued at 1000 and 600 lease seconds, until is 1600, or 999 when expiring. Clearing
        // the flag limits this to one lease.
        until = issued - 1;
        waiting.expireLease = false;
    }
    waiting.leaseIssuedAt = issued;
    Json lease{{"station_id", station.id},
               {"device_id", station.deviceId},
               {"valid_until", isoUtc(until)},
               {"issued_at", isoUtc(issued)}};
    return Json{{"lease", lease},
                {"key_id", office.authority.keyId()},
                {"signature", office.authority.sign(lease)}};
}

namespace {

Json deliveryOf(Office& office, const Station& station, const Json& body, const std::string& etag) {
    Json answer = Json::object();
    answer["pack"] = packEnvelope(office.authority, body);
    answer["pack_etag"] = etag;
    answer["lease"] = leaseEnvelope(office, station);
    return answer;
}

} // namespace

Json delivery(Office& office, const Station& station) {
    Json body = packBody(office, station);
    return deliveryOf(office, station, body, etagOf(body));
}

std::optional<Json> rosterFor(Office& office, const Station& station, std::string ifNoneMatch) {
    Json body = packBody(office, station);
    std::string etag = etagOf(body);
    if (ifNoneMatch.rfind("W/", 0) == 0) ifNoneMatch = ifNoneMatch.substr(2);
    // W/"abc" has become "abc" and now becomes abc. The size test keeps a lone quote from counting
    // as both ends.
    if (ifNoneMatch.size() >= 2 && ifNoneMatch.front() == '"' && ifNoneMatch.back() == '"') {
        ifNoneMatch = ifNoneMatch.substr(1, ifNoneMatch.size() - 2);
    }
    if (!ifNoneMatch.empty() && ifNoneMatch == etag) return std::nullopt;
    return deliveryOf(office, station, body, etag);
}

} // namespace movani::backoffice
