/*
 * Each constructor installs the object as the current clock once its time is set; the destructor
 * installs null, so lifetimes must not overlap.
 */
#include "support/fake_clock.h"

#include <stdexcept>
#include <string>

namespace movani::test {

FakeClock::FakeClock(Instant start) : _now(start) {
    Clock::install(this);
}

FakeClock::FakeClock(std::string_view iso) {
    auto parsed = parseIso(iso);
    if (!parsed) throw std::invalid_argument("not a date: " + std::string(iso));
    _now = *parsed;
    Clock::install(this);
}

FakeClock::~FakeClock() {
    Clock::install(nullptr);
}

} // namespace movani::test
