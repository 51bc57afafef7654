// Gives out this counter's next order number for the branch's current day.
#pragma once

#include <string>

#include <QCoroTask>

#include "data/local_store.h"
#include "data/roster_pack.h"
#include "state/today.h"

namespace movani {

// One more than the larger of the day's stored counter and the highest number this counter has
// recorded today, written back as the day's counter in the same store step: two allocations in
// flight never share a number, a number given out and then not recorded is skipped, and a lost or
// damaged counter is made good by the day's own sales. The own sales come from `today`, which
// reads only what is new, never the whole day.
QCoro::Task<std::string> nextOrderNumber(LocalStore& store, TodayLog& today, const RosterPack& pack,
                                         std::string stationId);

} // namespace movani
