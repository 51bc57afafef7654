/*
 * Turns a status, a content type and body bytes into an ApiResponse or a thrown ApiError, keeping
 * nothing between calls. decodeAnswer settles a redirect first, then an allowed 304, then the
 * body, and lets the status decide last. For an error status errorMessage picks the sentence, from
 * the body where it can and otherwise from the status. unreadableAnswer and answerTooLarge only
 * build an error; throwing it is left to the caller.
 */
#include "api/api_answer.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace movani {
namespace {

// A member's part of an error message: a text as it stands, any other value as its JSON text.
std::string textOrJson(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // The replace handler keeps dump from throwing on text that is not valid UTF-8, so wording one
    // error cannot raise another.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool isRedirect(int status) {
    return status >= 300 && status < 400 && status != 304;
}

// Going through QString and back gives well-formed UTF-8: malformed bytes become replacement
// characters before the parser sees them.
std::string utf8Of(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return text.toStdString();
}

} // namespace

std::string errorMessage(int status, const Json& body) {
    const Json* detail = member(body, "detail");
    if (detail != nullptr && detail->is_string() && !detail->get<std::string>().empty()) {
        return detail->get<std::string>();
    }
    std::string joined;
    if (body.is_object()) {
        // Without a usable "detail", the first entry of each list and each plain string are joined
        // by spaces: {"pin": ["Too short.", "Digits only."]} gives "Too short.". Numbers, objects
        // and empty lists add nothing.
        for (const auto& [key, value] : body.items()) {
            std::string part;
            if (value.is_array() && !value.empty()) {
                part = textOrJson(value.front());
            } else if (value.is_string()) {
                part = value.get<std::string>();
            } else {
                continue;
            }
            joined += joined.empty() ? part : " " + part;
        }
    }
    if (!joined.empty()) return joined;
    if (status == 404) return "The server does not know this address. Is the API address right?";
    if (status < 500) return "The server said no (error " + std::to_string(status) + ").";
    return "The server had a problem (error " + std::to_string(status) +
           "). Try again in a minute.";
}

ApiError unreadableAnswer(int status, std::string detail) {
    return ApiError(status,
                    "The server's answer could not be read. Try again in a minute; if it keeps "
                    "happening, check the API address.",
                    Json::object(), std::move(detail));
}

ApiError answerTooLarge(int status, std::string detail) {
    return ApiError(status,
                    "The server's answer was far too large, so the counter stopped reading it. "
                    "Check the API address.",
                    Json::object(), std::move(detail));
}

ApiResponse decodeAnswer(int status, std::string_view contentType, std::string_view bytes,
                         bool allowNotModified) {
    // The credentials and the body were meant for this server only, and another server's answer
    // must not pass for its answer: a redirect is never followed.
    if (isRedirect(status)) {
        throw ApiError(status,
                       "The server sent the counter to another address (error " +
                           std::to_string(status) +
                           "), and nothing was sent there. Check the API address; it may need "
                           "https:// instead of http://.",
                       Json::object());
    }
    if (status == 304 && allowNotModified) return ApiResponse{Json::object(), status};

    Json decoded = Json::object();
    bool json = false;
    // Any type containing "json" counts, such as application/problem+json. An HTML page skips the
    // parser and, below 400, comes back as the empty map with `json` false.
    if (!bytes.empty() && contentType.find("json") != std::string_view::npos) {
        try {
            Json parsed = parseJson(utf8Of(bytes));
            // A valid array or bare value is no failure: `decoded` stays the empty map and `json`
            // stays false.
            json = parsed.is_object();
            if (json) decoded = std::move(parsed);
        } catch (const FormatError& error) {
            if (status < 400) throw unreadableAnswer(status, error.what());
            // An error answer still says what its status says.
            throw ApiError(status, errorMessage(status, Json::object()), Json::object(),
                           error.what());
        }
    }
    if (status < 400) return ApiResponse{std::move(decoded), status, json};
    // The message has to be built before `decoded` is moved into the error.
    std::string message = errorMessage(status, decoded);
    throw ApiError(status, message, std::move(decoded));
}

} // namespace movani
