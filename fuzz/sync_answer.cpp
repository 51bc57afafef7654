// What the back office, or anything posing as it on the way, answers to an upload, read by the
// upload run over real HTTP on 127.0.0.1. The run ends with an outcome or the client's own
// sentence; no entry is lost; an entry is settled only by a result naming it; this counter's
// next number moves on by a bounded step and never to the last number; other counters' entries
// keep their numbers.
//
// Input: the body of the answer (200, JSON) to the first request; the second gets the same, any
// later one an empty object.
#include "api/api_answer.h"
#include "api/station_api.h"
#include "core/errors.h"
#include "data/command_log.h"
#include "data/memory_store.h"
#include "fuzz_support.h"
#include "support/run_task.h"
#include "support/scripted_http_server.h"
#include "sync/upload_run.h"

using namespace movani;

namespace {

const std::string kOwn = "A";

// Short ids, so an answer can name them.
LogEntry entry(std::string id, std::string station, std::int64_t seq) {
    LogEntry made;
    made.id = std::move(id);
    made.stationId = std::move(station);
    made.seq = seq;
    made.kind = "sale";
    made.occurredAt = "2024-05-01T09:30:00.000Z";
    made.staffId = "u-ada";
    return made;
}

QCoro::Task<> ignoreInstructions(Json) {
    co_return;
}

std::set<std::string> settledIn(const Json& answer) {
    std::set<std::string> named;
    for (const Json& element : lenientArray(answer, "results")) {
        try {
            const ServerResult result = ServerResult::fromJson(element);
            if (result.settled()) named.insert(result.id);
        } catch (const FormatError&) {
        }
    }
    return named;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ensureQt();
    const std::string body(fuzz::textOf(data, size));
    test::ScriptedHttpServer server;
    server.answer({.body = body});
    server.answer({.body = body});
    ApiClient client(server.base());
    client.setToken("token");
    client.setDevice("device");

    MemoryStore store;
    std::vector<LogEntry> held{entry("a1", kOwn, 1), entry("a2", kOwn, 2), entry("a3", kOwn, 3),
                               entry("b1", "B", 1), entry("b2", "B", 2)};
    test::runTask(store.insertMany(held));

    std::optional<UploadOutcome> outcome;
    try {
        TakeInstructions take = ignoreInstructions;
        outcome = test::runTask(uploadPending(
            store, kOwn, StationApi(client), [] { return std::string("etag"); }, take));
    } catch (const UserError&) {
        // The client's sentence: offline, or an answer that is not the server's.
    } catch (const std::exception& error) {
        fuzz::require(false,
                      std::string("the upload failed with an undocumented error: ") + error.what());
    }

    // Read as the client reads it (malformed UTF-8 replaced, not refused).
    std::set<std::string> settled;
    try {
        settled = settledIn(decodeAnswer(200, "application/json", body, false).body);
    } catch (const ApiError&) {
    }
    const std::vector<LogEntry> after = test::runTask(store.entriesAfter(Vector{}, 1000));
    fuzz::require(after.size() == held.size(), "an entry lost or made up by an answer");
    std::int64_t ownHighest = 0;
    for (const LogEntry& now : after) {
        const auto before = std::find_if(held.begin(), held.end(),
                                         [&](const LogEntry& e) { return e.id == now.id; });
        fuzz::require(before != held.end(), "an entry the counter never held");
        fuzz::require(!now.uploaded || settled.contains(now.id),
                      "an entry settled by no result naming it");
        fuzz::require(now.stationId == before->stationId && now.payload == before->payload,
                      "an answer changed what an entry says");
        if (now.stationId != kOwn) {
            fuzz::require(now.seq == before->seq, "another counter's entry renumbered");
        } else {
            ownHighest = std::max(ownHighest, now.seq);
        }
    }
    const Vector heads = test::runTask(store.vector());
    const std::int64_t head = std::max(heads.count(kOwn) ? heads.at(kOwn) : 0, ownHighest);
    // Three requests at most (two answers, then an empty one), each raising the head by a
    // bounded step and renumbering the three entries.
    fuzz::require(head <= 3 + 3 * (kMaxLostNumbers + 3), "the counter's numbers jumped too far");
    fuzz::require(head < kMaxSeq, "the counter's numbers used up by an answer");
    return 0;
}
