/*
 * Publishes the counter's entries of the day: each change of the station's data version starts a
 * coroutine that awaits the counter service and sets the result, or the failure's text, as the
 * watched value.
 */
#include "state/today_provider.h"

#include <QPointer>

#include "state/station_controller.h"

namespace movani {

const HolderKey<TodayProvider> todayProvider{[](HolderRegistry& registry) {
    StationController& station = registry.use(stationHolder);
    auto provider = std::make_unique<TodayProvider>(registry.use(counterServiceHolder));
    station.select(
        provider->life(), [](const StationState& state) { return state.dataVersion; },
        [raw = provider.get()](std::int64_t) { raw->dataChanged(); });
    return provider;
}};

TodayProvider::TodayProvider(CounterService& counter) : _counter(&counter) {
    dataChanged();
}

void TodayProvider::dataChanged() {
    _reload();
}

QCoro::Task<> TodayProvider::_reload() {
    // The provider can be destroyed while the read is awaited. _life goes with it and clears this
    // pointer, so the check after the await must come before any member is touched.
    QPointer<QObject> alive(&_life);
    AsyncValue<TodayEntries> next;
    try {
        next = AsyncValue<TodayEntries>::of(co_await _counter->today());
    } catch (const std::exception& failure) {
        next = AsyncValue<TodayEntries>::failed(failure.what());
    }
    if (!alive) co_return;
    // Reads finish in the order they started; an unchanged list is not published again.
    if (next == read()) co_return;
    _value.set(std::move(next));
}

} // namespace movani
