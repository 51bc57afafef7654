#include "ui/sell/sell_context.h"

#include "state/cart_controller.h"
#include "state/counter_service.h"
#include "state/station_controller.h"

namespace movani {

namespace {

class ControllerStation : public SellStation {
public:
    explicit ControllerStation(StationController& controller) : _controller(controller) {}
    const StationState& read() const override { return _controller.read(); }
    QMetaObject::Connection watch(QObject* context,
                                  std::function<void(const StationState&)> onChange) override {
        return _controller.watch(context, std::move(onChange));
    }
    std::shared_ptr<void> holdLock() override { return _controller.holdLock(); }

private:
    StationController& _controller;
};

const HolderKey<ControllerStation> controllerStationHolder{[](HolderRegistry& registry) {
    return std::make_unique<ControllerStation>(registry.use(stationHolder));
}};

} // namespace

SellContext sellContext(HolderRegistry& registry) {
    return {registry, registry.use(controllerStationHolder), registry.use(cartHolder),
            registry.use(counterServiceHolder)};
}

} // namespace movani
