/*
 * Puts amounts, times and lists of texts into the words screens show, and works out which station
 * this is.
 */
#include "ui/screen_text.h"

#include <QStringList>

#include "core/clock.h"

namespace movani {

QString joinedWords(const std::vector<std::string>& texts) {
    QStringList parts;
    for (const std::string& text : texts)
        parts << QString::fromStdString(text);
    return parts.join(' ');
}

QString moneyText(Kobo amount) {
    return QString::fromStdString(formatKobo(amount));
}

QString entryTime(const LogEntry& entry, const StationState& state) {
    // Entries from other counters are outside input: a time that does not read stays blank.
    const std::optional<Instant> at = parseIso(entry.occurredAt);
    if (!at) return {};
    std::optional<std::string_view> zone;
    // Without a pack, or with one that names no zone, `businessTime` is given none and the choice
    // is left to it.
    if (state.pack && state.pack->timezone()) zone = *state.pack->timezone();
    return QString::fromStdString(hhmm(businessTime(zone, *at)));
}

std::string ownStationId(const StationState& state) {
    // The identity comes before the pack. With neither the result is empty, which callers such as
    // `saleCards` must take as unknown, not as a station.
    if (state.identity) return state.identity->stationId();
    if (state.pack) return state.pack->stationId();
    return {};
}

} // namespace movani
