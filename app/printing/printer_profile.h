// One printer as the back office configured it in the roster pack's "printers" list. The counter
// cannot change it; each field is read from the stored object with its default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "data/roster_pack.h"

namespace movani {

class PrinterProfile {
public:
    // `printer` is the stored object; anything else reads as an object with no fields.
    explicit PrinterProfile(Json printer);

    const Json& json() const { return _printer; }

    // Fields missing, null or of another type take their default.
    std::string id() const;            // ""
    std::string name() const;          // "Printer"
    std::string role() const;          // "receipt": "receipt", "kitchen", "invoice" or "label"
    std::string connection() const;    // "windows": "windows", "network", "usb" or "bluetooth"
    std::string address() const;       // ""
    std::string paper() const;         // "80mm": "58mm", "80mm", "a4" or "a5"
    std::int64_t charsPerLine() const; // 48, as stored (callers guard values below 1)
    // Switches count only when exactly true.
    bool cutter() const;
    bool cashDrawer() const;
    bool printQr() const;
    bool printLogo() const;
    // Copies per document, clamped to 1..5.
    std::int64_t copies() const;

    bool isThermal() const;

    bool operator==(const PrinterProfile&) const = default;

private:
    Json _printer;
};

// The pack's printers in pack order; elements that are not objects are skipped (the back office
// never sends them, and a sale must still print on the printers that are well formed).
std::vector<PrinterProfile> printersOf(const RosterPack& pack);

} // namespace movani
