// What the back office (or anything posing as it) answers: the reader gives a JSON object for a
// success, or an ApiError with a sentence and the status, never a library's own exception,
// whatever the status, type and body.
//
// Input: two bytes of status (200-599), one byte choosing the content type and whether a 304 is
// welcome, then the body exactly as sent.
#include <iterator>

#include "api/api_answer.h"
#include "fuzz_support.h"

using namespace movani;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const char* const kTypes[] = {"application/json", "application/json; charset=utf-8",
                                         "text/plain",       "",
                                         "text/html",        "application/problem+json"};
    const int status = 200 + (data[0] | data[1] << 8) % 400;
    const char* contentType = kTypes[(data[2] & 0x7F) % std::size(kTypes)];
    const bool allowNotModified = (data[2] & 0x80) != 0;
    const std::string_view body(reinterpret_cast<const char*>(data + 3), size - 3);
    try {
        const ApiResponse response = decodeAnswer(status, contentType, body, allowNotModified);
        fuzz::require(response.body.is_object(), "an answer that is not a JSON object");
        fuzz::require(status < 400, "an error status taken as an answer");
        fuzz::require(status < 300 || status == 304, "a redirect taken as an answer");
        fuzz::require(jsonDepth(response.body) <= kMaxJsonDepth, "an answer nested too deep");
    } catch (const ApiError& error) {
        fuzz::require(std::string(error.what()).size() > 0, "an ApiError with no sentence");
        fuzz::require(error.body().is_object(), "an ApiError whose body is not an object");
    } catch (const std::exception& error) {
        fuzz::require(false,
                      std::string("the answer raised an undocumented error: ") + error.what());
    }
    return 0;
}
