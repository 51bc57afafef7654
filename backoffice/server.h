// The development back office: a real HTTP server on 127.0.0.1 that speaks the counter's station
// API, keeps what it receives in its own SQLite file, and can be steered from tests and the demo.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backoffice/seeding.h"
#include "core/json.h"

namespace movani::backoffice {

struct ServerOptions {
    // 127.0.0.1, or an address of the test bridge (10.88.0.0/16), which exists only inside the
    // network namespaces of the whole-counter tests; anything else is refused.
    std::string host = "127.0.0.1";
    int port = 0;             // 0: any free port
    std::string databasePath; // the SQLite file; created (owner-only) when missing
    Json seed;                // applied once, to a new database; null keeps what is stored
    std::int64_t leaseSeconds = 7 * 24 * 3600;
    // The /admin/ routes, for driving a running demo; they need adminToken() as bearer token.
    bool adminEndpoints = false;
    // A request whose headers take longer than this is dropped, so slow senders cannot hold
    // every worker.
    std::chrono::milliseconds headerLimit{10'000};
};

// A status and JSON body, as an HTTP answer would carry them.
struct Reply {
    int status = 200;
    Json body;
};

class Server {
public:
    // Opens (or creates and seeds) the database, makes the admin token (written owner-only to
    // adminTokenPath() when the database has a folder), binds and starts listening on its own
    // threads. Throws std::runtime_error when the database, seed or socket cannot be set up.
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const;
    std::string baseUrl() const;
    void stop();

    // The authority counters are enrolled against.
    std::string authorityKeyId() const;
    std::string authorityPublicKey() const;
    std::string caCertPem() const;

    // The bearer token of the /admin/ routes, new at every start, and the file that holds it
    // ("" for a database in memory).
    const std::string& adminToken() const;
    const std::string& adminTokenPath() const;

    // ---- the station API without HTTP (tests and fuzzing) ----
    // Registers a counter at a branch of a business as one of its managers would; the enrolment
    // answer ("token", "device_id", "station", …). Throws std::invalid_argument when it cannot.
    Json enrollStation(const std::string& tenantId, const std::string& branchId,
                       const std::string& name, const std::string& publicKeyPem);
    // One sync request body as the counter `stationId` sends it: status 200 with one result per
    // record, or the refusal of the whole body (nothing stored then).
    Reply sync(const std::string& stationId, std::string_view body);

    // ---- admin controls ----
    // The next sync answers to that station carry "action": "retire" or "wipe".
    void retireStation(const std::string& stationId);
    void wipeStation(const std::string& stationId);
    // The next `count` received entries are answered "invalid" (refused) or "applied" with flags.
    void refuseNext(int count, std::string reason = "Refused by the back office.");
    void flagNext(int count, std::vector<std::string> flags = {"review"});
    // New price of a product (or of one variant); every counter gets a new pack.
    void setPrice(const std::string& productId, std::int64_t priceKobo,
                  const std::optional<std::string>& variantId = std::nullopt);
    // The next lease this station receives is already over; its next sync carries it.
    void expireLease(const std::string& stationId);
    void setLeaseSeconds(std::int64_t seconds);
    // The next sync answer to that station carries a fresh device token.
    void renewToken(const std::string& stationId);
    // The next sync answer to that station asks for a test page on the printer.
    void requestPrintTest(const std::string& stationId, const std::string& printerId);
    // Every /api/ request is answered with this status, body and content type until cleared.
    void failWith(int status, std::string body = {}, std::string contentType = "application/json");
    void clearFailure();
    // Connections are accepted but no answer is ever sent, until set false again (or stop). A
    // few workers are always kept free: requests beyond what may be held are answered 503.
    void setHang(bool hang);
    // The next `count` sync requests are handled and stored as usual, but each is answered 502
    // instead, as when a gateway loses the answer on its way back.
    void loseAnswers(int count);
    // The branch list answers 404, as older back offices do, so counters use the stations list.
    void setBranchesMissing(bool missing);

    // ---- for tests and the demo's start-up lines ----
    // {"id", "station_id", "seq", "kind", "status", "result"} of a stored entry, or null.
    Json storedCommand(const std::string& id) const;
    std::int64_t storedCommandCount() const;
    // {"id", "code", "name", "branch_id", "status", "device_id", "cert_serial",
    // "lease_issued_at"}
    Json stations() const;
    // Requests held unanswered now (setHang).
    std::size_t heldRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace movani::backoffice
