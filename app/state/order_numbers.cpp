/*
 * Prepares a sale's number in two stages: the coroutine refreshes the day's sales and captures
 * plain values, then the two callbacks it returns choose the next sequence and write the finished
 * number into the payload.
 */
#include "state/order_numbers.h"

#include "core/clock.h"
#include "data/keys.h"
#include "domain/numbers.h"

namespace movani {

QCoro::Task<AppendStamp> orderNumberStamp(TodayLog& today, const RosterPack& pack) {
    const std::optional<std::string_view> zone = pack.timezone();
    // Read once, so that the key, the prefix and the number agree on the date even if the refresh
    // below runs past midnight.
    const CivilTime now = businessTime(zone);
    const std::string date = yymmdd(now);
    const std::string branch = pack.branchCode();
    const std::string counter = pack.stationCode();
    co_await today.refresh(businessDayStart(zone));
    const std::optional<std::int64_t> recorded =
        today.highestWithPrefix(branch + "-" + counter + "-" + date);

    // Both run inside the store's step (possibly on its worker): values only.
    auto change = [branch, counter, date, recorded](std::optional<std::string> current) {
        std::optional<std::int64_t> highest = current ? storedSequence(*current) : std::nullopt;
        // The larger one wins: stored 7 and recorded 9 give 9. Without a readable counter the
        // recorded one stands alone; with neither, nextSequence gets none.
        if (recorded && (!highest || *recorded > *highest)) highest = recorded;
        return std::to_string(nextSequence(branch, date, {}, highest, counter));
    };
    auto apply = [branch, counter, now](Json& payload, const std::string& stored) {
        payload["number"] = orderNumber(branch, counter, now, *storedSequence(stored));
    };
    co_return AppendStamp{Keys::orderSeq(date), std::move(change), std::move(apply)};
}

} // namespace movani
