#include "ui/sync_port.h"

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
    return std::make_unique<ControllerSyncPort>(registry.use(syncHolder));
}

} // namespace movani
