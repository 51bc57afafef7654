// What a counter knows about itself after enrolment, stored under "identity" and never edited.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"

namespace movani {

class Identity {
public:
    // Builds the record from the back office's enrolment answer; the copied objects stay exactly
    // as received, and anything the answer lacked is null. An answer without a value the counter
    // needs is a UserError (kEnrollmentUnreadable).
    static Identity fromEnrollment(const Json& answer, const std::string& apiBase,
                                   const std::string& business, const std::string& time,
                                   const std::string& kind = "windows");
    // Nothing for an absent or empty text; a UserError (kIdentityUnreadable) when the text is not
    // a JSON object holding every required value.
    static std::optional<Identity> decode(const std::optional<std::string>& text);
    std::string encode() const { return _json.dump(); }
    const Json& json() const { return _json; }

    // Read once, when the record is made: plain reads that cannot fail.
    const std::string& stationId() const { return _stationId; }
    const std::string& stationCode() const { return _stationCode; }
    const std::string& stationName() const { return _stationName; }
    const std::string& branchCode() const { return _branchCode; }
    const std::string& deviceId() const { return _deviceId; }
    const std::string& apiBase() const { return _apiBase; }
    const std::string& business() const { return _business; }
    const std::string& keyId() const { return _keyId; }
    const std::string& signingKey() const { return _signingKey; }
    const std::string& caCertPem() const { return _caCertPem; }
    const std::string& certPem() const { return _certPem; }
    bool canTls() const { return _canTls; }
    const std::string& keyNote() const { return _keyNote; }

    bool operator==(const Identity& other) const { return _json == other._json; }

private:
    // Raises a FormatError naming the first value that does not read.
    explicit Identity(Json json);

    Json _json;
    std::string _stationId;
    std::string _stationCode;
    std::string _stationName;
    std::string _branchCode;
    std::string _deviceId;
    std::string _apiBase;
    std::string _business;
    std::string _keyId;
    std::string _signingKey;
    std::string _caCertPem;
    std::string _certPem;
    bool _canTls = false;
    std::string _keyNote;
};

inline constexpr const char* kEnrollmentUnreadable =
    "The server's answer to the enrolment could not be read, so this counter was not set up. Try "
    "again; if it happens again, tell the business owner.";
inline constexpr const char* kIdentityUnreadable =
    "This counter's record of its own enrolment is damaged. Set the counter up again, or ask the "
    "business owner.";

} // namespace movani
