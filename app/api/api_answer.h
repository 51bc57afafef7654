// Turning what the server sent back (status, content type, body bytes) into a JSON map or an
// error with a sentence: no network here, so every hostile answer can be tried on it directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/api_errors.h"
#include "core/json.h"

namespace movani {

// Far above the largest roster pack; an answer beyond it is refused before it is all read.
inline constexpr std::int64_t kMaxAnswerBytes = 64LL * 1024 * 1024;

struct ApiResponse {
    Json body = Json::object();
    int status = 200;
    // The body was a JSON object (not an empty body, an HTML page or another JSON value).
    bool json = false;
};

// The message of an error answer, from its decoded body or its status.
std::string errorMessage(int status, const Json& body);

// The answer to a call. The body (UTF-8, malformed sequences replaced) is decoded when it is not
// empty and `contentType` contains "json"; an object is the map, anything else gives the empty
// map. Raises ApiError for a redirect (never followed), for a body that claims JSON but cannot be
// read (invalid, or nested deeper than kMaxJsonDepth), and for any status of 400 or above. A 304
// with `allowNotModified` gives the empty map.
[[nodiscard]] ApiResponse decodeAnswer(int status, std::string_view contentType,
                                       std::string_view bytes, bool allowNotModified = false);

// An answer whose shape the counter cannot use; `detail` says what was wrong with it.
ApiError unreadableAnswer(int status, std::string detail);
// An answer refused because it is larger than the counter reads.
ApiError answerTooLarge(int status, std::string detail);

// What `read` takes from a successful answer, with the core/json.h readers; a shape the counter
// cannot use (their FormatError) becomes unreadableAnswer, the reader's text kept as detail.
template <class Read> auto readAnswer(const ApiResponse& response, Read read) {
    try {
        return read(response.body);
    } catch (const FormatError& error) {
        throw unreadableAnswer(response.status, error.what());
    }
}

} // namespace movani
