// The day's entries as the sales and figures screens watch them: read again when the station's
// data version changes, and only then (see CounterService::today for what a read costs).
#pragma once

#include <QObject>

#include "state/counter_service.h"
#include "state/holders.h"

namespace movani {

class TodayProvider {
public:
    // Starts its first read at once.
    explicit TodayProvider(CounterService& counter);
    TodayProvider(const TodayProvider&) = delete;
    TodayProvider& operator=(const TodayProvider&) = delete;

    const AsyncValue<TodayEntries>& read() const { return _value.read(); }
    QMetaObject::Connection watch(QObject* context,
                                  std::function<void(const AsyncValue<TodayEntries>&)> onChange) {
        return _value.watch(context, std::move(onChange));
    }

    // Local data changed: read what is new.
    void dataChanged();
    // The context of subscriptions that feed this provider.
    QObject* life() { return &_life; }

private:
    QCoro::Task<> _reload();

    CounterService* _counter;
    Holder<AsyncValue<TodayEntries>> _value{AsyncValue<TodayEntries>::loading()};
    QObject _life;
};

// The today holder of the registry: follows the station's data version.
extern const HolderKey<TodayProvider> todayProvider;

} // namespace movani
