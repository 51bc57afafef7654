// Small texts the back-office screens share: money with the naira sign, a stored time as the
// business's hours and minutes, and the station id of this counter.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "core/money.h"
#include "data/log_entry.h"
#include "state/station_state.h"

namespace movani {

// A message for the asker: its text and whether it is an error.
struct ScreenMessage {
    QString text;
    bool error = false;
    bool operator==(const ScreenMessage&) const = default;
};

// Sentences (printing problems and the like) joined by single spaces.
QString joinedWords(const std::vector<std::string>& texts);
// -₦1,234.56 and the like.
QString moneyText(Kobo amount);
// "14:05" in the business's zone; "" for a time that cannot be read.
QString entryTime(const LogEntry& entry, const StationState& state);
// This counter's station id: the identity's, else the pack's, else "".
std::string ownStationId(const StationState& state);

} // namespace movani
