/*
 * Runs the development back office as an HTTP server on its own thread and gives the owning
 * program direct methods to steer it. A request first passes screen, which may answer it unread,
 * then a route from Impl::routes, whose work returns JSON or throws; answerWith turns either into
 * a reply and encoded compresses it. Routes and direct methods share one Office, guarded by
 * office.mutex, while Controls is called without that lock. The constructor registers routes,
 * binds, then starts the thread; stop shuts down the controls, the listener and the thread in that
 * order.
 */
#include "backoffice/server.h"

#include <httplib.h>

#include <stdexcept>
#include <thread>

#include "backoffice/admin.h"
#include "backoffice/answer_encoding.h"
#include "backoffice/auth.h"
#include "backoffice/connections.h"
#include "backoffice/controls.h"
#include "backoffice/enrolment.h"
#include "backoffice/office.h"
#include "backoffice/requests.h"
#include "backoffice/roster.h"
#include "backoffice/sync.h"

namespace movani::backoffice {
namespace {

const char* const appcastFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Movani Station (stable)</title>
    <description>Updates for registered counters.</description>
    <language>en</language>
    <item>
      <title>Movani Station 1.0.0</title>
      <sparkle:version>1.0.0</sparkle:version>
      <sparkle:releaseNotesLink>https://movani.invalid/notes/1.0.0</sparkle:releaseNotesLink>
      <pubDate>Tue, 01 Dec 2026 09:00:00 +0000</pubDate>
    </item>
  </channel>
</rss>
)";

const std::string stationPath = "/api/v1/station/business/station/";

// The counter's device header, which every station route but the update feed requires.
std::string deviceHeader(const httplib::Request& request) {
    return request.get_header_value("X-Movani-Device");
}

// Runs `work`, answering its JSON (or the refusal it raised) to the caller.
template <typename Work> void answerWith(httplib::Response& response, const Work& work) {
    // work() is evaluated before reply runs, so a throw leaves no half-written 200. Refusal has no
    // base class and needs its own clause. The two specific types must stay above std::exception,
    // or bad input would be answered 500 instead of 400.
    try {
        reply(response, 200, work());
    } catch (const Refusal& refusal) {
        reply(response, refusal.status, refusal.body);
    } catch (const FormatError& error) {
        reply(response, 400, Json{{"detail", error.what()}});
    } catch (const std::invalid_argument& error) {
        reply(response, 400, Json{{"detail", error.what()}});
    } catch (const std::exception& error) {
        reply(response, 500, Json{{"detail", std::string("Server error: ") + error.what()}});
    }
}

} // namespace

// What the handlers and the direct methods share. Members are built in the order declared: options
// must come first because office, the token path and http read it, and adminTokenPath must precede
// adminToken. The handlers and the thread keep pointers to this object, so it has to outlive the
// thread; Server holds it by pointer and joins in stop.
struct Server::Impl {
    ServerOptions options;
    Office office;
    Controls controls;
    std::string adminTokenPath;
    std::string adminToken;
    ConnectionServer http{options.headerLimit, std::chrono::seconds(60)};
    std::thread thread;
    int boundPort = 0;

    explicit Impl(ServerOptions given)
        : options(std::move(given)),
          office(options.databasePath, options.seed, options.leaseSeconds),
          adminTokenPath(backoffice::adminTokenPath(options.databasePath)),
          adminToken(newAdminToken(adminTokenPath)) {}

    // A route's handler whose answer is compressed as the client allows once it is final (the
    // library's own choice would be brotli at its slowest).
    template <typename Handle> static httplib::Server::Handler encoded(Handle handle) {
        return [handle](const httplib::Request& request, httplib::Response& response) {
            handle(request, response);
            encodeAnswer(request, response);
        };
    }

    // A route whose work runs under the data lock.
    template <typename Work> httplib::Server::Handler locked(Work work) {
        return encoded([this, work](const httplib::Request& request, httplib::Response& response) {
            // Released when this inner handler returns, before encodeAnswer runs, so compressing
            // an answer holds up no other request.
            std::lock_guard lock(office.mutex);
            answerWith(response, [&] { return work(request); });
        });
    }

    // A route that takes the lock itself, around its slow parts.
    template <typename Work> httplib::Server::Handler unlocked(Work work) {
        return encoded([work](const httplib::Request& request, httplib::Response& response) {
            answerWith(response, [&] { return work(request); });
        });
    }

    Station device(const httplib::Request& request) {
        return deviceOf(office, bearer(request), deviceHeader(request));
    }

    void routes() {
        http.Post("/api/v1/core/auth/token/", unlocked([this](const auto& request) {
                      return managerToken(office, bodyOf(request));
                  }));
        http.Get("/api/v1/core/branches/", locked([this](const auto& request) {
                     return branchList(office, managerOf(office, bearer(request)));
                 }));
        http.Get(stationPath + "stations/", locked([this](const auto& request) {
                     return stationList(office, managerOf(office, bearer(request)));
                 }));
        http.Post(stationPath + "enroll/", unlocked([this](const auto& request) {
                      // The body is parsed before the lock is taken, so a malformed one is refused
                      // without waiting for other requests.
                      Json body = bodyOf(request);
                      std::lock_guard lock(office.mutex);
                      return enroll(office, managerOf(office, bearer(request)), body);
                  }));
        http.Get(stationPath + "roster/",
                 encoded([this](const httplib::Request& request, httplib::Response& response) {
                     std::lock_guard lock(office.mutex);
                     answerWith(response, [&] {
                         auto answer = rosterFor(office, device(request),
                                                 request.get_header_value("If-None-Match"));
                         // Throwing is the way to a status other than 200. reply writes the null
                         // body as the text null, which is cleared below because a 304 carries no
                         // content.
                         if (!answer) throw Refusal{304, Json()};
                         response.set_header("ETag",
                                             "\"" + requireString(*answer, "pack_etag") + "\"");
                         return *answer;
                     });
                     if (response.status == 304) response.body.clear();
                 }));
        http.Post(stationPath + "pin/", unlocked([this](const auto& request) {
                      return setPin(office, bearer(request), deviceHeader(request),
                                    bodyOf(request));
                  }));
        http.Post(stationPath + "goodbye/", locked([this](const auto& request) {
                      goodbye(office, device(request));
                      return Json{{"detail", "This counter is signed off."}};
                  }));
        http.Post(stationPath + "sync/",
                  encoded([this](const httplib::Request& request, httplib::Response& response) {
                      answerWith(response, [&] {
                          // Read before the lock: one large body holds up no other counter.
                          SyncRequest sync = readSyncRequest(request.body);
                          std::lock_guard lock(office.mutex);
                          return handleSync(office, device(request), sync);
                      });
                      // What a gateway that dropped the connection after the work was done answers.
                      if (controls.loseAnswer()) {
                          reply(response, 502, Json{{"detail", "The answer was lost on the way."}});
                      }
                  }));
        // The updater sends the device token alone; a device header, when sent, must match.
        http.Get(stationPath + "appcast/stable.xml",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     std::lock_guard lock(office.mutex);
                     answerWith(response, [&] {
                         // Stays empty when the header is absent, so deviceOf can tell that from a
                         // header sent with no value.
                         std::optional<std::string> header;
                         if (request.has_header("X-Movani-Device")) header = deviceHeader(request);
                         deviceOf(office, bearer(request), header);
                         // Only the 200 matters here: the body null is replaced by the feed below,
                         // while a refusal keeps its JSON.
                         return Json();
                     });
                     if (response.status == 200) {
                         response.set_content(appcastFeed, "application/rss+xml");
                     }
                 });
    }

    // Before routing, and before any body is read: a request answered here leaves its body
    // unread, so its connection ends with the answer.
    bool screen(const httplib::Request& request, httplib::Response& response) {
        // True unless intercept says otherwise, as the first two branches have already answered.
        // The token is tested before the body's headers, so an admin call without it gets 401 even
        // if its body is too large.
        bool answered = true;
        if (options.adminEndpoints && request.path.rfind("/admin/", 0) == 0 &&
            !carriesAdminToken(request, adminToken)) {
            reply(response, 401, Json{{"detail", "The admin token is missing or wrong."}});
        } else if (auto refusal = bodyRefusal(request)) {
            reply(response, refusal->status, refusal->body);
        } else {
            answered = controls.intercept(request, response);
        }
        if (answered) {
            // The unread body may still be arriving. On a kept connection its bytes would be taken
            // for the start of the next request.
            response.set_header("Connection", "close");
            ConnectionServer::closeAfterAnswer();
        }
        return answered;
    }
};

Server::Server(ServerOptions options) {
    if (options.host != "127.0.0.1" && options.host.rfind("10.88.", 0) != 0) {
        throw std::runtime_error("The development back office listens on 127.0.0.1 only.");
    }
    _impl = std::make_unique<Impl>(std::move(options));
    Impl& impl = *_impl;
    impl.http.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // screen has only tested the length a request declares; this bounds what httplib reads.
    impl.http.set_payload_max_length(kMaxBodyBytes);
    impl.http.set_keep_alive_timeout(1);
    impl.http.set_pre_routing_handler(
        [&impl](const httplib::Request& request, httplib::Response& response) {
            return impl.screen(request, response) ? httplib::Server::HandlerResponse::Handled
                                                  : httplib::Server::HandlerResponse::Unhandled;
        });
    impl.routes();
    if (impl.options.adminEndpoints) addAdminRoutes(impl.http, *this);
    // Port 0 asks the system for a free port, so boundPort can differ from options.port. Both ways
    // of failing end in a value of 0 or less: bind_to_any_port returns -1.
    if (impl.options.port == 0) {
        impl.boundPort = impl.http.bind_to_any_port(impl.options.host);
    } else if (impl.http.bind_to_port(impl.options.host.c_str(), impl.options.port)) {
        impl.boundPort = impl.options.port;
    } else {
        impl.boundPort = -1;
    }
    if (impl.boundPort <= 0) {
        throw std::runtime_error("Cannot listen on " + impl.options.host + " port " +
                                 std::to_string(impl.options.port) + ".");
    }
    // Started after the last throw: if the constructor threw with the thread running, ~Server
    // would not run, and destroying a joinable std::thread ends the program. The socket is already
    // bound, so a taken port was reported to the caller above.
    impl.thread = std::thread([&impl] { impl.http.listen_after_bind(); });
    // httplib ignores a stop() that comes before its accept loop runs, so wait for the loop.
    while (!impl.http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Server::~Server() {
    stop();
}

int Server::port() const {
    return _impl->boundPort;
}

std::string Server::baseUrl() const {
    return "http://" + _impl->options.host + ":" + std::to_string(_impl->boundPort);
}

// The joinable test lets ~Server call this again after an explicit stop. controls goes first
// because the thread ends only when httplib's workers have finished, and a request still held
// would keep one busy.
void Server::stop() {
    _impl->controls.stop();
    _impl->http.stop();
    if (_impl->thread.joinable()) _impl->thread.join();
}

std::string Server::authorityKeyId() const {
    return _impl->office.authority.keyId();
}
std::string Server::authorityPublicKey() const {
    return _impl->office.authority.publicKey();
}
std::string Server::caCertPem() const {
    return _impl->office.authority.caCertPem();
}

const std::string& Server::adminToken() const {
    return _impl->adminToken;
}
const std::string& Server::adminTokenPath() const {
    return _impl->adminTokenPath;
}

// Enrols a counter through the same enroll as the HTTP route, with a Manager built here in place
// of a signed-in one. Refusal is not a std::exception, so it is turned into invalid_argument for
// callers in the program.
Json Server::enrollStation(const std::string& tenantId, const std::string& branchId,
                           const std::string& name, const std::string& publicKeyPem) {
    Office& office = _impl->office;
    std::lock_guard lock(office.mutex);
    if (office.businesses().count(tenantId) == 0) {
        throw std::invalid_argument("No business " + tenantId + ".");
    }
    try {
        // A person without a branch list works at every branch.
        return enroll(office, Manager{tenantId, Json::object()},
                      Json{{"branch_id", branchId},
                           {"name", name},
                           {"kind", "windows"},
                           {"public_key_pem", publicKeyPem}});
    } catch (const Refusal& refusal) {
        throw std::invalid_argument("Cannot enrol the counter: " + refusal.body.dump());
    }
}

// Handles a batch as the sync route does, but finds the counter by id, with no token or device
// header. Only a Refusal becomes a Reply; other exceptions reach the caller, where answerWith
// would have made them 400 or 500.
Reply Server::sync(const std::string& stationId, std::string_view body) {
    Office& office = _impl->office;
    try {
        SyncRequest request = readSyncRequest(body);
        std::lock_guard lock(office.mutex);
        std::optional<Station> station = office.store.station(stationId);
        // Besides an unknown id only gone is turned away: a counter marked retire is still served,
        // so it can send the sales it holds before its goodbye.
        if (!station || station->status == "gone") {
            throw detail(401, "This counter is not registered with the back office.");
        }
        return Reply{200, handleSync(office, *station, request)};
    } catch (const Refusal& refusal) {
        return Reply{refusal.status, refusal.body};
    }
}

void Server::retireStation(const std::string& stationId) {
    std::lock_guard lock(_impl->office.mutex);
    _impl->office.store.setStationStatus(stationId, "retire");
}

void Server::wipeStation(const std::string& stationId) {
    std::lock_guard lock(_impl->office.mutex);
    _impl->office.store.setStationStatus(stationId, "wipe");
}

// The count replaces what is left of an earlier call and is not added to it.
void Server::refuseNext(int count, std::string reason) {
    std::lock_guard lock(_impl->office.mutex);
    _impl->office.steering.refuseCount = count;
    _impl->office.steering.refuseReason = std::move(reason);
}

void Server::flagNext(int count, std::vector<std::string> flags) {
    std::lock_guard lock(_impl->office.mutex);
    _impl->office.steering.flagCount = count;
    _impl->office.steering.flagList = std::move(flags);
}

// Sets one price in every business that lists the product. Rows are arrays read by position: a
// product has its id at 0, its price at 6 and its variants at 12; a variant has its id at 0 and
// its price at 4. Without variantId only the product's own price changes and its variants keep
// theirs. When nothing matched, an unknown variant of a known product included, it throws.
void Server::setPrice(const std::string& productId, std::int64_t priceKobo,
                      const std::optional<std::string>& variantId) {
    Office& office = _impl->office;
    std::lock_guard lock(office.mutex);
    bool found = false;
    std::vector<std::string> tenants;
    // The ids are copied first so that businesses() is not being walked while the loop below edits
    // and saves.
    for (const auto& [tenantId, biz] : office.businesses())
        tenants.push_back(tenantId);
    for (const std::string& tenantId : tenants) {
        Json& biz = office.business(tenantId);
        bool changed = false;
        for (Json& product : biz["price_book"]["products"]) {
            if (product.at(0) != productId) continue;
            if (!variantId) {
                product.at(6) = priceKobo;
                changed = true;
            } else if (product.at(12).is_array()) {
                for (Json& variant : product.at(12)) {
                    if (variant.at(0) == *variantId) {
                        variant.at(4) = priceKobo;
                        changed = true;
                    }
                }
            }
        }
        if (changed) {
            office.saveBusiness(biz, true);
            found = true;
        }
    }
    if (!found) throw std::invalid_argument("No product " + productId + " to price.");
}

// Takes effect on the next lease leaseEnvelope makes, then lapses. A roster request answered 304
// makes no lease and leaves the flag waiting.
void Server::expireLease(const std::string& stationId) {
    std::lock_guard lock(_impl->office.mutex);
    _impl->office.steering.pending[stationId].expireLease = true;
}

// Leases already handed out keep their end time, which is inside the signed text.
void Server::setLeaseSeconds(std::int64_t seconds) {
    std::lock_guard lock(_impl->office.mutex);
    _impl->office.steering.leaseSeconds = seconds;
}

void Server::renewToken(const std::string& stationId) {
    std::lock_guard lock(_impl->office.mutex);
    _impl->office.steering.pending[stationId].renewToken = true;
}

void Server::requestPrintTest(const std::string& stationId, const std::string& printerId) {
    std::lock_guard lock(_impl->office.mutex);
    _impl->office.steering.pending[stationId].printTests.push_back(printerId);
}

void Server::failWith(int status, std::string body, std::string contentType) {
    _impl->controls.failWith(status, std::move(body), std::move(contentType));
}

// Status 0 stands for no simulated failure.
void Server::clearFailure() {
    failWith(0);
}

void Server::setHang(bool hang) {
    _impl->controls.setHang(hang);
}

void Server::loseAnswers(int count) {
    _impl->controls.loseAnswers(count);
}

void Server::setBranchesMissing(bool missing) {
    std::lock_guard lock(_impl->office.mutex);
    _impl->office.steering.branchesMissing = missing;
}

Json Server::storedCommand(const std::string& id) const {
    std::lock_guard lock(_impl->office.mutex);
    auto stored = _impl->office.store.record(id);
    if (!stored) return Json();
    return Json{{"id", id},
                {"station_id", stored->stationId},
                {"seq", stored->seq},
                {"kind", stored->kind},
                {"status", stored->status},
                {"result", stored->result}};
}

std::int64_t Server::storedCommandCount() const {
    std::lock_guard lock(_impl->office.mutex);
    return _impl->office.store.recordCount();
}

Json Server::stations() const {
    Office& office = _impl->office;
    std::lock_guard lock(office.mutex);
    Json out = Json::array();
    for (const auto& [tenantId, biz] : office.businesses()) {
        for (const Station& station : office.store.stationsOf(tenantId)) {
            // find is used because indexing would add an empty entry for each station listed. A
            // leaseIssuedAt of 0 means no lease was made yet, and the station is then listed with
            // a null lease_issued_at.
            auto waiting = office.steering.pending.find(station.id);
            bool leased =
                waiting != office.steering.pending.end() && waiting->second.leaseIssuedAt != 0;
            out.push_back(Json{{"id", station.id},
                               {"code", station.code},
                               {"name", station.name},
                               {"branch_id", station.branchId},
                               {"status", station.status},
                               {"device_id", station.deviceId},
                               {"cert_serial", station.certSerial},
                               {"lease_issued_at",
                                leased ? Json(isoUtc(waiting->second.leaseIssuedAt)) : Json()}});
        }
    }
    return out;
}

std::size_t Server::heldRequests() const {
    return _impl->controls.held();
}

} // namespace movani::backoffice
