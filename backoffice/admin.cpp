/*
 * Lets scripts drive a running Server over HTTP, and makes, stores and compares the token that
 * goes with those routes. The POST routes go through one wrapper that parses the body, runs a
 * small lambda on the Server and turns the outcome into JSON, so a lambda only has to read its
 * fields and throw when they are wrong. Success answers with the current station list, a Refusal
 * keeps its own status and body, and other standard exceptions become a 400. The handlers hold a
 * reference to the Server, so it must outlive them.
 */
#include "backoffice/admin.h"

#include <openssl/crypto.h>

#include <filesystem>
#include <fstream>

#include "backoffice/authority.h"
#include "backoffice/requests.h"
#include "backoffice/server.h"

namespace movani::backoffice {

std::string adminTokenPath(const std::string& databasePath) {
    // A "file:" name is a URI and not a plain path, so no folder is worked out from it.
    if (databasePath.empty() || databasePath == ":memory:" || databasePath.rfind("file:", 0) == 0) {
        return {};
    }
    // A bare name such as "shop.db" has no parent folder until it is made absolute; run from
    // /srv/app it gives /srv/app/admin-token.
    return (std::filesystem::absolute(databasePath).parent_path() / "admin-token").string();
}

std::string newAdminToken(const std::string& path) {
    std::string token = randomHex(32);
    if (path.empty()) return token;
    namespace fs = std::filesystem;
    // Made empty and owner-only first, so the token is never readable by others.
    std::ofstream(path, std::ios::trunc).close();
    // `replace` drops the permission bits an older file may have had, and the call throws if the
    // file could not be created above.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    // Truncating an existing file keeps its permissions, so the token lands in a file already
    // limited to its owner.
    std::ofstream file(path, std::ios::trunc);
    file << token << "\n";
    // Streams keep errors to themselves until asked; the flush brings out a failed open or a full
    // disk before the caller gets a token that is not in the file.
    if (!file.flush()) throw std::runtime_error("Cannot write the admin token to " + path + ".");
    return token;
}

bool carriesAdminToken(const httplib::Request& request, const std::string& token) {
    std::string given = bearer(request);
    // The length test comes first because CRYPTO_memcmp reads `token.size()` bytes from both
    // sides; its time does not depend on where they differ.
    return given.size() == token.size() &&
           CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

namespace {

int countOf(const Json& body) {
    std::int64_t count = intOr(body, "count", 1);
    if (count < 0 || count > 1'000'000)
        throw std::invalid_argument("The count must be from 0 to 1000000.");
    // The range was checked on the 64-bit value, so this cast cannot lose anything.
    return static_cast<int>(count);
}

} // namespace

void addAdminRoutes(httplib::Server& http, Server& server) {
    auto admin = [&http, &server](const std::string& name, auto work) {
        // `work` is copied into the handler, since the wrapper's own parameter is gone by the time
        // a request arrives.
        http.Post("/admin/" + name,
                  [work, &server](const httplib::Request& request, httplib::Response& response) {
                      try {
                          work(bodyOf(request));
                          reply(response, 200, Json{{"ok", true}, {"stations", server.stations()}});
                      } catch (const Refusal& refusal) {
                          reply(response, refusal.status, refusal.body);
                      } catch (const std::exception& error) {
                          // The range errors thrown for the count and the status end here, with
                          // their text as the detail.
                          reply(response, 400, Json{{"detail", error.what()}});
                      }
                  });
    };
    Server& s = server;
    admin("retire", [&s](const Json& b) { s.retireStation(requireString(b, "station_id")); });
    admin("wipe", [&s](const Json& b) { s.wipeStation(requireString(b, "station_id")); });
    admin("refuse", [&s](const Json& b) {
        s.refuseNext(countOf(b), stringOr(b, "reason", "Refused by the back office."));
    });
    admin("flag", [&s](const Json& b) {
        auto flags = stringsOr(b, "flags");
        // An empty list becomes {"review"}, so flagNext is not handed an empty one.
        s.flagNext(countOf(b), flags.empty() ? std::vector<std::string>{"review"} : flags);
    });
    admin("price", [&s](const Json& b) {
        s.setPrice(requireString(b, "product_id"), requireInt(b, "price_kobo"),
                   optionalString(b, "variant_id"));
    });
    admin("expire-lease", [&s](const Json& b) { s.expireLease(requireString(b, "station_id")); });
    admin("lease-seconds", [&s](const Json& b) { s.setLeaseSeconds(requireInt(b, "seconds")); });
    admin("renew-token", [&s](const Json& b) { s.renewToken(requireString(b, "station_id")); });
    admin("print-test", [&s](const Json& b) {
        s.requestPrintTest(requireString(b, "station_id"), requireString(b, "printer_id"));
    });
    admin("fail", [&s](const Json& b) {
        std::int64_t status = intOr(b, "status", 0);
        if (status != 0 && (status < 100 || status > 599)) {
            throw std::invalid_argument("The status must be 0 (no failure) or from 100 to 599.");
        }
        // 0 is also the fallback, so a body without a status switches the failure off.
        if (status == 0)
            s.clearFailure();
        else
            s.failWith(static_cast<int>(status), stringOr(b, "body"),
                       stringOr(b, "content_type", "application/json"));
    });
    admin("lose-answers", [&s](const Json& b) { s.loseAnswers(countOf(b)); });
    admin("hang", [&s](const Json& b) { s.setHang(isTrue(b, "on")); });
    admin("branches-missing", [&s](const Json& b) { s.setBranchesMissing(isTrue(b, "on")); });
    http.Get("/admin/stations", [&s](const httplib::Request&, httplib::Response& response) {
        reply(response, 200, Json{{"stations", s.stations()}});
    });
}

} // namespace movani::backoffice
