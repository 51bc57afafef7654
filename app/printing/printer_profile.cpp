/*
 * Reads a printer's settings out of its stored JSON each time they are asked for, so nothing is
 * parsed or rejected up front. The constructor replaces anything but an object with an empty one,
 * which lets every getter fall back to its default.
 */
#include "printing/printer_profile.h"

#include <algorithm>

namespace movani {

// Fields are read leniently (core/json): a field of the wrong type takes its default.

PrinterProfile::PrinterProfile(Json printer)
    : _printer(printer.is_object() ? std::move(printer) : Json::object()) {}

std::string PrinterProfile::id() const {
    return lenientString(_printer, "id", "");
}
std::string PrinterProfile::name() const {
    return lenientString(_printer, "name", "Printer");
}
std::string PrinterProfile::role() const {
    return lenientString(_printer, "role", "receipt");
}
std::string PrinterProfile::connection() const {
    return lenientString(_printer, "connection", "windows");
}
std::string PrinterProfile::address() const {
    return lenientString(_printer, "address", "");
}
std::string PrinterProfile::paper() const {
    return lenientString(_printer, "paper", "80mm");
}
std::int64_t PrinterProfile::charsPerLine() const {
    return lenientInt(_printer, "chars_per_line", 48);
}
bool PrinterProfile::cutter() const {
    return isTrue(_printer, "cutter");
}
bool PrinterProfile::cashDrawer() const {
    return isTrue(_printer, "cash_drawer");
}
bool PrinterProfile::printQr() const {
    return isTrue(_printer, "print_qr");
}
bool PrinterProfile::printLogo() const {
    return isTrue(_printer, "print_logo");
}
std::int64_t PrinterProfile::copies() const {
    // A stored 0 or negative number still prints one copy, and 9 prints five.
    return std::clamp<std::int64_t>(lenientInt(_printer, "copies", 1), 1, 5);
}
// Decided by the paper alone, not by role or connection. A printer with no paper stored counts as
// thermal, because paper() then gives "80mm".
bool PrinterProfile::isThermal() const {
    const std::string p = paper();
    return p == "58mm" || p == "80mm";
}

std::vector<PrinterProfile> printersOf(const RosterPack& pack) {
    std::vector<PrinterProfile> printers;
    for (const Json& printer : lenientArray(pack.body(), "printers")) {
        if (printer.is_object()) printers.emplace_back(printer);
    }
    return printers;
}

} // namespace movani
