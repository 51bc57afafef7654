/*
 * Reads the Clock as whole epoch seconds and writes such a time as UTC text, whatever time zone
 * the machine is in.
 */
#include "backoffice/times.h"

#include <chrono>

#include "core/clock.h"

namespace movani::backoffice {

std::time_t nowSeconds() {
    return std::chrono::floor<std::chrono::seconds>(Clock::now()).time_since_epoch().count();
}

std::string isoUtc(std::time_t when) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace movani::backoffice
