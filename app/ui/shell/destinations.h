// The shell's eight destinations, in order; the same for everyone signed in.
#pragma once

#include <array>

#include "state/holders.h"
#include "ui/widgets/icons.h"

namespace movani {

struct Destination {
    const char* label;
    Icon icon;
    // Names the destination's parts: "rail_<name>", "drawer_<name>", "page_<name>".
    const char* name;
};

inline constexpr std::array<Destination, 8> kDestinations{{
    {"Sell", Icon::sell, "sell"},
    {"Sales", Icon::sales, "sales"},
    {"Expenses", Icon::expenses, "expenses"},
    {"Shift", Icon::shift, "shift"},
    {"Today", Icon::today, "today"},
    {"Printers", Icon::printers, "printers"},
    {"Network", Icon::network, "network"},
    {"Settings", Icon::settings, "settings"},
}};

// The selected destination, 0 to 7; starts at "Sell" and outlives the shell, so it is kept across
// a lock and a new sign-in.
extern const HolderKey<Holder<int>> shellIndexHolder;

// The window width from which the rail shows; narrower windows get a top bar and a drawer.
inline constexpr int kRailMinWidth = 760;

} // namespace movani
