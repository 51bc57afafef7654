#include "state/identity.h"

namespace movani {
namespace {

const Json kEmpty = Json::object();

// A grouping object; absent or null reads as empty.
const Json& group(const Json& json, std::string_view key) {
    const Json* value = member(json, key);
    return value != nullptr && value->is_object() ? *value : kEmpty;
}

Json copied(const Json& answer, std::string_view key) {
    const Json* value = member(answer, key);
    return value != nullptr ? *value : Json(nullptr);
}

} // namespace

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
    json["kind"] = kind;
    json["can_tls"] = true;
    json["key_note"] = "The device key is kept in this computer's protected store.";
    json["enrolled_at"] = time;
    return Identity(std::move(json));
}

std::optional<Identity> Identity::decode(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    Json json = Json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        throw FormatError("The stored identity of this counter is not a JSON object.");
    }
    return Identity(std::move(json));
}

std::string Identity::stationId() const {
    return requireString(group(_json, "station"), "id");
}
std::string Identity::stationCode() const {
    return requireString(group(_json, "station"), "code");
}
std::string Identity::stationName() const {
    return stringOr(group(_json, "station"), "name");
}
std::string Identity::branchCode() const {
    return stringOr(group(_json, "station"), "branch_code");
}
std::string Identity::deviceId() const {
    return requireString(_json, "device_id");
}
std::string Identity::apiBase() const {
    return requireString(_json, "api_base");
}
std::string Identity::business() const {
    return stringOr(_json, "business");
}
std::string Identity::keyId() const {
    return requireString(group(_json, "authority"), "key_id");
}
std::string Identity::signingKey() const {
    return requireString(group(_json, "authority"), "public_key");
}
std::string Identity::caCertPem() const {
    return stringOr(group(_json, "authority"), "ca_cert_pem");
}
std::string Identity::certPem() const {
    return stringOr(group(_json, "certificate"), "cert_pem");
}
std::string Identity::keyNote() const {
    return stringOr(_json, "key_note");
}

} // namespace movani
