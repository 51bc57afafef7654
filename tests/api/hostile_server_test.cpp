// The client against servers that redirect, nest, flood and drip: each call ends in a sentence
// for staff, in bounded time and memory, and nothing reaches another address.
#include "api/station_api.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/run_task.h"
#include "support/scripted_http_server.h"

namespace movani {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::Scripted;

const std::string kUnreadable = "The server's answer could not be read. Try again in a minute; if "
                                "it keeps happening, check the API address.";
const std::string kTooLarge = "The server's answer was far too large, so the counter stopped "
                              "reading it. Check the API address.";
const std::string kOffline = "Cannot reach the server. Check the internet connection.";

// The result of a call as plain data, so one test can compare failures of different exception
// types. The empty initialisers let {"ok"} stand for a success with no text.
struct Outcome {
    std::string kind; // "ok", "api", "offline", "user" or "other"
    int status = 0;
    std::string what{};
    std::string detail{};
};

// Drops the result, so outcomeOf can run a task of any result type in the same way. The task is
// taken by value and so lives in this coroutine until it has finished.
template <class T> QCoro::Task<> finish(QCoro::Task<T> task) {
    co_await std::move(task);
}

// Runs the task and turns whatever it throws into an Outcome. Handlers are tried from top to
// bottom, so std::exception stands last; "other" then means an error that is none of the client's
// own three types.
template <class T> Outcome outcomeOf(QCoro::Task<T> task) {
    try {
        runTask(finish(std::move(task)), 20s);
        return {"ok"};
    } catch (const ApiError& e) {
        return {"api", e.status(), e.what(), e.detail()};
    } catch (const OfflineError& e) {
        return {"offline", 0, e.what(), e.detail()};
    } catch (const UserError& e) {
        return {"user", 0, e.what(), e.detail()};
    } catch (const std::exception& e) {
        return {"other", 0, e.what(), ""};
    }
}

std::string nestedArrays(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// The client carries a token and a device id from the start, so a request that strayed to another
// address would take them along.
class HostileServerTest : public testing::Test {
protected:
    HostileServerTest() {
        client.setBase(server.base());
        client.setToken("device-token");
        client.setDevice("dev-1");
    }

    test::ScriptedHttpServer server;
    ApiClient client;
    // Must stay below client, which its initialiser uses. The constructor body sets the base and
    // the token after this member exists, and the calls made through it still use them.
    StationApi api{client};
};

// Each status is tried with a batch of entries, the request whose data would matter most if it
// were sent on.
TEST_F(HostileServerTest, RedirectsAreNeverFollowed) {
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        test::ScriptedHttpServer elsewhere;
        // A usable answer waits at the other address, so a client that followed the redirect would
        // end as "ok" and fail the checks below.
        elsewhere.answer({200, "application/json", R"({"results":[{"id":"e-1","status":"ok"}]})"});
        server.answer({.status = status,
                       .contentType = "",
                       .body = "",
                       .headers = {"Location: " + elsewhere.base() + "/catch"}});
        Json batch = {{"entries", Json::array({{{"id", "e-1"}}})}};
        const Outcome outcome = outcomeOf(api.sync(batch));
        EXPECT_EQ(outcome.kind, "api");
        EXPECT_EQ(outcome.status, status);
        EXPECT_EQ(outcome.what, "The server sent the counter to another address (error " +
                                    std::to_string(status) +
                                    "), and nothing was sent there. Check the API address; it "
                                    "may need https:// instead of http://.");
        // The other listener never even saw a connection: no token, no device id, no entries.
        EXPECT_EQ(elsewhere.connections(), 0);
        EXPECT_TRUE(elsewhere.requests().empty());
    }
    // Five statuses and five requests: a redirect is not tried again either.
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(HostileServerTest, NestedAnswersAreRefusedNotCrashed) {
    // A parser that calls itself for each bracket could run out of stack at this depth.
    const std::string deep = nestedArrays(200'000); // ~400 KB of brackets
    server.answer({400, "application/json", "{\"name\":" + deep + "}"});
    Outcome refused = outcomeOf(client.getJson("/x"));
    EXPECT_EQ(refused.kind, "api");
    // The error status survives although the body could not be read, so staff see the sentence for
    // a 400 and the nesting is named in detail alone.
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.what, "The server said no (error 400).");
    EXPECT_EQ(refused.detail, "The JSON text is nested too deeply.");

    // A pack whose body is nested never reaches the signature check.
    server.answer({200, "application/json",
                   R"({"pack":{"alg":"Ed25519","key_id":"k","body":)" + deep +
                       R"(,"signature":"AA=="},"pack_etag":"e"})"});
    Outcome pack = outcomeOf(api.roster(""));
    EXPECT_EQ(pack.kind, "api");
    EXPECT_EQ(pack.status, 200);
    // Under a 200 there is no refusal to report, so the sentence is the one for an unreadable
    // answer.
    EXPECT_EQ(pack.what, kUnreadable);
}

TEST_F(HostileServerTest, AnswersOverTheCapAreRefusedBeforeTheyAreRead) {
    // 1 << 20 is 1048576 bytes, the number expected in detail below. The three answers cover a
    // length known beforehand, a length that shows only while reading, and the exact limit.
    constexpr std::int64_t cap = 1 << 20;
    client.setLimits({.answerBytes = cap});
    // Announced far over the cap; only 16 KiB ever comes, so waiting for the rest would hang.
    server.answer({.body = std::string(16 * 1024, ' '),
                   .announcedLength = std::uint64_t{1} << 30,
                   .hold = true});
    Outcome announced = outcomeOf(client.getJson("/pack"));
    EXPECT_EQ(announced.kind, "api");
    EXPECT_EQ(announced.what, kTooLarge);
    EXPECT_EQ(announced.detail, "The answer is over the limit of 1048576 bytes.");

    // No length at all, and a body that only ends when the connection does, which it does not.
    server.answer({.body = std::string(3 * cap, ' '), .unframed = true, .hold = true});
    // With no announced length the client has to count what arrives; the 3 MiB sent pass the cap
    // while the connection stays open.
    Outcome endless = outcomeOf(client.getJson("/pack"));
    EXPECT_EQ(endless.kind, "api");
    EXPECT_EQ(endless.what, kTooLarge);

    // Exactly at the cap is still an answer.
    const std::string padding(cap - 10, 'x');
    server.answer({200, "application/json", "{\"pad\":\"" + padding + "\"}"});
    EXPECT_EQ(runTask(client.getJson("/pack"))["pad"].get<std::string>().size(), padding.size());
}

TEST_F(HostileServerTest, ADrippingServerMeetsTheTotalLimit) {
    // One byte every 50 ms keeps the stall timer quiet for ever; only the total limit ends it.
    client.setLimits({.stall = 5s, .total = 1s});
    // 1002 bytes at 50 ms each would take about 50 seconds, well past the total limit of 1 second.
    server.answer({.body = std::string(1000, ' ') + "{}", .drip = 50ms});
    Outcome dripped = outcomeOf(client.getJson("/slow"));
    EXPECT_EQ(dripped.kind, "offline");
    EXPECT_EQ(dripped.what, kOffline);
    // The 1000 ms show that the total limit ended the call, not the stall limit of 5 seconds.
    EXPECT_EQ(dripped.detail, "No complete answer within 1000 ms.");
}

// Runs many kinds of failure through one set of checks: the error is one of the client's own
// types, and its text is a finished sentence without words from the JSON library.
TEST_F(HostileServerTest, EveryFailureIsASentenceForStaff) {
    // Small limits keep the table quick: the silent row ends after about 300 ms, and 65536 bytes
    // are enough to make the 131072 of the "too large" row a refusal.
    client.setLimits({.stall = 300ms, .total = 2s, .answerBytes = 1 << 16});
    using Call = std::function<Outcome()>;
    // These run later, inside the loop, once the row's replies are queued.
    auto get = [this] { return outcomeOf(client.getJson("/x")); };
    auto token = [this] { return outcomeOf(api.managerToken("t", "windows", "a", "b")); };
    auto branches = [this] { return outcomeOf(api.branches("m")); };
    struct Case {
        const char* name;
        // In the order the call uses them up. The row for the station list needs two, because the
        // 404 sends the client on to its second request; a reply left over would answer the next
        // row's call.
        std::vector<Scripted> replies;
        Call call;
    };
    const Case cases[] = {
        {"broken JSON", {{200, "application/json", "{\"cut\":"}}, get},
        {"broken JSON error", {{500, "application/json", "{\"cut\":"}}, get},
        {"not JSON at all", {{200, "application/json", "<html>"}}, get},
        {"nested", {{200, "application/json", nestedArrays(100)}}, get},
        {"redirect", {{.status = 302, .headers = {"Location: http://127.0.0.1:1/"}}}, get},
        {"too large", {{.body = std::string(1 << 17, ' ')}}, get},
        {"silent", {{.silent = true}}, get},
        {"no token", {{200, "text/html", "<p>Welcome</p>"}}, token},
        {"token of the wrong type", {{200, "application/json", R"({"token":5})"}}, token},
        {"branch id of the wrong type",
         {{200, "application/json", R"({"results":[{"id":5}]})"}},
         branches},
        {"branch list of the wrong type",
         {{200, "application/json", R"({"results":"all"})"}},
         branches},
        {"station list of the wrong shape",
         {{404, "application/json", "{}"},
          {200, "application/json", R"({"results":[{"branch_id":null}]})"}},
         branches},
        {"a request that cannot be written",
         {},
         [this] { return outcomeOf(client.postJson("/x", Json("\xFF"))); }},
        {"nobody listening",
         {},
         [this] {
             // The base is put back afterwards, since the rows share one client.
             client.setBase("http://127.0.0.1:1");
             Outcome outcome = outcomeOf(client.getJson("/x"));
             client.setBase(server.base());
             return outcome;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Scripted& reply : c.replies)
            server.answer(reply);
        const Outcome outcome = c.call();
        // "ok" fails here as well, so a row that wrongly succeeds is caught.
        EXPECT_TRUE(outcome.kind == "api" || outcome.kind == "offline" || outcome.kind == "user")
            << outcome.kind << ": " << outcome.what;
        // Stops the test on an empty text, because back() below needs at least one character.
        ASSERT_FALSE(outcome.what.empty());
        EXPECT_TRUE(outcome.what.back() == '.' || outcome.what.back() == '?') << outcome.what;
        // The search minds case and looks at the sentence alone; detail may name the JSON text or
        // a member.
        for (const char* raw : {"json", "parse", "syntax", "member", "type_error"}) {
            EXPECT_EQ(outcome.what.find(raw), std::string::npos) << outcome.what;
        }
    }
}

} // namespace
} // namespace movani
