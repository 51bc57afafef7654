/*
 * Builds the request for each back-office call, sends it through the shared ApiClient and takes
 * from the answer what the caller needs. Tokens and branch choices are read through readAnswer, so
 * a missing required field surfaces as an ApiError, while the other calls hand the JSON on or drop
 * it. Branch choices come from the branch list or, when that answers 404, are gathered from the
 * list of counters. The only state is a pointer to the client, which must outlive every call still
 * running.
 */
#include "api/station_api.h"

#include "core/text.h"

namespace movani {
namespace {

std::string joinTrimmed(const Json& object, const char* first, const char* second) {
    return std::string(trimmed(stringOr(object, first) + " " + stringOr(object, second)));
}

std::vector<BranchChoice> choicesFromBranches(const Json& answer) {
    std::vector<BranchChoice> out;
    for (const Json& branch : arrayOr(answer, "results")) {
        // The id is required, so one branch without it fails the whole list; the label may end up
        // empty.
        out.push_back({requireString(branch, "id"), joinTrimmed(branch, "code", "name")});
    }
    return out;
}

std::string tokenOf(const Json& answer) {
    return requireString(answer, "token");
}

std::vector<BranchChoice> choicesFromStations(const Json& answer) {
    return branchesFromStations(arrayOr(answer, "results"));
}

} // namespace

// Groups counters by branch id with a linear search, which keeps the order first met, and words
// the labels only after the last counter is seen, since a later counter may bring the name an
// earlier one lacked.
std::vector<BranchChoice> branchesFromStations(const Json& stations) {
    struct Branch {
        std::string id;
        std::string name;
        std::vector<std::string> counters;
    };
    // A named constant lets the conditional below yield a reference either way, so the loop walks
    // `stations` in place without copying it.
    static const Json none = Json::array();
    std::vector<Branch> branches;
    for (const Json& counter : stations.is_array() ? stations : none) {
        std::string id = requireString(counter, "branch_id");
        auto it = std::find_if(branches.begin(), branches.end(),
                               [&](const Branch& b) { return b.id == id; });
        // Inserting may move the elements, so `it` is taken anew from insert and is valid for the
        // lines below.
        if (it == branches.end()) it = branches.insert(branches.end(), Branch{id, {}, {}});
        std::string label = joinTrimmed(counter, "branch_code", "branch_name");
        // The last label that is not empty wins; a counter without one does not wipe a name
        // already found.
        if (!label.empty()) it->name = label;
        it->counters.push_back(joinTrimmed(counter, "code", "name"));
    }
    std::vector<BranchChoice> out;
    for (const auto& branch : branches) {
        if (!branch.name.empty()) {
            out.push_back({branch.id, branch.name});
            continue;
        }
        // A branch with no name is told apart by its counters: id "3f2a9c7e-11d0" with counters
        // "C1 Front" and "C2" becomes "Branch 3f2a9c7e (counters: C1 Front, C2)". Only the label
        // is shortened; the choice keeps the full id.
        std::string shortId = branch.id.size() > 8 ? branch.id.substr(0, 8) : branch.id;
        std::string counters;
        for (const auto& c : branch.counters)
            counters += counters.empty() ? c : ", " + c;
        out.push_back({branch.id, "Branch " + shortId + " (counters: " + counters + ")"});
    }
    return out;
}

// The strings are taken by value, as in the other calls here, so that the coroutine owns them
// across its waits. The token is returned and not set on the client; branches and enroll take it
// as an argument, where it replaces the client's own token for that request.
QCoro::Task<std::string> StationApi::managerToken(std::string tenant, std::string deviceKind,
                                                  std::string identifier, std::string password) {
    Json body = Json::object();
    body["identifier"] = identifier;
    body["password"] = password;
    body["tenant"] = tenant;
    body["device_name"] = "Movani Station setup";
    body["device_kind"] = deviceKind;
    SendOptions options;
    options.body = std::move(body);
    QCoro::Task<ApiResponse> pending =
        _client->send("POST", std::string(ApiPaths::managerToken), std::move(options));
    ApiResponse answer = co_await std::move(pending);
    co_return readAnswer(answer, tokenOf);
}

// `_client` is read again after the first wait, so this StationApi must still exist then, not only
// the client.
QCoro::Task<std::vector<BranchChoice>> StationApi::branches(std::string managerToken) {
    SendOptions options;
    options.bearer = managerToken;
    try {
        // `options` is copied, not moved, because the fallback request needs the same bearer.
        QCoro::Task<ApiResponse> pending =
            _client->send("GET", std::string(ApiPaths::branches), options);
        ApiResponse answer = co_await std::move(pending);
        co_return readAnswer(answer, choicesFromBranches);
    } catch (const ApiError& error) {
        if (error.status() != 404) throw; // only a missing branch list falls back
    }
    // This request stands after the try block because C++ does not allow co_await inside a catch
    // handler.
    QCoro::Task<ApiResponse> pending =
        _client->send("GET", std::string(ApiPaths::stations), options);
    ApiResponse answer = co_await std::move(pending);
    co_return readAnswer(answer, choicesFromStations);
}

QCoro::Task<Json> StationApi::enroll(std::string branchId, std::string kind,
                                     std::string managerToken, std::string name,
                                     std::string publicKeyPem) {
    Json body = Json::object();
    body["branch_id"] = branchId;
    body["name"] = name;
    body["kind"] = kind;
    body["public_key_pem"] = publicKeyPem;
    QCoro::Task<Json> pending =
        _client->postJson(std::string(ApiPaths::enroll), std::move(body), managerToken);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> StationApi::roster(std::string packEtag) {
    SendOptions options;
    options.allowNotModified = true;
    // An entity tag travels in double quotes, so `packEtag` is expected without them. With an
    // empty tag no condition is sent, which asks for the pack itself.
    if (!packEtag.empty()) options.headers["If-None-Match"] = "\"" + packEtag + "\"";
    QCoro::Task<ApiResponse> pending =
        _client->send("GET", std::string(ApiPaths::roster), std::move(options));
    ApiResponse response = co_await std::move(pending);
    co_return std::move(response.body);
}

// All four arguments are strings and `otp` comes before `password`, so the compiler will not
// notice a swap.
QCoro::Task<Json> StationApi::setPin(std::string identifier, std::string otp, std::string password,
                                     std::string pin) {
    Json body = Json::object();
    body["identifier"] = identifier;
    body["password"] = password;
    body["otp"] = otp;
    body["pin"] = pin;
    QCoro::Task<Json> pending = _client->postJson(std::string(ApiPaths::pin), std::move(body));
    co_return co_await std::move(pending);
}

QCoro::Task<> StationApi::goodbye() {
    QCoro::Task<Json> pending = _client->postJson(std::string(ApiPaths::goodbye), Json::object());
    co_await std::move(pending);
}

QCoro::Task<Json> StationApi::sync(Json batch) {
    const Json* commands = member(batch, "commands");
    // Worked out before `batch` is moved below, because `commands` points into it.
    const bool sending = commands != nullptr && commands->is_array() && !commands->empty();
    SendOptions options;
    options.body = std::move(batch);
    QCoro::Task<ApiResponse> pending =
        _client->send("POST", std::string(ApiPaths::sync), std::move(options));
    ApiResponse answer = co_await std::move(pending);
    // A Wi-Fi sign-in page answers 200 with HTML; it must never pass for a complete upload.
    const Json* results = member(answer.body, "results");
    // With commands sent, {"results": []} passes, as entries are not matched to commands here;
    // without commands any JSON object will do. The error keeps the answer's own status, so an
    // ApiError from here can carry 200.
    if (!answer.json || (sending && (results == nullptr || !results->is_array()))) {
        throw ApiError(answer.status, kSyncAnswerUnreadable, Json::object(),
                       answer.json ? "no results list" : "not a JSON object");
    }
    co_return std::move(answer.body);
}

std::string StationApi::appcastUrl() const {
    return _client->uri(ApiPaths::appcast).toString().toStdString();
}

} // namespace movani
