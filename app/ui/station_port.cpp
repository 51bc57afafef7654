#include "ui/station_port.h"

#include "state/station_controller.h"

namespace movani {
namespace {

class ControllerPort : public StationPort {
public:
    explicit ControllerPort(StationController& controller) : _controller(controller) {}
    const StationState& state() const override { return _controller.read(); }
    void watch(QObject* context, std::function<void(const StationState&)> onChange) override {
        _controller.watch(context, std::move(onChange));
    }
    void lock() override { _controller.lock(); }
    void retryStart() override { _controller.retryStart(); }

private:
    StationController& _controller;
};

} // namespace

std::unique_ptr<StationPort> controllerPort(HolderRegistry& registry) {
    return std::make_unique<ControllerPort>(registry.use(stationHolder));
}

} // namespace movani
