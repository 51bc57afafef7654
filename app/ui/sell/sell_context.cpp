/*
 * Gathers the selling screens' shared services from one registry; the result holds references, so
 * it must not outlive them.
 */
#include "ui/sell/sell_context.h"

#include "state/cart_controller.h"
#include "state/counter_service.h"

namespace movani {

SellContext sellContext(HolderRegistry& registry) {
    return {registry, registry.use(stationPortHolder), registry.use(cartHolder),
            registry.use(counterServiceHolder)};
}

} // namespace movani
