/*
 * Gathers what the screens need into one struct, taking the holders' objects from the registry and
 * the printer and updater from its app services.
 */
#include "ui/screen_services.h"

#include "state/app_services.h"
#include "state/cart_controller.h"
#include "state/counter_service.h"
#include "state/today_provider.h"

namespace movani {

ScreenServices screenServices(HolderRegistry& registry, StationPort& station) {
    AppServices& services = registry.services();
    // The values are matched to the struct's members by position, so their order here must follow
    // the declaration.
    return ScreenServices{registry,
                          station,
                          registry.use(counterServiceHolder),
                          registry.use(todayProvider),
                          registry.use(cartHolder),
                          services.printer(),
                          &services.updater()};
}

} // namespace movani
