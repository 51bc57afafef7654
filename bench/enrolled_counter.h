// A counter's data folder as it looks after years of trade: enrolled (device key, certificate,
// token), a signed 10,000-product pack stored sealed, and a million log entries. Built directly
// through the counter's own storage classes, so the program finds it as it would its own.
#pragma once

#include <cstdint>
#include <string>

namespace movani::bench {

struct CounterShape {
    std::int64_t entries = 1'000'000;
    int products = 10'000;
    // The newest entries not yet sent to the back office.
    std::int64_t unsent = 200;
};

// Fills `home` (used as $HOME by the program) and returns the database path. Needs a running
// QCoreApplication. Throws std::runtime_error when any step fails.
std::string buildEnrolledCounter(const std::string& home, const CounterShape& shape);

} // namespace movani::bench
