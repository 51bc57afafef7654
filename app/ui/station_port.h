// What the frame needs of the station: its state, each new state, and the lock. In the program it
// is the registry's station controller; frame tests give a state of their own.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "state/station_state.h"

namespace movani {

class HolderRegistry;

class StationPort {
public:
    virtual ~StationPort() = default;
    virtual const StationState& state() const = 0;
    // Runs `onChange` with each new state until `context` is destroyed.
    virtual void watch(QObject* context, std::function<void(const StationState&)> onChange) = 0;
    // Back to the lock screen; nothing unless someone is selling.
    virtual void lock() = 0;
    // Runs a failed start-up again.
    virtual void retryStart() = 0;
};

// The registry's station controller, made on first use.
std::unique_ptr<StationPort> controllerPort(HolderRegistry& registry);

} // namespace movani
