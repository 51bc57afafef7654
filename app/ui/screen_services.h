// What the selling and back-office screens (sell, sales, shift, expenses, figures, printers) work
// with. In the program it all comes from the registry; tests hand in their own station, printer
// and updater.
#pragma once

class QString;

namespace movani {

class CartController;
class CounterService;
class HolderRegistry;
class PrintService;
class StationPort;
class TodayProvider;
class Updater;

struct ScreenServices {
    // Holds the asker every question and message goes through.
    HolderRegistry& registry;
    StationPort& station;
    CounterService& counter;
    TodayProvider& today;
    CartController& cart;
    // Either may be none: nothing is printed, no update is looked for.
    PrintService* printer = nullptr;
    Updater* updater = nullptr;
};

// The registry's counter service, today's entries, cart, printer and updater, with `station`.
ScreenServices screenServices(HolderRegistry& registry, StationPort& station);

} // namespace movani
