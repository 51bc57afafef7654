// What the selling screens work with: the station, the cart, the counter service, and the
// registry for the asker and the chosen category. The program's comes from the registry's
// holders; tests give their own station and services.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "state/holders.h"
#include "ui/station_port.h"

namespace movani {

class CartController;
class CounterService;

struct SellContext {
    HolderRegistry& registry;
    StationPort& station;
    CartController& cart;
    CounterService& counter;
};

// The program's: the station controller, the cart and the counter service of the registry.
SellContext sellContext(HolderRegistry& registry);

} // namespace movani
