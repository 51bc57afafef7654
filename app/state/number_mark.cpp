/*
 * Keeps the highest sequence and order numbers in the protected store and brings a database that
 * has fallen behind back up to them. At start, restore loads the mark and raises the database's
 * counters; afterwards note folds each entry into the wanted mark and starts a write if none is
 * running. The wanted and written marks sit in a shared block that running coroutines hold too, so
 * a keeper destroyed during a write does not take them away. The secret store itself is only
 * pointed to and must outlive those writes.
 */
#include "state/number_mark.h"

#include <algorithm>

#include <QLoggingCategory>

#include "core/errors.h"
#include "core/log.h"
#include "data/command_kind.h"
#include "data/keys.h"
#include "domain/numbers.h"

namespace movani {
namespace {

bool isDay(std::string_view text) {
    return text.size() == 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The date and sequence at the end of a sale number ("…-250303-0007"), whatever comes before.
std::optional<std::pair<std::string, std::int64_t>> dayAndOrder(const std::string& number) {
    // Worked on "A-250303-0007": the last dash is at 8 and the one before the date at 1, giving
    // "250303" and 7. Checking for at least 7 first keeps the subtraction from wrapping below
    // zero.
    const std::size_t last = number.rfind('-');
    if (last == std::string::npos || last < 7 || number[last - 7] != '-') return std::nullopt;
    std::string day = number.substr(last - 6, 6);
    std::string_view digits = std::string_view(number).substr(last + 1);
    std::optional<std::int64_t> order = storedSequence(digits);
    if (!isDay(day) || !order || *order < 1 || digits.front() == '-') return std::nullopt;
    return std::pair{std::move(day), *order};
}

} // namespace

Json NumberMark::toJson() const {
    Json out = Json::object();
    out["station"] = station;
    out["seq"] = seq;
    out["order_day"] = orderDay;
    out["order"] = order;
    return out;
}

std::optional<NumberMark> NumberMark::fromText(const std::string& text) {
    try {
        Json json = parseJson(text);
        const std::string* station = textIf(json, "station");
        const std::string* day = textIf(json, "order_day");
        const Json* seq = member(json, "seq");
        const Json* order = member(json, "order");
        if (!station || !day || !seq || !order || !isInt64(*seq) || !isInt64(*order))
            return std::nullopt;
        NumberMark mark{*station, seq->get<std::int64_t>(), *day, order->get<std::int64_t>()};
        if (mark.seq < 0 || mark.seq > kMaxSeq || mark.order < 0) return std::nullopt;
        // An empty day is valid: it is the mark of a counter that has recorded entries but no
        // numbered sale yet.
        if (!mark.orderDay.empty() && !isDay(mark.orderDay)) return std::nullopt;
        return mark;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

NumberMark NumberMark::with(const LogEntry& entry) const {
    // From sequence 41, day 250303, order 9, a sale 42 numbered …-250304-0001 gives 42, 250304, 1.
    // A sale dated 250302 would move only the sequence, so the mark never steps back to an earlier
    // day.
    NumberMark out = entry.stationId == station ? *this : NumberMark{entry.stationId};
    out.seq = std::max(out.seq, entry.seq);
    if (!isSale(entry.kind)) return out;
    const std::string* number = textIf(entry.payload, "number");
    if (!number) return out;
    if (auto taken = dayAndOrder(*number)) {
        auto& [day, order] = *taken;
        // Dates of this century compare as text; a later day starts its own count.
        if (day > out.orderDay) {
            out.orderDay = day;
            out.order = order;
        } else if (day == out.orderDay) {
            out.order = std::max(out.order, order);
        }
    }
    return out;
}

NumberKeeper::NumberKeeper(DeviceSecretStore& secrets)
    : _shared(std::make_shared<Shared>(Shared{&secrets, std::nullopt, std::nullopt})) {}

QCoro::Task<std::optional<NumberMark>> NumberKeeper::load(std::string station) {
    std::shared_ptr<Shared> shared = _shared;
    std::optional<std::string> text;
    try {
        text = co_await shared->secrets->read(SecretKeys::ownNumbers);
    } catch (const UserError& failure) {
        qCWarning(logState, "The numbers kept in the protected store could not be read: %s",
                  failure.detail().c_str());
        co_return std::nullopt;
    }
    std::optional<NumberMark> mark = text ? NumberMark::fromText(*text) : std::nullopt;
    if (!mark || mark->station != station) co_return std::nullopt;
    // Entries noted for this station while the read was under way are newer than the text read, so
    // they are not overwritten.
    if (!shared->wanted || shared->wanted->station != station) {
        shared->wanted = mark;
        shared->written = mark;
    }
    co_return mark;
}

QCoro::Task<std::optional<std::int64_t>> NumberKeeper::restore(LocalStore& store,
                                                               std::string station) {
    std::optional<std::int64_t> lost;
    try {
        std::optional<NumberMark> mark = co_await load(station);
        if (!mark) co_return lost;
        const std::int64_t before = co_await store.raiseHead(station, mark->seq);
        // With a mark of 120 and a database head of 100, the head is raised to 120 and 120 is
        // returned as lost.
        if (before < mark->seq) lost = mark->seq;
        if (mark->orderDay.empty() || mark->order < 1) co_return lost;
        const std::int64_t order = mark->order;
        auto change = [order](std::optional<std::string> current) {
            // A missing or unreadable counter counts as 0, and a higher one wins: stored 12
            // against a mark of 9 stays 12.
            std::optional<std::int64_t> stored = current ? storedSequence(*current) : std::nullopt;
            return std::to_string(std::max(order, stored.value_or(0)));
        };
        co_await store.update(Keys::orderSeq(mark->orderDay), std::move(change));
    } catch (const std::exception& failure) {
        qCWarning(logState, "The kept numbers could not be taken in: %s", failure.what());
    }
    // If raising the order counter failed, a loss already found is still reported.
    co_return lost;
}

void NumberKeeper::note(const LogEntry& entry) {
    // Without a mark yet, the blank one has no station, so the entry starts a mark of its own.
    NumberMark next = _shared->wanted ? _shared->wanted->with(entry) : NumberMark{}.with(entry);
    if (next == _shared->wanted) return;
    _shared->wanted = std::move(next);
    if (!_shared->writing) _write(_shared);
}

QCoro::Task<> NumberKeeper::_write(std::shared_ptr<Shared> shared) {
    shared->writing = true;
    while (shared->wanted && shared->wanted != shared->written) {
        // A copy, because notes may move the wanted mark during the wait. If 42 and 43 arrive
        // while 41 is being written, the next pass writes 43 alone.
        NumberMark mark = *shared->wanted;
        try {
            co_await shared->secrets->write(SecretKeys::ownNumbers, mark.toJson().dump());
            shared->written = std::move(mark);
        } catch (const UserError& failure) {
            // The database still holds the numbers; the next entry tries again.
            qCWarning(logState, "The numbers could not be kept in the protected store: %s",
                      failure.detail().c_str());
            break;
        }
    }
    // Cleared after a failure too; otherwise no later entry could start a write.
    shared->writing = false;
}

} // namespace movani
