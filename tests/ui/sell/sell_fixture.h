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
#include "state/today_provider.h"
#include "support/fake_clock.h"
#include "support/fake_station.h"
#include "support/identity_fixture.h"
#include "support/pack_fixture.h"
#include "support/run_task.h"
#include "support/station_desk.h"
#include "ui/screen_services.h"
#include "ui/scripted_asker.h"

namespace movani::test {

struct SellCounter {
    explicit SellCounter(PrintService* printer = nullptr)
        : services(std::nullopt, createPlatformSecretStore(plugins),
                   std::make_unique<MemoryStore>(), std::nullopt, plugins),
          registry(services), asker(scriptAsker(registry)),
          counter(std::make_unique<TestDesk>(services.store(), station.holder), services.store(),
                  printer) {}

    ScreenServices context() { return {registry, station, counter, today, cart}; }

    // Signed in as `staffId` under a pack made from `body`, with or without an open shift.
    void selling(Json body = packBody(), const std::string& staffId = "u-ada", bool shift = true) {
        StationState state = StationState::initial();
        state.phase = Phase::selling;
        state.identity = counterC1();
        state.pack = std::make_shared<RosterPack>(std::move(body));
        state.staff = state.pack->staffById(staffId);
        if (shift) state.shift = ShiftInfo{"sh-1", "2025-03-03T08:00:00Z", 500000, "Adaeze"};
        station.set(std::move(state));
    }
    const PriceBook& book() const { return *station.state().pack->priceBook(); }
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
    CartController cart{[this] { return station.state().pack; }};
    CounterService counter;
    TodayProvider today{counter};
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
