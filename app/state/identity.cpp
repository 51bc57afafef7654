/*
 * Turns an enrolment answer, or the text stored from one, into a checked record. Both ways in end
 * at the same constructor, which keeps the JSON whole and copies the values the counter uses into
 * plain fields, so a record that exists has passed its required reads. The constructor raises
 * FormatError; the two entry points turn that into a UserError with a sentence for staff and the
 * technical cause as detail.
 */
#include "state/identity.h"

#include "core/errors.h"

namespace movani {
namespace {

// A missing group becomes null, which the constructor reads as empty, so the error names the first
// required value in it.
Json copied(const Json& answer, std::string_view key) {
    const Json* value = member(answer, key);
    return value != nullptr ? *value : Json(nullptr);
}

// A member of a grouping object ("station", "certificate", "authority"); an absent or null group
// reads as empty. Errors name the group.
template <class Read> void inGroup(const Json& json, std::string_view key, Read read) {
    try {
        read(objectOr(json, key));
    } catch (const FormatError& error) {
        throw inContext("The identity's \"" + std::string(key) + "\"", error);
    }
}

} // namespace

Identity::Identity(Json json) : _json(std::move(json)) {
    inGroup(_json, "station", [&](const Json& station) {
        _stationId = requireString(station, "id");
        _stationCode = requireString(station, "code");
        _stationName = stringOr(station, "name");
        _branchCode = stringOr(station, "branch_code");
    });
    inGroup(_json, "authority", [&](const Json& authority) {
        _keyId = requireString(authority, "key_id");
        _signingKey = requireString(authority, "public_key");
        _caCertPem = stringOr(authority, "ca_cert_pem");
    });
    inGroup(_json, "certificate",
            [&](const Json& certificate) { _certPem = stringOr(certificate, "cert_pem"); });
    // Read after the groups, so a record lacking both its station and "api_base" is reported for
    // the station.
    try {
        _deviceId = requireString(_json, "device_id");
        _apiBase = requireString(_json, "api_base");
        _business = stringOr(_json, "business");
        _keyNote = stringOr(_json, "key_note");
    } catch (const FormatError& error) {
        throw inContext("The identity", error);
    }
    _canTls = isTrue(_json, "can_tls");
}

Identity Identity::fromEnrollment(const Json& answer, const std::string& apiBase,
                                  const std::string& business, const std::string& time,
                                  const std::string& kind) {
    Json json = Json::object();
    json["station"] = copied(answer, "station");
    json["device_id"] = copied(answer, "device_id");
    json["certificate"] = copied(answer, "certificate");
    json["authority"] = copied(answer, "authority");
    json["api_base"] = apiBase;
    json["business"] = business;
    // The kind and the enrolment time have no field of their own; they live only in the JSON.
    json["kind"] = kind;
    json["can_tls"] = true;
    json["key_note"] = "The device key is kept in this computer's protected store.";
    json["enrolled_at"] = time;
    try {
        return Identity(std::move(json));
    } catch (const FormatError& error) {
        throw UserError(kEnrollmentUnreadable, error.what());
    }
}

std::optional<Identity> Identity::decode(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    try {
        Json json = parseJson(*text);
        // Text such as "[]" parses but is no record; throwing here sends it to the same handler as
        // broken JSON.
        if (!json.is_object()) throw FormatError("The stored identity is not a JSON object.");
        return Identity(std::move(json));
    } catch (const FormatError& error) {
        throw UserError(kIdentityUnreadable, error.what());
    }
}

} // namespace movani
