// What a counter knows about itself after enrolment, stored under "identity" and never edited.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"

namespace movani {

class Identity {
public:
    // Builds the record from the back office's enrolment answer; the copied objects stay exactly
    // as received, and anything the answer lacked is null.
    static Identity fromEnrollment(const Json& answer, const std::string& apiBase,
                                   const std::string& business, const std::string& time,
                                   const std::string& kind = "windows");
    // Nothing for an absent or empty text; a FormatError when the text is not a JSON object.
    static std::optional<Identity> decode(const std::optional<std::string>& text);
    std::string encode() const { return _json.dump(); }
    const Json& json() const { return _json; }

    // Required values throw FormatError when missing or not text.
    std::string stationId() const;
    std::string stationCode() const;
    std::string stationName() const;
    std::string branchCode() const;
    std::string deviceId() const;
    std::string apiBase() const;
    std::string business() const;
    std::string keyId() const;
    std::string signingKey() const;
    std::string caCertPem() const;
    std::string certPem() const;
    bool canTls() const { return isTrue(_json, "can_tls"); }
    std::string keyNote() const;

    bool operator==(const Identity&) const = default;

private:
    explicit Identity(Json json) : _json(std::move(json)) {}
    Json _json;
};

} // namespace movani
