/*
 * Turns raw HTTP requests into checked values and results into JSON answers. bodyRefusal works
 * from the headers alone and returns its refusal, so it can run before the body is received;
 * bodyOf and textField run later on the body and throw theirs. Both kinds are the same Refusal,
 * which the caller sends with reply.
 */
#include "backoffice/requests.h"

#include <charconv>

#include "backoffice/business.h"

namespace movani::backoffice {
namespace {

// The methods whose body httplib reads before any handler runs.
bool carriesBody(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "PRI" ||
           method == "DELETE";
}

// An absent header passes, because the range is empty. A repeated one is checked line by line, so
// identity followed by gzip fails.
bool everyValueIs(const httplib::Request& request, const char* header, std::string_view value) {
    auto [begin, end] = request.headers.equal_range(header);
    for (auto it = begin; it != end; ++it) {
        if (lowerTrimmed(it->second) != value) return false;
    }
    return true;
}

} // namespace

Refusal detail(int status, const std::string& sentence) {
    return {status, Json{{"detail", sentence}}};
}

Refusal fieldError(const std::string& field, const std::string& sentence) {
    return {400, Json{{field, Json::array({sentence})}}};
}

std::optional<Refusal> bodyRefusal(const httplib::Request& request) {
    if (!everyValueIs(request, "Content-Encoding", "identity")) {
        return detail(415, "Compressed request bodies are not accepted.");
    }
    if (request.has_header("Transfer-Encoding")) {
        return detail(411, "Send the body with a Content-Length.");
    }
    if (!carriesBody(request.method)) return std::nullopt;
    // Without a length the size limit cannot be applied, and two lengths could disagree.
    if (request.get_header_value_count("Content-Length") != 1) {
        return detail(411, "Send the body with a Content-Length.");
    }
    std::string length = request.get_header_value("Content-Length");
    std::size_t bytes = 0;
    // The whole text must be digits: 12abc stops at the a, and an empty text or -1 does not parse.
    // A number too big for size_t also ends here, with 400 instead of 413.
    auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bytes);
    if (error != std::errc() || end != length.data() + length.size()) {
        return detail(400, "The Content-Length is not a number.");
    }
    if (bytes > kMaxBodyBytes) return detail(413, "The request is too large.");
    std::string type = request.get_header_value("Content-Type");
    // Parameters are cut off first, so application/json; charset=utf-8 passes.
    if (lowerTrimmed(type.substr(0, type.find(';'))) != "application/json") {
        return detail(415, "Send the body as application/json.");
    }
    return std::nullopt;
}

Json bodyOf(const httplib::Request& request) {
    Json body;
    try {
        body = parseJson(request.body.empty() ? std::string_view("{}") : request.body);
    } catch (const FormatError&) {
        throw detail(400, "The request body is not JSON.");
    }
    if (!body.is_object()) throw detail(400, "The request body must be a JSON object.");
    return body;
}

std::string bearer(const httplib::Request& request) {
    std::string header = request.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.rfind(prefix, 0) != 0) return {};
    return header.substr(prefix.size());
}

std::string textField(const Json& body, const std::string& key) {
    const Json* value = member(body, key);
    if (value == nullptr || value->is_null()) return {};
    if (!value->is_string()) throw fieldError(key, "This must be text.");
    return value->get<std::string>();
}

void reply(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    // Invalid UTF-8 in a string is replaced, where dump would otherwise throw and leave the
    // request without its answer.
    response.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                         "application/json");
}

} // namespace movani::backoffice
