#include "ui/sync_port.h"

#include <stdexcept>

#include "sync/sync_controller.h"

namespace movani {
namespace {

class ControllerSyncPort : public SyncPort {
public:
    explicit ControllerSyncPort(SyncController& controller) : _controller(controller) {}
    const SyncStatus& status() const override { return _controller.read(); }
    void watch(QObject* context, std::function<void(const SyncStatus&)> onChange) override {
        _controller.watch(context, std::move(onChange));
    }
    // The run reports through the status; nothing waits for it.
    void syncNow() override { _controller.syncNow(); }

private:
    SyncController& _controller;
};

} // namespace

std::unique_ptr<SyncPort> controllerSyncPort(HolderRegistry& registry) {
    // Screens only borrow the loop; starting it is the registry owner's (startBackgroundWork).
    if (!registry.has(syncHolder))
        throw std::logic_error("The upload loop is shown before it was started.");
    return std::make_unique<ControllerSyncPort>(registry.use(syncHolder));
}

} // namespace movani
