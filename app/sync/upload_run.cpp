#include "sync/upload_run.h"

#include <algorithm>
#include <unordered_map>

#include "api/sync_result_words.h"
#include "data/command_log.h"

namespace movani {
namespace {

// The signed form, and the maker's certificate beside a signature when it is known here.
Json commandFor(const LogEntry& entry, const SignerCertificates& certificates) {
    Json command = entry.toSignedCommand();
    if (entry.signature.empty()) return command;
    auto certificate = certificates.find(entry.stationId);
    if (certificate != certificates.end() && !certificate->second.empty())
        command["certificate"] = certificate->second;
    return command;
}

Json requestFor(Json commands, std::string packEtag) {
    Json body = Json::object();
    body["commands"] = std::move(commands);
    body["pack_etag"] = std::move(packEtag);
    body["app_version"] = std::string(kAppVersion);
    return body;
}

using SentById = std::unordered_map<std::string_view, const LogEntry*>;

// The answer's results for entries of this batch, in the answer's order.
std::vector<ServerResult> resultsFor(const SentById& sent, const Json& answer) {
    std::vector<ServerResult> out;
    for (const Json& element : lenientArray(answer, "results")) {
        ServerResult result = ServerResult::fromJson(element);
        if (sent.contains(result.id)) out.push_back(std::move(result));
    }
    return out;
}

// Whether the back office refused one of the counter's own entries for a number already taken.
bool ownNumberTaken(const ServerResult& result, const LogEntry& sent,
                    const std::string& ownStation) {
    if (sent.stationId != ownStation || result.status != "invalid") return false;
    const std::string* code = textIf(result.raw, SyncResultWords::code);
    return code != nullptr && *code == SyncResultWords::seqTaken;
}

// With such a refusal, the highest number the back office holds of this counter; only a number
// a log could hold counts.
std::optional<std::int64_t> takenHead(const ServerResult& result) {
    const Json* head = member(result.raw, SyncResultWords::head);
    if (!head || !isInt64(*head)) return std::nullopt;
    const std::int64_t seq = head->get<std::int64_t>();
    if (seq < 1 || seq > kMaxSeq) return std::nullopt;
    return seq;
}

// The commands of the longest head of the batch within kUploadBatchBytes (at least its first
// entry, which the store let through as no larger than kMaxEntryBytes), the batch cut to match;
// true when entries were left for later.
std::pair<Json, bool> cutToBytes(std::vector<LogEntry>& batch,
                                 const SignerCertificates& certificates) {
    Json commands = Json::array();
    std::size_t bytes = 0;
    for (std::size_t kept = 0; kept < batch.size(); ++kept) {
        Json command = commandFor(batch[kept], certificates);
        bytes += command.dump().size() + 1;
        if (kept > 0 && bytes > kUploadBatchBytes) {
            batch.resize(kept);
            return {std::move(commands), true};
        }
        commands.push_back(std::move(command));
    }
    return {std::move(commands), false};
}

bool isFlagged(const ServerResult& result) {
    const Json* flags = member(result.raw, "flags");
    return flags != nullptr && flags->is_array() && !flags->empty();
}

} // namespace

QCoro::Task<UploadOutcome> uploadPending(LocalStore& store, std::string ownStation, StationApi api,
                                         std::function<std::string()> packEtag,
                                         TakeInstructions take, UploadSigning signing) {
    UploadOutcome outcome;
    while (outcome.batches < kMaxUploadBatches) {
        ++outcome.batches;
        std::vector<LogEntry> batch = co_await store.pendingUpload(kUploadBatch);
        SignerCertificates certificates = co_await store.signerCertificates();
        certificates[ownStation] = signing.ownCertPem;
        auto [commands, cut] = cutToBytes(batch, certificates);
        QCoro::Task<Json> sending = api.sync(requestFor(std::move(commands), packEtag()));
        Json answer = co_await std::move(sending);

        SentById sent;
        for (const LogEntry& entry : batch)
            sent.emplace(entry.id, &entry);
        std::vector<ServerResult> results = resultsFor(sent, answer);
        bool anySettled = false;
        std::optional<std::int64_t> head;
        std::vector<std::string> taken;
        for (const ServerResult& result : results) {
            if (isFlagged(result)) ++outcome.flagged;
            anySettled = anySettled || result.settled();
            if (!ownNumberTaken(result, *sent.at(result.id), ownStation)) continue;
            taken.push_back(result.id);
            if (auto held = takenHead(result)) head = std::max(head.value_or(0), *held);
        }
        co_await store.markResults(std::move(results));
        const CommandLog own(store, ownStation, signing.sign);
        if (head) {
            // The next sale is numbered after what the back office holds.
            std::optional<std::int64_t> raised = co_await own.catchUp(*head);
            if (raised)
                outcome.lostNumbersHead = std::max(outcome.lostNumbersHead.value_or(0), *raised);
        }
        // Each entry whose number was taken goes again under a free one, in the order it was
        // made.
        bool renumbered = false;
        for (std::string& id : taken) {
            if (!co_await own.renumber(std::move(id))) continue;
            ++outcome.renumbered;
            renumbered = true;
        }

        std::string action = lenientString(answer, "action");
        if (action == "wipe" || action == "retire") {
            outcome.action = action;
        } else {
            QCoro::Task<> taking = take(std::move(answer));
            co_await std::move(taking);
        }
        // Renumbered sales go at once, in the next batch, within the run's limit.
        if (renumbered) continue;
        if ((!cut && static_cast<std::int64_t>(batch.size()) < kUploadBatch) || !anySettled) break;
    }
    co_return outcome;
}

} // namespace movani
