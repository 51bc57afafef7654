// What the selling screens work with: the station's state (watched), the cart, the counter
// service, and the registry for the asker and the chosen category. The program's comes from the
// registry's holders; tests give their own station state and services.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "state/holders.h"
#include "state/station_state.h"

namespace movani {

class CartController;
class CounterService;

class SellStation {
public:
    virtual ~SellStation() = default;
    virtual const StationState& read() const = 0;
    virtual QMetaObject::Connection watch(QObject* context,
                                          std::function<void(const StationState&)> onChange) = 0;
    // Keeps the counter from locking while the value lives (a sale being saved); a station
    // that never locks by itself gives nothing to keep.
    virtual std::shared_ptr<void> holdLock() { return nullptr; }

    // Runs `onChange` only when projection(state) changes (by ==).
    template <typename Projection, typename OnChange>
    void select(QObject* context, Projection projection, OnChange onChange) {
        using Selected = std::decay_t<decltype(projection(read()))>;
        auto last = std::make_shared<Selected>(projection(read()));
        watch(context, [last, projection, onChange](const StationState& state) {
            Selected now = projection(state);
            if (now == *last) return;
            *last = now;
            onChange(*last);
        });
    }
};

struct SellContext {
    HolderRegistry& registry;
    SellStation& station;
    CartController& cart;
    CounterService& counter;
};

// The program's: the station controller, the cart and the counter service of the registry.
SellContext sellContext(HolderRegistry& registry);

} // namespace movani
