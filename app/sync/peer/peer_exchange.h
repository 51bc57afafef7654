// The rules of one conversation between two counters of a branch: what each side says, which
// entries the other is missing, and which entries are taken. Made afresh for every connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "data/command_log.h"
#include "sync/peer/entry_vouching.h"
#include "sync/peer/hand_over_budget.h"

namespace movani {

// Entries per message; one more is asked for, to know whether more are waiting.
inline constexpr std::int64_t kEntriesPerMessage = 1000;

// Runs of numbers held beyond a counter's head that a hello tells (the optional "held" member,
// which older counters leave out and ignore): the other side then sends what lies between and
// after them, and an exchange gets past a number nobody holds.
inline constexpr std::int64_t kHeldRunsPerCounter = 16;
// How many of a counter's numbers, back from the head both sides share, a digest covers: planted
// entries sit where numbers are being handed out, and an exchange must cost the same on the
// millionth sale as on the first.
inline constexpr std::int64_t kDigestWindow = 2000;

inline constexpr const char* kNotAStationHere = "Not a station of this business.";
inline constexpr const char* kUnexpectedMessage = "Unexpected message.";
inline constexpr const char* kNotOfThisBusiness = "The other counter is not part of this business.";
inline constexpr const char* kTooManyEntries =
    "The other counter sent more than 1,000 entries in one message.";
inline constexpr const char* kHandOverSpent =
    "The other counter handed over more entries than it may in a minute; the rest follow later.";
// Bytes of entries one message carries at most: half the line limit, so a message never grows
// past what the other side reads. Every storable entry fits alone.
inline constexpr std::size_t kPeerMessageBytes = 8 * 1024 * 1024;

class PeerExchange {
public:
    // `trusted`: this counter's own id and the id of every peer in the roster pack.
    PeerExchange(CommandLog log, std::string tenant, std::set<std::string> trusted);

    QCoro::Task<Json> hello() const;
    // The accepting side's answer: its hello with the entries the sender is missing, or an error.
    QCoro::Task<Json> answerHello(Json message);
    // The connecting side takes the answer: (entries stored, the "entries" message to send).
    // Fails with kNotOfThisBusiness unless the answer is a trusted hello.
    QCoro::Task<std::pair<std::int64_t, Json>> takeHello(Json message);
    QCoro::Task<Json> answerEntries(Json message);
    // Stores the good entries of the message; returns how many were new. A message of more than
    // kEntriesPerMessage entries is refused whole (kTooManyEntries), as is one beyond the budget.
    QCoro::Task<std::int64_t> take(Json message);

    // Entries are sent with their signatures and their makers' certificates, and taken only when
    // their signatures hold: a signed entry whose signature does not check out against the
    // certificate the pack pins for its counter is refused, and so is an unsigned one of a
    // counter known to sign (see LocalStore::signerCertificates). Both count as clashes.
    // Without it, entries go and are taken as they are.
    void vouch(EntryVouching vouching);

    // Entries taken from the other side are spent from `from`'s allowance in `budget`, which
    // must outlive the exchange; a message beyond it is refused whole with kHandOverSpent.
    void limit(HandOverBudget& budget, std::string from);

    // Counters whose last kDigestWindow numbers up to the same head hold the same count here and
    // on the other side but not the same entries (the "digest" member of the answer, which older
    // counters leave out and ignore): the two logs disagree about some of their sales.
    const std::set<std::string>& diverged() const { return _diverged; }

    // Whether the message is a hello of this tenant from a trusted counter.
    bool trusted(const Json& message) const;

    // The end of the run of this counter's own entries the other side handed over that goes on
    // from its own head (0 when none): a counter that lost its log learns from this where its
    // own numbering stands. Vectors are claims and never count.
    std::int64_t ownHeadSeen() const { return _ownHeadSeen; }
    // Entries refused because their (counter, number) is held here under another id, this
    // counter's own included.
    std::int64_t clashes() const { return _clashes; }

private:
    QCoro::Task<std::pair<Json, bool>> _missing(Vector theirs, HeldRuns held) const;
    // The certificates of the makers of the signed commands in `entries`, for the message.
    QCoro::Task<Json> _certificatesFor(const Json& entries) const;
    // The entries whose signatures hold, in their order; the others are counted as clashes.
    QCoro::Task<std::vector<LogEntry>> _signedOnly(std::vector<LogEntry> entries,
                                                   const Json& message);
    // This counter's own entries handed back that carry its own signature.
    std::vector<LogEntry> _ownSignedOnly(std::vector<LogEntry> own);
    Vector _readVector(const Json& message);
    QCoro::Task<> _learnOwn(std::vector<LogEntry> own);
    QCoro::Task<Json> _digests(Vector theirs) const;
    QCoro::Task<> _compareDigests(const Json& message);
    QCoro::Task<Json> _digestOf(std::string station, std::int64_t from, std::int64_t upto) const;

    CommandLog _log;
    std::string _tenant;
    std::set<std::string> _trusted;
    std::int64_t _ownHeadSeen = 0;
    std::int64_t _clashes = 0;
    HandOverBudget* _budget = nullptr;
    std::optional<EntryVouching> _vouching;
    std::string _from;

    std::set<std::string> _diverged;
};

// The "vector" member as heads: numbers truncated to whole numbers (4.7 is 4), below 0 read as 0
// and above the last number as the last number; missing is empty. Any member that is not a
// number, or a vector that is not an object, is a FormatError.
Vector readPeerVector(const Json& message);

// The "held" member as runs, for the counters of `trusted` only: each counter's runs must be at
// most kHeldRunsPerCounter pairs [first, last] of whole numbers, ascending, apart, beyond its
// head in `heads` and not past the last number; a counter whose runs break a rule, or a member
// that is not an object, counts as holding none beyond its head.
HeldRuns readHeldRuns(const Json& message, const Vector& heads,
                      const std::set<std::string>& trusted);

} // namespace movani
