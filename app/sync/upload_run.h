// One upload run's batches: unsent entries go to the back office up to 500 at a time, each answer's
// results are written back, and its instructions are handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QCoroTask>

#include "api/station_api.h"
#include "data/local_store.h"

namespace movani {

// Entries one request carries, and requests one run makes at most.
inline constexpr std::int64_t kUploadBatch = 500;
// Bytes of entries one request carries at most: half the back office's body limit (8 MiB), so a
// batch of large sales is cut short rather than refused whole. Every storable entry fits alone.
inline constexpr std::size_t kUploadBatchBytes = 4 * 1024 * 1024;
inline constexpr int kMaxUploadBatches = 50;
inline constexpr std::string_view kAppVersion = "1.0.0";

struct UploadOutcome {
    // Results the back office flagged for review.
    std::int64_t flagged = 0;
    // "retire" or "wipe" when an answer carried one.
    std::optional<std::string> action;
    int batches = 0;
    // The back office held numbers of this counter beyond its log (a log that lost its
    // entries): the highest of them, now the floor of the counter's next number.
    std::optional<std::int64_t> lostNumbersHead;
    // Own entries refused because their number was taken, recorded again under a free one.
    std::int64_t renumbered = 0;
};

// How this counter's entries are vouched for on the way up: its signer (so an entry recorded
// again under a new number is signed again) and its certificate, which goes with its signed
// entries. Other counters' signed entries go with the certificates they were taken with.
struct UploadSigning {
    EntrySigner sign;
    std::string ownCertPem;
};

// Takes a sync answer that carries no retire or wipe (a token, a pack, a lease, test pages).
using TakeInstructions = std::function<QCoro::Task<>(Json answer)>;

// Sends batches until one holds fewer than kUploadBatch entries (and was not cut at
// kUploadBatchBytes) or settles none of them, at most kMaxUploadBatches. Results are taken only for
// entries of the batch they answer, so an answer can never settle an entry that was not sent with
// it. Fails with the client's OfflineError or ApiError, the store's errors, or whatever `take`
// raises; results already written stay. An entry of `ownStation` refused because its number is
// taken raises the counter's next number past the highest the back office holds (by
// kMaxLostNumbers at most) and is recorded again under the next free number.
QCoro::Task<UploadOutcome> uploadPending(LocalStore& store, std::string ownStation, StationApi api,
                                         std::function<std::string()> packEtag,
                                         TakeInstructions take, UploadSigning signing = {});

} // namespace movani
