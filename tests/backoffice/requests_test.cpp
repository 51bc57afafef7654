// Requests the back office refuses before reading them, the admin token, and answers that must
// not use anything up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "backoffice/back_office_test.h"
#include "backoffice/controls.h"
#include "backoffice/requests.h"
#include "support/fake_clock.h"

namespace movani::backoffice {
namespace {

// `size` zero bytes, gzip-compressed (to about a thousandth of their size).
std::string gzipOfZeros(std::size_t size) {
    // Zeroing the struct leaves the allocator hooks null, which tells zlib to use its own;
    // deflateInit2 reads them, so this has to come first.
    z_stream stream{};
    // Adding 16 to MAX_WBITS (15, so 31) makes zlib write a gzip header and trailer instead of its
    // own wrapper.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9,
                           Z_DEFAULT_STRATEGY),
              Z_OK);
    std::string zeros(size, '\0');
    // deflateBound is the most a single pass can produce with these settings, so it is asked after
    // deflateInit2. With that much room one Z_FINISH call must end in Z_STREAM_END, and no loop is
    // needed.
    std::string out(deflateBound(&stream, size), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // The bound is larger than the result; left uncut, the spare bytes would be counted in
    // Content-Length and sent after the gzip trailer.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Sends `request` as it stands on a new connection; the status of the answer (0 for none).
int statusOfRaw(int port, const std::string& request) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server that never answers ends the recv after ten seconds, which gives status 0 instead of
    // a hanging test.
    timeval limit{10, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    // A send that takes only part of the request counts as a failure: nothing is read and the
    // result is 0.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(socket, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        // One read is enough here because only the status line is used; the rest of the answer is
        // dropped with the socket.
        char buffer[512];
        ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got > 0) answer.assign(buffer, static_cast<std::size_t>(got));
    }
    ::close(socket);
    // "HTTP/1.1 " fills positions 0 to 8 and the code stands at 9 to 11, so fewer than 12
    // characters cannot hold it. "HTTP/1.1 415 ..." gives 415.
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
    return std::stoi(answer.substr(9, 3));
}

// Sends `request` as it stands on a new connection and reads until the server closes it (or 5 s
// pass): everything it answered.
std::string answersOfRaw(int port, const std::string& request) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The limit applies to each recv, not to the whole exchange, so it starts again after every
    // piece that arrives.
    timeval limit{5, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answers;
    // The server may close the connection while the request is still being sent. MSG_NOSIGNAL
    // turns that into a failed send; a SIGPIPE would end the whole test program.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // Zero means the server closed and a negative result means the timeout or an error; both
        // end the loop and keep what arrived before.
        for (ssize_t got; (got = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
            answers.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(socket);
    return answers;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Fixture for tests that use the /admin routes or look at the files the server writes into its
// data folder.
class AdminTest : public BackOfficeTest {
protected:
    // This replaces the base fixture's SetUp rather than adding to it. The folder is named before
    // the server starts, because the tests look for the server's files there; the random part
    // keeps runs apart.
    void SetUp() override {
        _dir = std::filesystem::temp_directory_path() / ("movani-bo-" + randomHex(6));
        start(testSeed(), true);
    }

    // Sends exactly the headers and content type it is given, so a case without a token really
    // goes out without one. Returns 0 when no answer comes.
    int post(const std::string& path, const std::string& text, const std::string& type,
             httplib::Headers headers) {
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(10, 0);
        httplib::Result result = client.Post(path, headers, text, type);
        return result ? result->status : 0;
    }
};

TEST_F(AdminTest, AdminRoutesNeedTheTokenAndAJsonBody) {
    Device device = enroll();
    // A valid request that would retire the counter, so each refusal below can only come from the
    // token or the content type.
    const std::string retire = Json{{"station_id", device.stationId}}.dump();
    const httplib::Headers admin{{"Authorization", "Bearer " + server->adminToken()}};
    struct Case {
        const char* what;
        httplib::Headers headers;
        const char* type;
        int status;
    } cases[] = {
        {"no token", {}, "application/json", 401},
        {"a wrong token",
         {{"Authorization", "Bearer " + std::string(64, 'a')}},
         "application/json",
         401},
        {"a device token", {{"Authorization", "Bearer " + device.token}}, "application/json", 401},
        {"text/plain, as a web page sends without asking", admin, "text/plain", 415},
        {"form data", admin, "application/x-www-form-urlencoded", 415},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(post("/admin/retire", retire, c.type, c.headers), c.status);
        // The status code alone would not show a request that was refused but carried out all the
        // same.
        EXPECT_EQ(server->stations()[0]["status"], "active");
    }
    // A GET has no body, so only the token decides here and no content type is needed.
    httplib::Client client("127.0.0.1", server->port());
    EXPECT_EQ(client.Get("/admin/stations")->status, 401);
    EXPECT_EQ(client.Get("/admin/stations", admin)->status, 200);
    // Parameters after the media type are accepted. This request is the one that works, so it
    // follows the loop, which expects the counter to be still active.
    EXPECT_EQ(post("/admin/retire", retire, "application/json; charset=utf-8", admin), 200);
    EXPECT_EQ(server->stations()[0]["status"], "retire");

    // The token is in the data folder, for the owner only.
    namespace fs = std::filesystem;
    ASSERT_EQ(server->adminTokenPath(), (_dir / "admin-token").string());
    std::ifstream file(server->adminTokenPath());
    std::string written;
    // Reading with >> stops at white space, so a line end after the token makes no difference.
    file >> written;
    EXPECT_EQ(written, server->adminToken());
    EXPECT_EQ(fs::status(server->adminTokenPath()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AdminTest, TheDatabaseIsTheOwnersOnly) {
    namespace fs = std::filesystem;
    enroll(); // something written, so the write-ahead log exists
    // The folder is 0700 and the files in it 0600: other users can neither list nor open them.
    EXPECT_EQ(fs::status(_dir).permissions(), fs::perms::owner_all);
    for (const char* name : {"backoffice.sqlite", "backoffice.sqlite-wal"}) {
        SCOPED_TRACE(name);
        // Checked first, so that a missing file is reported as missing and not as one with wrong
        // permissions.
        ASSERT_TRUE(fs::exists(_dir / name));
        EXPECT_EQ(fs::status(_dir / name).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(BackOfficeTest, BodiesAreLimitedBeforeTheyAreRead) {
    const std::string tokenPath = "/api/v1/core/auth/token/";
    // A gzip body that would inflate to many times the limit.
    const std::string bomb = gzipOfZeros(4 * kMaxBodyBytes);
    // The compressed body is below a hundredth of the limit, so the 415 that follows comes from
    // its encoding and not from its length.
    ASSERT_LT(bomb.size(), kMaxBodyBytes / 100);
    EXPECT_EQ(statusOfRaw(server->port(), "POST " + tokenPath +
                                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                              "Content-Type: application/json\r\n"
                                              "Content-Encoding: gzip\r\n"
                                              "Content-Length: " +
                                              std::to_string(bomb.size()) + "\r\n\r\n" + bomb),
              415);

    // Refused on its announced length alone, before a byte of the body is sent.
    EXPECT_EQ(statusOfRaw(server->port(), "POST " + tokenPath +
                                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                              "Content-Type: application/json\r\n"
                                              "Content-Length: " +
                                              std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n"),
              413);

    // Without a length, a body could run on for ever.
    EXPECT_EQ(statusOfRaw(server->port(), "POST " + tokenPath +
                                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                              "Content-Type: application/json\r\n"
                                              "Transfer-Encoding: chunked\r\n\r\n"
                                              "2\r\n{}\r\n0\r\n\r\n"),
              411);

    // A body just under the limit is read as usual (and is not JSON).
    httplib::Client client("127.0.0.1", server->port());
    client.set_read_timeout(10, 0);
    // The body is exactly kMaxBodyBytes long, so the limit itself is still allowed. A 400 in place
    // of a 413 shows that it got as far as the parser.
    httplib::Result fits =
        client.Post(tokenPath, std::string(kMaxBodyBytes, ' '), "application/json");
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->status, 400);
    // A normal sign-in still works after all these refusals.
    EXPECT_EQ(managerToken().size(), 64u);
}

// One object of many members, unauthenticated: refused whole, and read in one pass rather than
// one walk of the members per member (which took minutes for 1.8 MB).
TEST_F(BackOfficeTest, AnObjectOfTooManyMembersIsRefusedWhole) {
    std::string members = "{";
    // Counting up to and including kMaxJsonMembers makes one member too many. The names are the
    // numbers themselves ({"0":0,"1":0,...), so no two are the same and none can be merged away.
    for (std::size_t i = 0; i <= kMaxJsonMembers; ++i)
        members += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    members += "}";
    httplib::Client client("127.0.0.1", server->port());
    client.set_read_timeout(10, 0);
    httplib::Result refused = client.Post("/api/v1/core/auth/token/", members, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(managerToken().size(), 64u);
}

// A request refused before its body is read ends its connection: the unread body (here a whole
// second request) is never read as more requests.
TEST_F(BackOfficeTest, ARequestRefusedUnreadEndsItsConnection) {
    const std::string tokenPath = "/api/v1/core/auth/token/";
    // Sent by itself this request gets a 401, so if the server read it out of the refused body a
    // second status line would show up in the answers.
    const std::string smuggled = "GET /api/v1/core/branches/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // `status` is the code the single answer must start with; `headers` holds what makes the
    // server refuse that request.
    struct Case {
        const char* status;
        std::string headers;
    } cases[] = {
        {"413", "Content-Type: application/json\r\nContent-Length: " +
                    std::to_string(kMaxBodyBytes + 1) + "\r\n"},
        {"415",
         "Content-Type: text/plain\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n"},
        {"411", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n"},
    };
    for (const Case& c : cases) {
        const std::string answers =
            answersOfRaw(server->port(), "POST " + tokenPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                             c.headers + "\r\n" + smuggled);
        // Searching backwards from position 0 can match only at the very start, so the refusal has
        // to be the first thing sent.
        EXPECT_EQ(answers.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << answers;
        EXPECT_EQ(countOf(answers, "HTTP/1.1 "), 1u) << answers;
    }
    // Two good requests on one connection are both answered.
    const std::string twice = answersOfRaw(server->port(), smuggled + smuggled);
    EXPECT_EQ(countOf(twice, "HTTP/1.1 401"), 2u) << twice;
}

// Senders that trickle their headers are dropped at the header limit, so more of them than there
// are workers cannot keep a plain request from being answered.
TEST_F(BackOfficeTest, SlowHeadersCannotHoldEveryWorker) {
    server.reset();
    // A header limit of 700 ms keeps the test short, yet leaves time for the plain request to be
    // sent while the slow ones are still open.
    start(testSeed(), false, std::chrono::milliseconds(700));
    const int port = server->port();
    // Both are shared with the sender threads: `done` tells them to stop, `dropped` counts those
    // the server cut off.
    std::atomic<bool> done{false};
    std::atomic<int> dropped{0};
    std::vector<std::thread> slow;
    for (std::size_t i = 0; i < kWorkers + 4; ++i) {
        // The threads use these locals by reference, so all of them must be joined before the test
        // returns.
        slow.emplace_back([&] {
            int socket = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                // The header section is never finished with an empty line, so the server goes on
                // waiting for more of it.
                const std::string start = "GET /api/v1/core/branches/ HTTP/1.1\r\nX-Slow: ";
                ::send(socket, start.data(), start.size(), MSG_NOSIGNAL);
                // One byte every 100 ms for at most ten seconds. With a limit of 700 ms the cut
                // comes after about seven bytes, once a worker has taken the connection.
                for (int tick = 0; tick < 100 && !done; ++tick) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    // The first send after the server has closed can still succeed, as the reset
                    // comes back later; the failure is then seen at a following tick.
                    if (::send(socket, "a", 1, MSG_NOSIGNAL) < 0) {
                        ++dropped;
                        break;
                    }
                }
            }
            ::close(socket);
        });
    }
    // Lets the slow senders connect first, so the plain request has to come after them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Answer answer = call("GET", "/api/v1/core/branches/", nullptr, bearer("nobody"));
    EXPECT_EQ(answer.status, 401);
    // As long as the slow senders keep sending: a loaded machine reaches the queued ones late.
    for (int i = 0; i < 200 && dropped < static_cast<int>(kWorkers + 4); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Set only after the wait above: a sender that stops because of `done` is not counted as
    // dropped.
    done = true;
    for (std::thread& thread : slow)
        thread.join();
    EXPECT_EQ(dropped, static_cast<int>(kWorkers + 4));
}

TEST_F(AdminTest, HeldRequestsNeverTakeEveryWorker) {
    Device device = enroll();
    // Switched on after the enrolment, so that enrolling is not held itself.
    ASSERT_EQ(call("POST", "/admin/hang", Json{{"on", true}}).status, 200);
    constexpr std::size_t callers = kWorkers + 2;
    // Zero means no answer yet. The vector gets its full size at once because atomics cannot be
    // moved when it grows.
    std::vector<std::atomic<int>> statuses(callers);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < callers; ++i) {
        // The index is copied because the loop changes it while the threads run. The 60 seconds
        // outlast the waiting below, so a held caller does not give up early.
        threads.emplace_back([this, &statuses, &device, i] {
            statuses[i] = call("GET", stationPath + "roster/", nullptr, as(device), 60).status;
        });
    }
    // Wait until every request is in: held, or already answered.
    auto answered = [&] {
        return static_cast<std::size_t>(
            std::count_if(statuses.begin(), statuses.end(), [](const auto& s) { return s != 0; }));
    };
    // Waits at most 30 seconds (6000 times 5 ms). Held and answered callers together must reach
    // the total before the held ones are counted.
    for (int i = 0; i < 6000 && server->heldRequests() + answered() < callers; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Exactly the cap, although more callers than that are asking.
    EXPECT_EQ(server->heldRequests(), kMaxHeld);

    // This request needs a worker of its own; if held requests could take all of them, nothing
    // would be left to release them.
    Answer off = call("POST", "/admin/hang", Json{{"on", false}});
    EXPECT_EQ(off.status, 200);
    for (std::thread& thread : threads)
        thread.join();
    auto count = [&](int status) {
        return static_cast<std::size_t>(std::count_if(
            statuses.begin(), statuses.end(), [status](const auto& s) { return s == status; }));
    };
    // Held callers get their roster once the hold ends; those beyond the cap were turned away with
    // 503.
    EXPECT_EQ(count(200), kMaxHeld);
    EXPECT_EQ(count(503), callers - kMaxHeld);
}

TEST_F(BackOfficeTest, TheUpdateFeedTakesTheDeviceTokenAlone) {
    Device device = enroll();
    const std::string feed = stationPath + "appcast/stable.xml";
    // The bearer token goes without the device's id here, and that is enough for the feed.
    Answer alone = call("GET", feed, nullptr, bearer(device.token));
    EXPECT_EQ(alone.status, 200);
    EXPECT_NE(alone.text.find("<rss"), std::string::npos);
    // A device id may be left out, but one that is sent has to match the token.
    Device otherDevice = device;
    otherDevice.deviceId = "dev-someone-else";
    EXPECT_EQ(call("GET", feed, nullptr, as(otherDevice)).status, 401);
    EXPECT_EQ(call("GET", feed, nullptr, bearer("forged")).status, 401);
}

class ClockedTest : public BackOfficeTest {
protected:
    // Built together with the fixture object, so the time is already fixed when SetUp runs.
    test::FakeClock clock{"2026-12-15T09:00:00Z"};
};

TEST_F(ClockedTest, ANotModifiedRosterMakesNoLease) {
    Device device = enroll();
    // This full answer issues the lease whose time, 09:00:00, is compared below.
    std::string etag = roster(device)["pack_etag"];
    Json issued = server->stations()[0]["lease_issued_at"];
    EXPECT_EQ(issued, "2026-12-15T09:00:00Z");
    server->expireLease(device.stationId);
    clock.advance(std::chrono::minutes(10));
    // pack_etag comes without quotes, while If-None-Match needs the tag inside them.
    Answer same = call("GET", stationPath + "roster/", nullptr,
                       as(device, {{"If-None-Match", "\"" + etag + "\""}}));
    EXPECT_EQ(same.status, 304);
    // Ten minutes have passed, so a lease made for the 304 would show 09:10:00 here.
    EXPECT_EQ(server->stations()[0]["lease_issued_at"], issued);
    // The admin's expired lease still waits for the counter.
    Json lease = sync(device, Json::array(), etag).body["lease"]["lease"];
    // It is now 09:10:00, and the expired lease ends one second before that. Had the 304 used up
    // the admin's order, this sync would not bring an expired lease.
    EXPECT_EQ(lease["valid_until"], "2026-12-15T09:09:59Z");
}

} // namespace
} // namespace movani::backoffice
