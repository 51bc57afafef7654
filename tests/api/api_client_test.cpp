// The client against a real HTTP listener on 127.0.0.1 that answers from a script.
#include "api/station_api.h"

#include <gtest/gtest.h>

#include "support/run_task.h"
#include "support/scripted_http_server.h"

namespace movani {
namespace {

using test::runTask;
using test::Scripted;

// A fresh listener and client for each test. The base gets a trailing slash on purpose, while the
// paths in the tests start with one, so a plain join would send a double slash and break the path
// checks.
class ApiClientTest : public testing::Test {
protected:
    ApiClientTest() { client.setBase(server.base() + "/"); }

    // Flattens a call's outcome into one text to compare: "404 No such station.", "offline ..." or
    // "ok". The call is passed as a function so that it starts inside the try; an exception of
    // another type leaves the helper and fails the test.
    std::string failure(std::function<QCoro::Task<Json>()> call) {
        try {
            runTask(call());
        } catch (const ApiError& e) {
            return std::to_string(e.status()) + " " + e.what();
        } catch (const OfflineError& e) {
            return std::string("offline ") + e.what();
        }
        return "ok";
    }

    // Declared before the client, so the listener is destroyed after it.
    test::ScriptedHttpServer server;
    ApiClient client;
};

TEST_F(ApiClientTest, HeadersCredentialsAndOneSlash) {
    client.setToken("device-token");
    client.setDevice("dev-1");
    // This reply is for the POST; the two GETs after it are judged by what they sent.
    server.answer({200, "application/json; charset=utf-8", R"({"ok":true,"n":[1]})"});
    Json answer = runTask(client.postJson("/api/v1/core/branches/", Json{{"x", "₦"}}));
    EXPECT_EQ(answer.dump(), R"({"ok":true,"n":[1]})");
    runTask(client.getJson("/api/v1/core/branches/", std::string("manager-token")));
    runTask(client.getJson("/plain"));

    ASSERT_EQ(server.requests().size(), 3u);
    const auto& post = server.requests()[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/api/v1/core/branches/");
    EXPECT_EQ(post.headers.at("accept"), "application/json");
    EXPECT_EQ(post.headers.at("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(post.headers.at("authorization"), "Bearer device-token");
    EXPECT_EQ(post.headers.at("x-movani-device"), "dev-1");
    EXPECT_EQ(post.body, R"({"x":"₦"})");
    // A bearer option wins for that one request only.
    EXPECT_EQ(server.requests()[1].headers.at("authorization"), "Bearer manager-token");
    // A GET has no body to describe, so its content type comes without the charset.
    EXPECT_EQ(server.requests()[1].headers.at("content-type"), "application/json");
    // The request after the one with its own bearer is back on the stored token.
    EXPECT_EQ(server.requests()[2].headers.at("authorization"), "Bearer device-token");

    // Clearing the values must drop the headers altogether, not send them empty.
    client.setToken(std::nullopt);
    client.setDevice(std::nullopt);
    runTask(client.getJson("/bare"));
    EXPECT_FALSE(server.requests()[3].headers.contains("authorization"));
    EXPECT_FALSE(server.requests()[3].headers.contains("x-movani-device"));
}

TEST_F(ApiClientTest, ErrorAnswersBecomeOneSentence) {
    struct Case {
        Scripted reply;
        std::string expected;
    };
    // In the first row the list under name gives its first text, pin gives its text and the number
    // n is skipped, which makes "Too short. Wrong.". A detail that is not empty wins over the
    // other members, as in the second row. Where nothing usable is left, or the body is HTML, the
    // sentence is built from the status.
    const Case cases[] = {
        {{400, "application/json", R"({"name":["Too short.","Taken."],"pin":"Wrong.","n":5})"},
         "400 Too short. Wrong."},
        {{400, "application/json", R"({"detail":"Bad tenant.","name":["x"]})"}, "400 Bad tenant."},
        {{400, "application/json", R"({"detail":"","name":[]})"},
         "400 The server said no (error 400)."},
        {{502, "text/html", "<html><body>Bad gateway</body></html>"},
         "502 The server had a problem (error 502). Try again in a minute."},
        {{404, "application/json", R"({"detail":"No such station."})"}, "404 No such station."},
        {{404, "", ""}, "404 The server does not know this address. Is the API address right?"},
        {{403, "application/json", R"({"detail":"Device retired."})"}, "403 Device retired."},
    };
    // One reply is queued and one request uses it up, so the rows stay in step with the server.
    for (const auto& c : cases) {
        server.answer(c.reply);
        EXPECT_EQ(failure([&] { return client.getJson("/x"); }), c.expected) << c.reply.body;
    }
    server.answer({401, "application/json", R"({"detail":"Token expired."})"});
    try {
        runTask(client.getJson("/x"));
        FAIL();
    } catch (const ApiError& e) {
        // Beyond the sentence, a caller can tell a 401 apart and still read the members the server
        // sent.
        EXPECT_TRUE(e.unauthorised());
        EXPECT_EQ(e.body().dump(), R"({"detail":"Token expired."})");
    }
}

TEST_F(ApiClientTest, NotModifiedNonJsonAndBrokenJson) {
    // Both ways of asking give an empty object for a 304: send with the option set, and plain
    // getJson without it.
    server.answer({304, "", ""});
    SendOptions allowed;
    allowed.allowNotModified = true;
    EXPECT_EQ(runTask(client.send("GET", "/roster", allowed)).body, Json::object());
    server.answer({304, "", ""});
    EXPECT_EQ(runTask(client.getJson("/roster")), Json::object()); // below 400: a success
    server.answer({200, "text/plain", R"({"looks":"like json"})"});
    // The body would parse, but its content type is not JSON, so it is not read.
    EXPECT_EQ(runTask(client.getJson("/text")), Json::object());
    server.answer({200, "application/json", "[1,2]"});
    EXPECT_EQ(runTask(client.getJson("/list")), Json::object());
    server.answer({200, "application/json", "{\"cut\":"});
    // The error keeps the status 200, because the failure lies in the body and not in the server's
    // verdict.
    EXPECT_EQ(failure([&] { return client.getJson("/broken"); }),
              "200 The server's answer could not be read. Try again in a minute; if it keeps "
              "happening, check the API address.");
}

// The back office's time comes from the Date of its own answers; a page on the way (a network's
// sign-in page) tells nothing.
TEST_F(ApiClientTest, TheServersTimeComesFromItsOwnAnswers) {
    server.answer({.contentType = "text/html",
                   .body = "<html></html>",
                   .headers = {"Date: Sun, 06 Nov 1994 08:49:37 GMT"}});
    runTask(client.getJson("/portal"));
    // The HTML page carried a valid Date header, and the client still has no time.
    EXPECT_EQ(client.serverTime().now(), std::nullopt);
    server.answer({.body = "{}", .headers = {"Date: Mon, 07 Nov 1994 08:49:37 GMT"}});
    runTask(client.getJson("/roster"));
    const auto now = client.serverTime().now();
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->fresh);
    // The time handed out may have moved on since the answer came, so the check is a range: from
    // the Date itself up to, but not including, kServerTimeFresh later.
    EXPECT_GE(now->at, *parseIso("1994-11-07T08:49:37Z"));
    EXPECT_LT(now->at, *parseIso("1994-11-07T08:49:37Z") + kServerTimeFresh);
}

TEST_F(ApiClientTest, SilenceAndRefusalAreOffline) {
    // A short stall limit, so the silent reply ends after about 300 ms.
    client.setLimits({.stall = std::chrono::milliseconds(300)});
    server.answer({.silent = true});
    EXPECT_EQ(failure([&] { return client.getJson("/slow"); }),
              "offline Cannot reach the server. Check the internet connection.");
    // Nothing listens on port 1 of this machine.
    client.setBase("http://127.0.0.1:1");
    // Seven characters are the length of "offline", so the kind of failure is checked and not its
    // wording.
    EXPECT_EQ(failure([&] { return client.getJson("/x"); }).substr(0, 7), "offline");
}

TEST_F(ApiClientTest, StationApiPathsBodiesAndBranchFallback) {
    StationApi api(client);
    server.answer({200, "application/json", R"({"token":"m-1"})"});
    EXPECT_EQ(runTask(api.managerToken("mama", "windows", "ada@mama.ng", "pw")), "m-1");
    EXPECT_EQ(server.requests().back().path, "/api/v1/core/auth/token/");
    // The exact text also fixes the order of the members: tenant stands before device_name, so
    // they are not sorted by name.
    EXPECT_EQ(server.requests().back().body,
              R"({"identifier":"ada@mama.ng","password":"pw","tenant":"mama","device_name":)"
              R"("Movani Station setup","device_kind":"windows"})");
    // A token that is a number must end as an ApiError, not as a converted text or a raw JSON
    // exception.
    server.answer({200, "application/json", R"({"token":5})"});
    EXPECT_THROW(runTask(api.managerToken("mama", "windows", "a", "b")), ApiError);

    // Two replies for one call: the 404 answers the request for branches, and the list answers the
    // request for stations that follows it.
    server.answer({404, "application/json", R"({"detail":"Not found."})"});
    server.answer({200, "application/json", R"({"results":[
        {"branch_id":"0123456789ab","code":"C1","name":"Bar"},
        {"branch_id":"b-2","branch_code":"IKJ","branch_name":"Ikeja","code":"C1","name":"Front"},
        {"branch_id":"0123456789ab","code":"C2","name":""}]})"});
    // Rows with the same branch_id become one choice. The first branch has no name, so its label
    // takes the first 8 characters of the id, 01234567, and lists its counters; the empty name of
    // C2 leaves just the code. The second branch has branch_code and branch_name, which are used
    // instead of the counter's own C1 and Front.
    EXPECT_EQ(runTask(api.branches("m-1")),
              (std::vector<BranchChoice>{{"0123456789ab", "Branch 01234567 (counters: C1 Bar, C2)"},
                                         {"b-2", "IKJ Ikeja"}}));
    EXPECT_EQ(server.requests().back().path, "/api/v1/station/business/station/stations/");
    EXPECT_EQ(server.requests().back().headers.at("authorization"), "Bearer m-1");

    server.answer({403, "application/json", R"({"detail":"Managers only."})"});
    EXPECT_THROW(runTask(api.branches("m-1")), ApiError);
    // The last path is still that of the branches, so a 403 does not lead to the station list as a
    // 404 does.
    EXPECT_EQ(server.requests().back().path, "/api/v1/core/branches/");

    server.answer(
        {200, "application/json", R"({"results":[{"id":"b-1","code":" LEK","name":"Lekki "}]})"});
    // The spaces around " LEK" and "Lekki " are trimmed before the two are joined.
    EXPECT_EQ(runTask(api.branches("m-1")), (std::vector<BranchChoice>{{"b-1", "LEK Lekki"}}));

    server.answer({304, "", ""});
    EXPECT_EQ(runTask(api.roster("abc")), Json::object());
    // The tag is given bare and sent in quotes, as the header requires.
    EXPECT_EQ(server.requests().back().headers.at("if-none-match"), "\"abc\"");
    server.answer({200, "application/json", R"({"pack_etag":"e2"})"});
    EXPECT_EQ(runTask(api.roster("")).dump(), R"({"pack_etag":"e2"})");
    // An empty tag means there is nothing to compare with, so the header is left out and the full
    // roster is asked for.
    EXPECT_FALSE(server.requests().back().headers.contains("if-none-match"));

    EXPECT_EQ(api.appcastUrl(),
              server.base() + "/api/v1/station/business/station/appcast/stable.xml");
}

} // namespace
} // namespace movani
