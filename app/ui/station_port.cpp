/*
 * Adapts the registry's StationController to StationPort by plain forwarding, so the adapter keeps
 * no state of its own that could differ from the controller's.
 */
#include "ui/station_port.h"

#include "state/station_controller.h"

namespace movani {
namespace {

class ControllerPort : public StationPort {
public:
    explicit ControllerPort(StationController& controller) : _controller(controller) {}
    const StationState& state() const override { return _controller.read(); }
    QMetaObject::Connection watch(QObject* context,
                                  std::function<void(const StationState&)> onChange) override {
        return _controller.watch(context, std::move(onChange));
    }
    void lock() override { _controller.lock(); }
    std::shared_ptr<void> holdLock() override { return _controller.holdLock(); }
    void retryStart() override { _controller.retryStart(); }

private:
    StationController& _controller;
};

} // namespace

const HolderKey<StationPort> stationPortHolder{[](HolderRegistry& registry) {
    // Both come from the same registry. The port keeps a bare reference, so the controller must
    // outlive it.
    return std::make_unique<ControllerPort>(registry.use(stationHolder));
}};

} // namespace movani
