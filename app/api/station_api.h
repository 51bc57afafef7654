// The back-office endpoints a counter uses and their request bodies. Stateless: a thin view on
// the shared client, made afresh for each use.
#pragma once

#include <string>
#include <vector>

#include "api/api_client.h"
#include "api/api_paths.h"

namespace movani {

struct BranchChoice {
    std::string id;
    std::string label;
    bool operator==(const BranchChoice&) const = default;
};

// One choice per branch, in the order first met, from a list of counter objects.
std::vector<BranchChoice> branchesFromStations(const Json& stations);

// Every call fails only with OfflineError or ApiError (api_errors.h); an answer without what the
// call needs is an ApiError too, never a format error.
class StationApi {
public:
    explicit StationApi(ApiClient& client) : _client(&client) {}

    ApiClient& client() const { return *_client; }

    QCoro::Task<std::string> managerToken(std::string tenant, std::string deviceKind,
                                          std::string identifier, std::string password);
    // Falls back to the stations list when the branch list is not there (404).
    QCoro::Task<std::vector<BranchChoice>> branches(std::string managerToken);
    QCoro::Task<Json> enroll(std::string branchId, std::string kind, std::string managerToken,
                             std::string name, std::string publicKeyPem);
    // A 304 for the current tag gives the empty object.
    QCoro::Task<Json> roster(std::string packEtag);
    QCoro::Task<Json> setPin(std::string identifier, std::string otp, std::string password,
                             std::string pin);
    QCoro::Task<> goodbye();
    // An answer that is not a JSON object, or has no "results" list while commands were sent,
    // is an ApiError (kSyncAnswerUnreadable).
    QCoro::Task<Json> sync(Json batch);
    std::string appcastUrl() const;

private:
    ApiClient* _client;
};

inline constexpr const char* kSyncAnswerUnreadable =
    "The answer to the upload was not the server's; the network may want a sign-in page first. "
    "The sales stay on this counter until they reach the server.";

} // namespace movani
