// A selling counter for screen tests: a station state the test sets, the real cart controller and
// counter service over an in-memory store, commands recorded through the real command log, an
// asker the test answers, and a print service chosen by the test.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include "data/command_log.h"
#include "data/memory_store.h"
#include "state/app_services.h"
#include "state/cart_controller.h"
#include "state/counter_service.h"
#include "state/identity.h"
#include "support/fake_clock.h"
#include "support/pack_fixture.h"
#include "support/run_task.h"
#include "ui/scripted_asker.h"
#include "ui/sell/sell_context.h"

namespace movani::test {

class FakeStation : public SellStation {
public:
    const StationState& read() const override { return _state.read(); }
    QMetaObject::Connection watch(QObject* context,
                                  std::function<void(const StationState&)> onChange) override {
        return _state.watch(context, std::move(onChange));
    }
    void set(StationState state) { _state.set(std::move(state)); }

private:
    Holder<StationState> _state{StationState::initial()};
};

// Records through the real command log and keeps the shift in the fake station's state.
class FakeDesk : public StationDesk {
public:
    FakeDesk(FakeStation& station, LocalStore& store) : _station(station), _store(store) {}
    const StationState& state() const override { return _station.read(); }
    QCoro::Task<LogEntry> record(std::string kind, Json payload,
                                 std::optional<AppendStamp> stamp = std::nullopt) override {
        const StationState& now = _station.read();
        if (!now.identity) throw UserError("This counter is not registered.");
        CommandLog log(_store, now.identity->stationId());
        std::optional<std::string> staffId;
        if (now.staff) staffId = now.staff->userId;
        LogEntry entry = co_await log.record(std::move(kind), std::move(payload), "etag-42",
                                             std::move(staffId), std::move(stamp));
        _station.set(_station.read().copyWith({.dataVersion = _station.read().dataVersion + 1}));
        co_return entry;
    }
    QCoro::Task<> saveShift(std::optional<ShiftInfo> info) override {
        StationChange change;
        if (info)
            change.shift = std::move(info);
        else
            change.clearShift = true;
        _station.set(_station.read().copyWith(std::move(change)));
        co_return;
    }

private:
    FakeStation& _station;
    LocalStore& _store;
};

inline Identity sellingIdentity() {
    Json answer = Json::parse(R"({
      "station": {"id": "st-lek-1", "code": "C1", "name": "Front", "branch_code": "LEK"},
      "device_id": "dev-1", "certificate": {"cert_pem": "", "serial": "01"},
      "authority": {"public_key": "", "key_id": "k-1", "ca_cert_pem": ""}})");
    return Identity::fromEnrollment(answer, "https://bo.example", "mama", "2025-03-01T08:00:00Z");
}

struct SellCounter {
    explicit SellCounter(PrintService* printer = nullptr)
        : services(std::nullopt, createPlatformSecretStore(plugins),
                   std::make_unique<MemoryStore>(), std::nullopt, plugins),
          registry(services), asker(scriptAsker(registry)),
          counter(std::make_unique<FakeDesk>(station, services.store()), services.store(),
                  printer) {}

    SellContext context() { return {registry, station, cart, counter}; }

    // Signed in as `staffId` under a pack made from `body`, with or without an open shift.
    void selling(Json body = packBody(), const std::string& staffId = "u-ada", bool shift = true) {
        StationState state = StationState::initial();
        state.phase = Phase::selling;
        state.identity = sellingIdentity();
        state.pack = std::make_shared<RosterPack>(std::move(body));
        state.staff = state.pack->staffById(staffId);
        if (shift) state.shift = ShiftInfo{"sh-1", "2025-03-03T08:00:00Z", 500000, "Adaeze"};
        station.set(std::move(state));
    }
    const PriceBook& book() const { return *station.read().pack->priceBook(); }
    std::vector<LogEntry> entries() {
        return runTask(services.store().entriesSince("2000-01-01T00:00:00Z"));
    }

    // Monday 3 March 2025, 12:00 in Lagos: lunch, when rice and drinks sell.
    FakeClock clock{"2025-03-03T11:00:00Z"};
    PluginRegistrar plugins;
    AppServices services;
    HolderRegistry registry;
    ScriptedAsker& asker;
    FakeStation station;
    CartController cart{[this] { return station.read().pack; }};
    CounterService counter;
};

// The dialog of that class now open, if any.
template <class Dialog> Dialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Turns the event loop until `done` holds (a watchdog fails the test otherwise).
template <class Done> bool turnUntil(Done done, int limitMs = 5000) {
    return QTest::qWaitFor(done, limitMs);
}

} // namespace movani::test
