#include "sync/peer/peer_exchange.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

#include "core/errors.h"
#include "core/log.h"
#include "data/local_store.h"

namespace movani {
namespace {

std::int64_t headOf(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) {
        if (value.is_number_unsigned())
            return std::min<std::uint64_t>(value.get<std::uint64_t>(), kMaxSeq);
        return std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, kMaxSeq);
    }
    if (value.is_number_float()) {
        double number = std::trunc(value.get<double>());
        if (!(number > 0)) return 0;
        return number >= static_cast<double>(kMaxSeq) ? kMaxSeq : static_cast<std::int64_t>(number);
    }
    throw FormatError("A vector member must be a number.");
}

// The entries as commands, cut where they would pass kPeerMessageBytes; true when cut. An entry
// no counter would take (larger than kMaxEntryBytes, stored before that bound) is left out.
std::pair<Json, bool> commands(const std::vector<LogEntry>& entries) {
    Json out = Json::array();
    std::size_t bytes = 0;
    for (const auto& entry : entries) {
        // The signature goes as the maker gave it, byte for byte.
        Json command = entry.toSignedCommand();
        const std::size_t size =
            command.dump(-1, ' ', false, Json::error_handler_t::replace).size();
        if (size > kMaxEntryBytes) continue;
        bytes += size + 1;
        if (!out.empty() && bytes > kPeerMessageBytes) return {std::move(out), true};
        out.push_back(std::move(command));
    }
    return {std::move(out), false};
}

} // namespace

Vector readPeerVector(const Json& message) {
    Vector out;
    const Json* vector = member(message, "vector");
    if (vector == nullptr || vector->is_null()) return out;
    if (!vector->is_object()) throw FormatError("The vector must be an object.");
    for (const auto& [station, head] : vector->items())
        out[station] = headOf(head);
    return out;
}

HeldRuns readHeldRuns(const Json& message, const Vector& heads,
                      const std::set<std::string>& trusted) {
    HeldRuns out;
    const Json* held = member(message, "held");
    if (held == nullptr || !held->is_object()) return out;
    for (const auto& [station, value] : held->items()) {
        if (!trusted.contains(station) || !value.is_array() || value.empty() ||
            static_cast<std::int64_t>(value.size()) > kHeldRunsPerCounter) {
            continue;
        }
        auto head = heads.find(station);
        std::int64_t after = head == heads.end() ? 0 : head->second;
        std::vector<SeqRun> runs;
        for (const Json& pair : value) {
            if (!pair.is_array() || pair.size() != 2 || !isInt64(pair[0]) || !isInt64(pair[1]))
                break;
            SeqRun run{pair[0].get<std::int64_t>(), pair[1].get<std::int64_t>()};
            if (run.first <= after || run.last < run.first || run.last > kMaxSeq) break;
            runs.push_back(run);
            after = run.last;
        }
        if (runs.size() == value.size()) out[station] = std::move(runs);
    }
    return out;
}

PeerExchange::PeerExchange(CommandLog log, std::string tenant, std::set<std::string> trusted)
    : _log(std::move(log)), _tenant(std::move(tenant)), _trusted(std::move(trusted)) {}

bool PeerExchange::trusted(const Json& message) const {
    const Json* type = member(message, "t");
    const Json* tenant = member(message, "tenant");
    const Json* station = member(message, "station");
    return type != nullptr && *type == "hello" && tenant != nullptr && tenant->is_string() &&
           tenant->get_ref<const std::string&>() == _tenant && station != nullptr &&
           station->is_string() && _trusted.contains(station->get<std::string>());
}

QCoro::Task<Json> PeerExchange::hello() const {
    Vector vector = co_await _log.vector();
    Json heads = Json::object();
    for (const auto& [station, head] : vector)
        heads[station] = head;
    std::erase_if(vector, [this](const auto& head) { return !_trusted.contains(head.first); });
    HeldRuns runs = co_await _log.heldRuns(std::move(vector), kHeldRunsPerCounter);
    Json message = Json::object();
    message["t"] = "hello";
    message["station"] = _log.station();
    message["tenant"] = _tenant;
    message["vector"] = std::move(heads);
    if (!runs.empty()) {
        Json held = Json::object();
        for (const auto& [station, list] : runs) {
            Json pairs = Json::array();
            for (const SeqRun& run : list)
                pairs.push_back(Json::array({run.first, run.last}));
            held[station] = std::move(pairs);
        }
        message["held"] = std::move(held);
    }
    co_return message;
}

Vector PeerExchange::_readVector(const Json& message) {
    // What the other side says it holds of this counter is only a claim: it never moves this
    // counter's numbering (see _learnOwn).
    return readPeerVector(message);
}

// This counter's own entries handed back by the other side are evidence of numbers it used: the
// run of them that goes on from its own head shows where its numbering stands after its log was
// lost. Each number of the run is an entry actually handed over, so a forged claim cannot jump
// it further than the entries it sends. One at a number held here under another id is a sale
// planted in this counter's name, or a number used twice: a clash.
QCoro::Task<> PeerExchange::_learnOwn(std::vector<LogEntry> own) {
    Vector heads = co_await _log.vector();
    auto found = heads.find(_log.station());
    const std::int64_t top = found == heads.end() ? 0 : found->second;
    std::sort(own.begin(), own.end(),
              [](const LogEntry& a, const LogEntry& b) { return a.seq < b.seq; });
    std::int64_t reached = top;
    std::vector<LogEntry> below;
    for (LogEntry& entry : own) {
        if (entry.seq <= top) {
            below.push_back(std::move(entry));
        } else if (entry.seq == reached + 1) {
            reached = entry.seq;
        } else if (entry.seq > reached) {
            break;
        }
    }
    if (reached > top) _ownHeadSeen = std::max(_ownHeadSeen, reached);
    if (below.empty()) co_return;
    std::vector<std::string> refused = co_await _log.clashes(std::move(below));
    for (const auto& id : refused) {
        ++_clashes;
        qCWarning(logPeer,
                  "Refused entry %s in this counter's name: its number is held here "
                  "under another id.",
                  id.c_str());
    }
}

namespace {

// The run of `runs` holding `entry`'s number, if any.
const SeqRun* runHolding(const HeldRuns& runs, const LogEntry& entry) {
    auto found = runs.find(entry.stationId);
    if (found == runs.end()) return nullptr;
    for (const SeqRun& run : found->second) {
        if (run.first <= entry.seq && entry.seq <= run.last) return &run;
    }
    return nullptr;
}

} // namespace

// The store is read in (counter, number) order from the other side's heads; an entry of a
// counter outside the trusted set sends the read past that counter, and one the other side holds
// (inside a run it told) past the run, so they take no room in the message and the message goes
// on after a gap instead of starting again at it. The entry after the cut says whether more
// are waiting.
QCoro::Task<std::pair<Json, bool>> PeerExchange::_missing(Vector theirs, HeldRuns held) const {
    Vector ours = co_await _log.vector();
    for (const auto& [station, head] : ours) {
        if (!_trusted.contains(station)) theirs[station] = kMaxSeq;
    }
    // Each pass past a counter or a run reads again; bounded, as a run list is.
    constexpr int kMaxPasses = 64;
    const std::int64_t wanted = kEntriesPerMessage + 1;
    std::vector<LogEntry> kept;
    bool more = false;
    for (int pass = 0;; ++pass) {
        if (pass == kMaxPasses) {
            more = true;
            break;
        }
        const std::int64_t asked = wanted - static_cast<std::int64_t>(kept.size());
        std::vector<LogEntry> page = co_await _log.missingFor(theirs, asked);
        bool skipped = false;
        for (LogEntry& entry : page) {
            if (!_trusted.contains(entry.stationId)) {
                theirs[entry.stationId] = kMaxSeq;
                skipped = true;
                break;
            }
            if (const SeqRun* run = runHolding(held, entry)) {
                theirs[entry.stationId] = run->last;
                // The first number of a run still goes, so a number held there under another
                // id is still seen as a clash; the rest of the run is passed over.
                if (entry.seq == run->first) kept.push_back(std::move(entry));
                skipped = true;
                break;
            }
            theirs[entry.stationId] = entry.seq;
            kept.push_back(std::move(entry));
        }
        if (!skipped) break;
    }
    if (static_cast<std::int64_t>(kept.size()) > kEntriesPerMessage) {
        more = true;
        kept.resize(kEntriesPerMessage);
    }
    auto [out, cut] = commands(kept);
    co_return std::pair{std::move(out), more || cut};
}

// {"from", "upto", "count", "sha256"} of the counter's (number, id) pairs held above `from` up to
// `upto`.
QCoro::Task<Json> PeerExchange::_digestOf(std::string station, std::int64_t from,
                                          std::int64_t upto) const {
    std::vector<std::pair<std::int64_t, std::string>> ids =
        co_await _log.idsBetween(station, from, upto);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    for (const auto& [seq, id] : ids) {
        const std::string line = std::to_string(seq) + " " + id + "\n";
        ok = ok && EVP_DigestUpdate(context.get(), line.data(), line.size()) == 1;
    }
    ok = ok && EVP_DigestFinal_ex(context.get(), digest, &length) == 1;
    if (!ok) throw std::runtime_error("SHA-256 failed.");
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 15]);
    }
    Json out = Json::object();
    out["from"] = from;
    out["upto"] = upto;
    out["count"] = static_cast<std::int64_t>(ids.size());
    out["sha256"] = std::move(text);
    co_return out;
}

// For each trusted counter both sides hold up to the same head: only then can the two logs be
// compared, and only then are their vectors alike while their entries may differ.
QCoro::Task<Json> PeerExchange::_digests(Vector theirs) const {
    Vector ours = co_await _log.vector();
    Json out = Json::object();
    for (const auto& [station, head] : ours) {
        auto other = theirs.find(station);
        if (head <= 0 || !_trusted.contains(station) || other == theirs.end() ||
            other->second != head) {
            continue;
        }
        out[station] =
            co_await _digestOf(station, std::max<std::int64_t>(0, head - kDigestWindow), head);
    }
    co_return out;
}

QCoro::Task<> PeerExchange::_compareDigests(const Json& message) {
    const Json* digests = member(message, "digest");
    if (digests == nullptr || !digests->is_object()) co_return;
    Vector ours = co_await _log.vector();
    for (const auto& [station, digest] : digests->items()) {
        auto own = ours.find(station);
        if (!_trusted.contains(station) || own == ours.end() || !digest.is_object()) continue;
        const Json* from = member(digest, "from");
        const Json* upto = member(digest, "upto");
        const Json* count = member(digest, "count");
        const std::string* sha = textIf(digest, "sha256");
        if (!from || !upto || !count || !sha || !isInt64(*from) || !isInt64(*upto) ||
            !isInt64(*count) || upto->get<std::int64_t>() != own->second) {
            continue;
        }
        // Only a window as wide as ours is read, whatever the other side asks.
        const std::int64_t start = from->get<std::int64_t>();
        if (start < 0 || start >= own->second || own->second - start > kDigestWindow) continue;
        Json mine = co_await _digestOf(station, start, own->second);
        if (mine["count"] == *count && mine["sha256"] != *sha) {
            _diverged.insert(station);
            qCWarning(logPeer, "The entries of counter %s up to %lld differ from the other side's.",
                      station.c_str(), static_cast<long long>(own->second));
        }
    }
}

QCoro::Task<Json> PeerExchange::answerHello(Json message) {
    if (!trusted(message)) co_return Json{{"t", "error"}, {"detail", kNotAStationHere}};
    Vector theirs = _readVector(message);
    HeldRuns held = readHeldRuns(message, theirs, _trusted);
    Json digests = co_await _digests(theirs);
    auto [entries, more] = co_await _missing(std::move(theirs), std::move(held));
    Json certificates = co_await _certificatesFor(entries);
    Json answer = co_await hello();
    if (!digests.empty()) answer["digest"] = std::move(digests);
    answer["entries"] = std::move(entries);
    answer["more"] = more;
    if (!certificates.empty()) answer["certificates"] = std::move(certificates);
    co_return answer;
}

QCoro::Task<std::pair<std::int64_t, Json>> PeerExchange::takeHello(Json message) {
    if (!trusted(message)) throw UserError(kNotOfThisBusiness);
    Vector theirs = _readVector(message);
    HeldRuns held = readHeldRuns(message, theirs, _trusted);
    // Before taking its entries: the digests describe the logs as they stood at the answer.
    co_await _compareDigests(message);
    std::int64_t stored = co_await take(std::move(message));
    auto [entries, more] = co_await _missing(std::move(theirs), std::move(held));
    Json certificates = co_await _certificatesFor(entries);
    Json reply = Json::object();
    reply["t"] = "entries";
    reply["entries"] = std::move(entries);
    reply["more"] = more;
    if (!certificates.empty()) reply["certificates"] = std::move(certificates);
    co_return std::pair{stored, std::move(reply)};
}

QCoro::Task<Json> PeerExchange::answerEntries(Json message) {
    const Json* type = member(message, "t");
    if (type == nullptr || *type != "entries")
        co_return Json{{"t", "error"}, {"detail", kUnexpectedMessage}};
    std::int64_t added = co_await take(std::move(message));
    co_return Json{{"t", "done"}, {"added", added}};
}

void PeerExchange::vouch(EntryVouching vouching) {
    _vouching = std::move(vouching);
}

QCoro::Task<Json> PeerExchange::_certificatesFor(const Json& entries) const {
    Json out = Json::object();
    if (!_vouching) co_return out;
    std::set<std::string> makers;
    for (const Json& command : entries) {
        if (command.contains("signature"))
            makers.insert(command.at("station_id").get<std::string>());
    }
    if (makers.empty()) co_return out;
    SignerCertificates known = co_await _log.store().signerCertificates();
    known[_vouching->ownStation] = _vouching->ownCertPem;
    for (const std::string& station : makers) {
        auto found = known.find(station);
        if (found != known.end() && !found->second.empty()) out[station] = found->second;
    }
    co_return out;
}

namespace {

bool verifies(const SignerCertificate& certificate, const LogEntry& entry) {
    try {
        return certificate.verify(entry.signedText(), entry.signature);
    } catch (const std::exception&) {
        // A command with no canonical form was never signed by anyone.
        return false;
    }
}

} // namespace

QCoro::Task<std::vector<LogEntry>> PeerExchange::_signedOnly(std::vector<LogEntry> entries,
                                                             const Json& message) {
    if (!_vouching || entries.empty()) co_return entries;
    const std::map<std::string, std::string> sent = readMessageCertificates(message);
    const SignerCertificates known = co_await _log.store().signerCertificates();
    // Each counter's certificate is judged once per message: the one sent, else the one kept.
    std::map<std::string, std::shared_ptr<const SignerCertificate>> makers;
    auto certificateOf = [&](const std::string& station) {
        auto judged = makers.find(station);
        if (judged != makers.end()) return judged->second;
        std::shared_ptr<const SignerCertificate> certificate;
        if (auto given = sent.find(station); given != sent.end())
            certificate = _vouching->certificateOf(station, given->second);
        if (!certificate) {
            if (auto kept = known.find(station); kept != known.end())
                certificate = _vouching->certificateOf(station, kept->second);
        }
        makers.emplace(station, certificate);
        return certificate;
    };
    // Which certificate checks which entry; none where the entry is judged without a check.
    auto shared = std::make_shared<std::vector<LogEntry>>(std::move(entries));
    auto checks = std::make_shared<std::vector<std::shared_ptr<const SignerCertificate>>>();
    std::vector<const char*> refusals(shared->size(), nullptr);
    for (std::size_t i = 0; i < shared->size(); ++i) {
        const LogEntry& entry = (*shared)[i];
        std::shared_ptr<const SignerCertificate> certificate;
        if (entry.signature.empty()) {
            if (known.contains(entry.stationId))
                refusals[i] = "it is unsigned, but its counter signs its entries";
        } else {
            certificate = certificateOf(entry.stationId);
            if (!certificate) refusals[i] = "no certificate of its counter came with it";
        }
        checks->push_back(std::move(certificate));
    }
    // A full message is a thousand checks: off the event loop.
    auto verifyAll = [shared, checks] {
        std::vector<char> held(shared->size(), 1);
        for (std::size_t i = 0; i < shared->size(); ++i)
            if ((*checks)[i]) held[i] = verifies(*(*checks)[i], (*shared)[i]) ? 1 : 0;
        return held;
    };
    QFuture<std::vector<char>> verifying = QtConcurrent::run(std::move(verifyAll));
    const std::vector<char> held = co_await std::move(verifying);
    std::vector<LogEntry> good;
    SignerCertificates learnt;
    for (std::size_t i = 0; i < shared->size(); ++i) {
        LogEntry& entry = (*shared)[i];
        const char* refusal = refusals[i];
        if (refusal == nullptr && !held[i]) refusal = "its signature is not its counter's";
        if (refusal != nullptr) {
            ++_clashes;
            qCWarning(logPeer, "Refused entry %s of counter %s handed over by %s: %s.",
                      entry.id.c_str(), entry.stationId.c_str(), _from.c_str(), refusal);
            continue;
        }
        const auto& certificate = (*checks)[i];
        if (certificate &&
            (!known.contains(entry.stationId) || known.at(entry.stationId) != certificate->pem())) {
            learnt[entry.stationId] = certificate->pem();
        }
        good.push_back(std::move(entry));
    }
    if (!learnt.empty()) co_await _log.store().keepSignerCertificates(std::move(learnt));
    co_return good;
}

// A counter that signs takes its own entries back as evidence of the numbers it used only with
// its own signature: anyone could send unsigned ones to push its numbering on.
std::vector<LogEntry> PeerExchange::_ownSignedOnly(std::vector<LogEntry> own) {
    if (!_vouching || !_log.signer() || own.empty()) return own;
    std::shared_ptr<const SignerCertificate> mine =
        _vouching->checked->issued(_vouching->ownCertPem, _vouching->authorityPem, Clock::now());
    std::vector<LogEntry> good;
    for (LogEntry& entry : own) {
        if (mine && !entry.signature.empty() && verifies(*mine, entry)) {
            good.push_back(std::move(entry));
            continue;
        }
        ++_clashes;
        qCWarning(logPeer, "Refused entry %s in this counter's name: it is not signed by it.",
                  entry.id.c_str());
    }
    return good;
}

void PeerExchange::limit(HandOverBudget& budget, std::string from) {
    _budget = &budget;
    _from = std::move(from);
}

QCoro::Task<std::int64_t> PeerExchange::take(Json message) {
    const Json& elements = arrayOr(message, "entries");
    // No counter sends more; one that does is not to be believed about any of them.
    if (static_cast<std::int64_t>(elements.size()) > kEntriesPerMessage)
        throw UserError(kTooManyEntries);
    if (_budget && !_budget->spend(_from, static_cast<std::int64_t>(elements.size())))
        throw UserError(kHandOverSpent);
    std::vector<LogEntry> kept;
    std::vector<LogEntry> own;
    for (const auto& element : elements) {
        try {
            LogEntry entry = LogEntry::fromCommand(element);
            // Checked one by one here, so one bad entry does not refuse the whole message.
            checkStorable(entry);
            // A counter never takes its own entries back from anyone else; it only learns from
            // them.
            if (entry.stationId == _log.station()) {
                own.push_back(std::move(entry));
                continue;
            }
            if (!_trusted.contains(entry.stationId)) continue;
            kept.push_back(std::move(entry));
        } catch (const std::exception& failure) {
            // Skipped; the others are still taken.
            qCWarning(logPeer, "An entry handed over by %s was skipped: %s", _from.c_str(),
                      failure.what());
        }
    }
    own = _ownSignedOnly(std::move(own));
    if (!own.empty()) co_await _learnOwn(std::move(own));
    kept = co_await _signedOnly(std::move(kept), message);
    std::int64_t added = co_await _log.merge(kept, _trusted);
    if (added < static_cast<std::int64_t>(kept.size())) {
        // Kept as the store contract says, but never in silence: the owner must learn that two
        // counters disagree about a sale.
        std::vector<std::string> refused = co_await _log.clashes(std::move(kept));
        for (const auto& id : refused) {
            ++_clashes;
            qCWarning(logPeer,
                      "Refused entry %s: its counter and number are held under another id.",
                      id.c_str());
        }
    }
    co_return added;
}

} // namespace movani
