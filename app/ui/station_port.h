// The one way screens reach the station: its state, each new state, the lock and a hold on it,
// and a failed start run again. In the program it is the registry's station controller; screen
// tests give a state of their own (test::FakeStation).
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "state/holders.h"
#include "state/station_state.h"

namespace movani {

class StationPort {
public:
    virtual ~StationPort() = default;
    virtual const StationState& state() const = 0;
    // Runs `onChange` with each new state until `context` is destroyed.
    virtual QMetaObject::Connection watch(QObject* context,
                                          std::function<void(const StationState&)> onChange) = 0;
    // Back to the lock screen; nothing unless someone is selling.
    virtual void lock() = 0;
    // Keeps the counter from locking while the value lives (a sale being saved); a station that
    // never locks by itself gives nothing to keep.
    virtual std::shared_ptr<void> holdLock() { return nullptr; }
    // Runs a failed start-up again.
    virtual void retryStart() = 0;

    // Runs `onChange` only when projection(state) changes (by ==).
    template <typename Projection, typename OnChange>
    void select(QObject* context, Projection projection, OnChange onChange) {
        using Selected = std::decay_t<decltype(projection(state()))>;
        auto last = std::make_shared<Selected>(projection(state()));
        watch(context, [last, projection, onChange](const StationState& now) {
            Selected selected = projection(now);
            if (selected == *last) return;
            *last = selected;
            onChange(*last);
        });
    }
};

// The registry's station controller as the screens see it, made on first use.
extern const HolderKey<StationPort> stationPortHolder;

} // namespace movani
