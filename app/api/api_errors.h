// The two failures of a call to the back office, both sentences for staff (UserError): the server
// could not be reached, or it answered with an error (or with nothing the counter can use).
#pragma once

#include <string>

#include "core/errors.h"
#include "core/json.h"

namespace movani {

// Nothing usable came back: no connection, refused, time-out, broken transfer. The sentence is
// always the same; `detail()` says which.
class OfflineError : public UserError {
public:
    explicit OfflineError(std::string detail = {})
        : UserError("Cannot reach the server. Check the internet connection.", std::move(detail)) {}
};

// The server answered, but not with what was asked: an error status, a redirect, or an answer
// the counter cannot read. The message is written for people.
class ApiError : public UserError {
public:
    ApiError(int status, const std::string& message, Json body, std::string detail = {})
        : UserError(message, std::move(detail)), _status(status), _body(std::move(body)) {}
    int status() const { return _status; }
    const Json& body() const { return _body; }
    bool unauthorised() const { return _status == 401 || _status == 403; }

private:
    int _status;
    Json _body;
};

} // namespace movani
