// The answer reader on its own: status, content type and bytes in, a map or an error out.
#include "api/api_answer.h"

#include <optional>

#include <gtest/gtest.h>

namespace movani {
namespace {

const std::string kUnreadable = "The server's answer could not be read. Try again in a minute; if "
                                "it keeps happening, check the API address.";

// Balanced brackets, one inside the other: 3 levels give [[[]]].
std::string nestedArrays(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// A row expects either a body or an error. The rows show that the content type decides whether the
// bytes are read as JSON, that a JSON list becomes an empty map, and that a 304 succeeds with the
// flag on or off, while a 307 fails even with it on. The object around nestedArrays counts as a
// level too, so 63 arrays make the 64 levels that are still read and 64 arrays make the 65 that
// are refused.
TEST(DecodeAnswer, MapsAndErrorsFromStatusTypeAndBytes) {
    struct Case {
        int status;
        std::string contentType;
        std::string bytes;
        bool allowNotModified;
        std::optional<std::string> body; // the map's JSON text on success
        std::string error;               // "status: message" on failure
    };
    const Case cases[] = {
        {200, "application/json", R"({"a":1})", false, R"({"a":1})", ""},
        {201, "application/problem+json", R"({"a":[true]})", false, R"({"a":[true]})", ""},
        {200, "text/plain", R"({"a":1})", false, "{}", ""},
        {200, "application/json", "[1,2]", false, "{}", ""},
        {204, "application/json", "", false, "{}", ""},
        {304, "", "", true, "{}", ""},
        {304, "", "", false, "{}", ""},
        // Malformed UTF-8 is replaced, never refused.
        {200, "application/json", "{\"a\":\"\xFF\"}", false, "{\"a\":\"\xEF\xBF\xBD\"}", ""},
        // The deepest answer read, and one level more.
        {200, "application/json", "{\"a\":" + nestedArrays(63) + "}", false,
         "{\"a\":" + nestedArrays(63) + "}", ""},
        {200, "application/json", "{\"a\":" + nestedArrays(64) + "}", false, std::nullopt,
         "200: " + kUnreadable},
        {200, "application/json", "{\"cut\":", false, std::nullopt, "200: " + kUnreadable},
        {400, "application/json", "{\"name\":" + nestedArrays(200'000) + "}", false, std::nullopt,
         "400: The server said no (error 400)."},
        {503, "application/json", "{", false, std::nullopt,
         "503: The server had a problem (error 503). Try again in a minute."},
        {302, "application/json", R"({"a":1})", false, std::nullopt,
         "302: The server sent the counter to another address (error 302), and nothing was sent "
         "there. Check the API address; it may need https:// instead of http://."},
        {307, "", "", true, std::nullopt,
         "307: The server sent the counter to another address (error 307), and nothing was sent "
         "there. Check the API address; it may need https:// instead of http://."},
    };
    for (const Case& c : cases) {
        // Cut to 40 bytes, since one row carries about 400 KB of brackets.
        SCOPED_TRACE(std::to_string(c.status) + " " + c.bytes.substr(0, 40));
        try {
            ApiResponse response =
                decodeAnswer(c.status, c.contentType, c.bytes, c.allowNotModified);
            // Reached when decodeAnswer returned, so a row that expects an error stops the test
            // here.
            ASSERT_TRUE(c.body.has_value());
            EXPECT_EQ(response.body.dump(), *c.body);
            EXPECT_EQ(response.status, c.status);
        } catch (const ApiError& e) {
            ASSERT_FALSE(c.body.has_value()) << e.what();
            EXPECT_EQ(std::to_string(e.status()) + ": " + e.what(), c.error);
            // Even where the failed answer carried readable JSON, as in the first 302 row, the
            // error's body is an empty object.
            EXPECT_EQ(e.body(), Json::object());
        }
    }
}

// The message is the sentence for staff; the parser's reason is found in detail() alone.
TEST(DecodeAnswer, TheTechnicalReasonIsKeptApart) {
    try {
        (void)decodeAnswer(200, "application/json", "{\"a\":" + nestedArrays(100) + "}");
        // Reached if nothing was thrown; without it the test would pass with no check made.
        FAIL();
    } catch (const ApiError& e) {
        EXPECT_EQ(e.what(), kUnreadable);
        EXPECT_EQ(e.detail(), "The JSON text is nested too deeply.");
    }
}

// The bytes were valid JSON here, but the reader passed to readAnswer rejects the number 5. The
// resulting error keeps the answer's own status, 201, and moves the reader's complaint into
// detail().
TEST(ReadAnswer, AShapeTheCounterCannotUseIsAnApiError) {
    const ApiResponse response{Json{{"token", 5}}, 201};
    auto token = [](const Json& body) { return requireString(body, "token"); };
    try {
        readAnswer(response, token);
        FAIL();
    } catch (const ApiError& e) {
        EXPECT_EQ(e.status(), 201);
        EXPECT_EQ(e.what(), kUnreadable);
        EXPECT_EQ(e.detail(), "The member \"token\" must be a text.");
    }
    // With a usable shape, readAnswer hands back what the reader returned.
    EXPECT_EQ(readAnswer(ApiResponse{Json{{"token", "t-1"}}}, token), "t-1");
}

} // namespace
} // namespace movani
