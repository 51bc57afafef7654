// A clock the test sets by hand; installed for the life of the object.
#pragma once

#include <string_view>

#include "core/clock.h"

namespace movani::test {

class FakeClock : public Clock {
public:
    explicit FakeClock(Instant start);
    // An ISO-8601 text with a zone ("2024-05-01T09:30:12.345Z").
    explicit FakeClock(std::string_view iso);
    ~FakeClock() override;

    Instant read() const override { return _now; }
    void set(Instant now) { _now = now; }
    void advance(std::chrono::microseconds by) { _now += by; }

private:
    Instant _now;
};

} // namespace movani::test
