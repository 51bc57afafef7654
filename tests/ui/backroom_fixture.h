// A selling state on counter C1 of the Lekki pack and entry builders for the back-office screens.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/command_log.h"
#include "data/local_store.h"
#include "data/log_entry.h"
#include "data/roster_pack.h"
#include "state/counter_service.h"
#include "state/station_state.h"
#include "support/fake_station.h"
#include "support/identity_fixture.h"
#include "support/pack_fixture.h"
#include "support/station_desk.h"

namespace movani::test {

// Entries under this id count as this counter's own, and entries under another id as some other
// counter's.
constexpr const char* kOwnStation = "st-lek-1";

// The staff member is looked up in the pack just built, so a custom body must still list staffId
// for anyone to be signed in.
inline StationState officeState(Json body = packBody(), std::string staffId = "u-ada") {
    StationState state = StationState::initial();
    state.phase = Phase::selling;
    state.pack = std::make_shared<const RosterPack>(std::move(body));
    state.staff = state.pack->staffById(staffId);
    state.identity = counterC1();
    return state;
}

// A sale (or sale on account) recorded at 13:05 Lagos time, paid as given.
inline LogEntry saleEntry(std::string station, std::string number, Kobo total,
                          std::vector<std::string> methods = {"cash"}, std::string kind = "sale") {
    LogEntry e;
    // Built before station is moved into stationId, because after the move the string could be
    // empty.
    e.id = station + "-" + number;
    e.stationId = std::move(station);
    e.seq = 1;
    e.kind = std::move(kind);
    e.occurredAt = "2024-05-01T12:05:00Z";
    e.payload = Json{{"order_id", "o-" + number}, {"number", number}, {"total_kobo", total}};
    Json payments = Json::array();
    // Each method is given the whole total, so cash and transfer on a 250000 sale add up to 500000
    // in payments.
    for (const std::string& method : methods)
        payments.push_back(Json{{"method", method}, {"amount_kobo", total}});
    e.payload["payments"] = payments;
    e.uploaded = true;
    return e;
}

// Points at its sale through the same order_id and number that saleEntry derives, so N-1 gives
// o-N-1 in both.
inline LogEntry voidEntry(std::string station, std::string number) {
    LogEntry e;
    e.id = station + "-void-" + number;
    e.stationId = std::move(station);
    e.kind = "sale_voided";
    e.occurredAt = "2024-05-01T12:30:00Z";
    e.payload = Json{{"order_id", "o-" + number}, {"number", number}, {"reason", "Wrong item"}};
    return e;
}

// The id holds the description, so two expenses with one description on one station would share an
// id.
inline LogEntry expenseEntry(std::string station, Kobo amount, std::string description,
                             std::string paidFrom) {
    LogEntry e;
    e.id = station + "-exp-" + description;
    e.stationId = std::move(station);
    e.kind = "expense";
    e.occurredAt = "2024-05-01T08:45:00Z";
    e.payload = Json{{"amount_kobo", amount},
                     {"paid_from", paidFrom},
                     {"description", description},
                     {"account_code", ""}};
    return e;
}

} // namespace movani::test
