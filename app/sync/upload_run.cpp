#include "sync/upload_run.h"

#include <unordered_set>

namespace movani {
namespace {

Json requestFor(const std::vector<LogEntry>& batch, std::string packEtag) {
    Json commands = Json::array();
    for (const LogEntry& entry : batch)
        commands.push_back(entry.toCommand());
    Json body = Json::object();
    body["commands"] = std::move(commands);
    body["pack_etag"] = std::move(packEtag);
    body["app_version"] = std::string(kAppVersion);
    return body;
}

// The answer's results for entries of this batch, in the answer's order.
std::vector<ServerResult> resultsFor(const std::vector<LogEntry>& batch, const Json& answer) {
    std::unordered_set<std::string> sent;
    for (const LogEntry& entry : batch)
        sent.insert(entry.id);
    std::vector<ServerResult> out;
    for (const Json& element : lenientArray(answer, "results")) {
        ServerResult result = ServerResult::fromJson(element);
        if (sent.contains(result.id)) out.push_back(std::move(result));
    }
    return out;
}

bool isFlagged(const ServerResult& result) {
    const Json* flags = member(result.raw, "flags");
    return flags != nullptr && flags->is_array() && !flags->empty();
}

} // namespace

QCoro::Task<UploadOutcome> uploadPending(LocalStore& store, StationApi api,
                                         std::function<std::string()> packEtag,
                                         TakeInstructions take) {
    UploadOutcome outcome;
    while (outcome.batches < kMaxUploadBatches) {
        ++outcome.batches;
        std::vector<LogEntry> batch = co_await store.pendingUpload(kUploadBatch);
        QCoro::Task<Json> sending = api.sync(requestFor(batch, packEtag()));
        Json answer = co_await std::move(sending);

        std::vector<ServerResult> results = resultsFor(batch, answer);
        bool anySettled = false;
        for (const ServerResult& result : results) {
            if (isFlagged(result)) ++outcome.flagged;
            anySettled = anySettled || result.settled();
        }
        co_await store.markResults(std::move(results));

        std::string action = lenientString(answer, "action");
        if (action == "wipe" || action == "retire") {
            outcome.action = action;
        } else {
            QCoro::Task<> taking = take(std::move(answer));
            co_await std::move(taking);
        }
        if (static_cast<std::int64_t>(batch.size()) < kUploadBatch || !anySettled) break;
    }
    co_return outcome;
}

} // namespace movani
