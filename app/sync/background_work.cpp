#include "sync/background_work.h"

#include "state/station_controller.h"
#include "sync/sync_controller.h"

namespace movani {

void startBackgroundWork(HolderRegistry& registry) {
    StationController& station = registry.use(stationHolder);
    // A counter being set up has nothing to send; from its first registered phase on it has.
    auto startUploads = [&registry](const StationState& state) {
        if (state.phase != Phase::loading && state.phase != Phase::setup) registry.use(syncHolder);
    };
    startUploads(station.read());
    station.watch(&station, startUploads);
}

} // namespace movani
