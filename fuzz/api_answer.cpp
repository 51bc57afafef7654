// What the back office (or anything posing as it) answers: the client gives a JSON object for a
// success, or one of its two failures (OfflineError, ApiError with a sentence and the status),
// never a library's own exception, whatever the status, type and body.
//
// Input: two bytes of status (200-599), one byte choosing the content type and whether a 304 is
// welcome, then the body exactly as sent. The answer comes from a real listener on 127.0.0.1.
#include <QtGlobal>

#include "api/api_client.h"
#include "fuzz_support.h"
#include "support/run_task.h"
#include "support/scripted_http_server.h"

using namespace movani;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    fuzz::ensureQt();
    static test::ScriptedHttpServer server;
    static ApiClient client(server.base());
    client.setTimeLimit(std::chrono::seconds(5));
    static const char* const kTypes[] = {"application/json", "application/json; charset=utf-8",
                                         "text/plain",       "",
                                         "text/html",        "application/problem+json"};
    test::Scripted reply;
    reply.status = 200 + (data[0] | data[1] << 8) % 400;
    reply.contentType = kTypes[(data[2] & 0x7F) % std::size(kTypes)];
    reply.body.assign(reinterpret_cast<const char*>(data + 3), size - 3);
    server.answer(reply);

    SendOptions options;
    options.allowNotModified = (data[2] & 0x80) != 0;
    try {
        const ApiResponse response =
            test::runTask(client.send("GET", "/api/v1/station/business/station/roster/", options),
                          std::chrono::seconds(20));
        fuzz::require(response.body.is_object(), "an answer that is not a JSON object");
        fuzz::require(reply.status < 400, "an error status taken as an answer");
        fuzz::require(jsonDepth(response.body) <= kMaxJsonDepth, "an answer nested too deep");
    } catch (const ApiError& error) {
        fuzz::require(std::string(error.what()).size() > 0, "an ApiError with no sentence");
        fuzz::require(error.body().is_object(), "an ApiError whose body is not an object");
    } catch (const OfflineError&) {
        // Nothing usable came back.
    } catch (const std::exception& error) {
        fuzz::require(false,
                      std::string("the answer raised an undocumented error: ") + error.what());
    }
    return 0;
}
