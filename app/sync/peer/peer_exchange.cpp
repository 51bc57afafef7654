#include "sync/peer/peer_exchange.h"

#include <algorithm>
#include <cmath>

#include <QLoggingCategory>

#include "core/errors.h"
#include "data/local_store.h"

namespace movani {
namespace {

Q_LOGGING_CATEGORY(peerLog, "movani.peer")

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
        Json command = entry.toCommand();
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
    Json message = Json::object();
    message["t"] = "hello";
    message["station"] = _log.station();
    message["tenant"] = _tenant;
    message["vector"] = std::move(heads);
    co_return message;
}

Vector PeerExchange::_readVector(const Json& message) {
    Vector vector = readPeerVector(message);
    auto own = vector.find(_log.station());
    if (own != vector.end()) _ownHeadSeen = std::max(_ownHeadSeen, own->second);
    return vector;
}

// Entries of counters outside the trusted set are kept out before the cut, by asking for them
// as if the other side held them all: a store full of a retired counter's entries never blocks
// the trusted ones behind them. The entry after the cut says whether more are waiting.
QCoro::Task<std::pair<Json, bool>> PeerExchange::_missing(Vector theirs) const {
    Vector ours = co_await _log.vector();
    for (const auto& [station, head] : ours) {
        if (!_trusted.contains(station)) theirs[station] = kMaxSeq;
    }
    std::vector<LogEntry> entries;
    for (;;) {
        entries = co_await _log.missingFor(theirs, kEntriesPerMessage + 1);
        bool clean = true;
        for (const auto& entry : entries) {
            if (_trusted.contains(entry.stationId)) continue;
            theirs[entry.stationId] = kMaxSeq;
            clean = false;
        }
        if (clean) break;
    }
    bool more = static_cast<std::int64_t>(entries.size()) > kEntriesPerMessage;
    if (more) entries.resize(kEntriesPerMessage);
    auto [out, cut] = commands(entries);
    co_return std::pair{std::move(out), more || cut};
}

QCoro::Task<Json> PeerExchange::answerHello(Json message) {
    if (!trusted(message)) co_return Json{{"t", "error"}, {"detail", kNotAStationHere}};
    auto [entries, more] = co_await _missing(_readVector(message));
    Json answer = co_await hello();
    answer["entries"] = std::move(entries);
    answer["more"] = more;
    co_return answer;
}

QCoro::Task<std::pair<std::int64_t, Json>> PeerExchange::takeHello(Json message) {
    if (!trusted(message)) throw UserError(kNotOfThisBusiness);
    Vector theirs = _readVector(message);
    std::int64_t stored = co_await take(std::move(message));
    auto [entries, more] = co_await _missing(std::move(theirs));
    Json reply = Json::object();
    reply["t"] = "entries";
    reply["entries"] = std::move(entries);
    reply["more"] = more;
    co_return std::pair{stored, std::move(reply)};
}

QCoro::Task<Json> PeerExchange::answerEntries(Json message) {
    const Json* type = member(message, "t");
    if (type == nullptr || *type != "entries")
        co_return Json{{"t", "error"}, {"detail", kUnexpectedMessage}};
    std::int64_t added = co_await take(std::move(message));
    co_return Json{{"t", "done"}, {"added", added}};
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
    for (const auto& element : elements) {
        try {
            LogEntry entry = LogEntry::fromCommand(element);
            // Checked one by one here, so one bad entry does not refuse the whole message.
            checkStorable(entry);
            // A counter never takes its own entries back from anyone else.
            if (entry.stationId == _log.station() || !_trusted.contains(entry.stationId)) continue;
            kept.push_back(std::move(entry));
        } catch (const std::exception&) {
            // Skipped; the others are still taken.
        }
    }
    std::int64_t added = co_await _log.merge(kept, _trusted);
    if (added < static_cast<std::int64_t>(kept.size())) {
        // Kept as the store contract says, but never in silence: the owner must learn that two
        // counters disagree about a sale.
        std::vector<std::string> refused = co_await _log.clashes(std::move(kept));
        for (const auto& id : refused) {
            ++_clashes;
            qCWarning(peerLog,
                      "Refused entry %s: its counter and number are held under another id.",
                      id.c_str());
        }
    }
    co_return added;
}

} // namespace movani
