// What the screens need of the upload loop: its status, each new status, and an upload now. In the
// program it is the registry's sync controller; screen tests feed a status of their own.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "sync/sync_status.h"

namespace movani {

class HolderRegistry;

class SyncPort {
public:
    virtual ~SyncPort() = default;
    virtual const SyncStatus& status() const = 0;
    // Runs `onChange` with each new status until `context` is destroyed.
    virtual void watch(QObject* context, std::function<void(const SyncStatus&)> onChange) = 0;
    virtual void syncNow() = 0;
};

// The registry's sync controller, which startBackgroundWork has made.
std::unique_ptr<SyncPort> controllerSyncPort(HolderRegistry& registry);

} // namespace movani
