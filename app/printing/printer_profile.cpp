#include "printing/printer_profile.h"

#include <algorithm>

namespace movani {
namespace {

std::string textOr(const Json& object, std::string_view key, std::string fallback) {
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

std::int64_t wholeOr(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json* value = member(object, key);
    return value && isInt64(*value) ? value->get<std::int64_t>() : fallback;
}

} // namespace

PrinterProfile::PrinterProfile(Json printer)
    : _printer(printer.is_object() ? std::move(printer) : Json::object()) {}

std::string PrinterProfile::id() const {
    return textOr(_printer, "id", "");
}
std::string PrinterProfile::name() const {
    return textOr(_printer, "name", "Printer");
}
std::string PrinterProfile::role() const {
    return textOr(_printer, "role", "receipt");
}
std::string PrinterProfile::connection() const {
    return textOr(_printer, "connection", "windows");
}
std::string PrinterProfile::address() const {
    return textOr(_printer, "address", "");
}
std::string PrinterProfile::paper() const {
    return textOr(_printer, "paper", "80mm");
}
std::int64_t PrinterProfile::charsPerLine() const {
    return wholeOr(_printer, "chars_per_line", 48);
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
    return std::clamp<std::int64_t>(wholeOr(_printer, "copies", 1), 1, 5);
}
bool PrinterProfile::isThermal() const {
    const std::string p = paper();
    return p == "58mm" || p == "80mm";
}

std::vector<PrinterProfile> printersOf(const RosterPack& pack) {
    std::vector<PrinterProfile> printers;
    const Json* list = member(pack.body(), "printers");
    if (!list || !list->is_array()) return printers;
    for (const Json& printer : *list) {
        if (printer.is_object()) printers.emplace_back(printer);
    }
    return printers;
}

} // namespace movani
