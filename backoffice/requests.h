// HTTP requests as the back office takes them: limits checked before a body is read, JSON bodies
// read with the nesting limit, and refusals answered as JSON.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <optional>
#include <string>

#include "core/json.h"

namespace movani::backoffice {

// Far above the largest sync batch (500 sale-sized records). Bodies are never inflated: a
// compressed body is refused, so this is also the most a body can take in memory.
inline constexpr std::size_t kMaxBodyBytes = 8u << 20;

// A request answered with this status and JSON body instead of its result.
struct Refusal {
    int status;
    Json body;
};

// {"detail": sentence}
Refusal detail(int status, const std::string& sentence);
// {field: [sentence]}, status 400: the form the counter shows beside a field.
Refusal fieldError(const std::string& field, const std::string& sentence);

// What is wrong with a request before its body is read: a body that is too large, compressed,
// sent without a length, or (on a POST) not declared as application/json.
std::optional<Refusal> bodyRefusal(const httplib::Request& request);

// The body as a JSON object (an empty body reads as {}); a Refusal when it is not one.
Json bodyOf(const httplib::Request& request);
// The bearer token of the request, or "".
std::string bearer(const httplib::Request& request);
// A text member; missing or null reads as "", any other type is a field error.
std::string textField(const Json& body, const std::string& key);

void reply(httplib::Response& response, int status, const Json& body);

} // namespace movani::backoffice
