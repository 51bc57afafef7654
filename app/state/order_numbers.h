// Gives out this counter's next order number for the branch's current day.
#pragma once

#include <string>

#include <QCoroTask>

#include "data/local_store.h"
#include "data/roster_pack.h"
#include "state/today.h"

namespace movani {

// The stamp that numbers a sale as it is appended: one more than the larger of the day's stored
// counter and the highest sequence among today's sale numbers of the branch with this counter's
// prefix (branch code, counter code and date, whichever counter recorded them), written back as
// the day's counter in the sale's own store step. Two sales in flight never share a number, a sale
// that fails to record takes none, and a lost or damaged counter, a log kept through a reset or a
// second registration under the same counter code never repeat a printed number. The day's sales
// come from `today`, which reads only what is new, never the whole day. The number goes into the
// payload's "number".
QCoro::Task<AppendStamp> orderNumberStamp(TodayLog& today, const RosterPack& pack);

} // namespace movani
