// Gets a finished document onto paper on every printer of this counter that serves its kind.
// Printer trouble never reaches the caller as an error: it comes back as sentences to show, so a
// sale, a void or a shift close is never undone or blocked by a printer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "data/roster_pack.h"
#include "printing/documents.h"
#include "printing/printer_profile.h"

namespace movani {

struct PrintOptions {
    // Print on this printer alone instead of every printer serving the document's kind.
    std::optional<PrinterProfile> only;
    // Pulse the cash drawer (roll printers with a drawer, first copy only).
    bool openDrawer = false;
};

// The counter's printing as the rest of the program sees it; tests put a recording one in its
// place.
class PrintService {
public:
    virtual ~PrintService() = default;

    // Messages to show, empty when everything printed or nothing had to be printed.
    virtual QCoro::Task<std::vector<std::string>>
    printDoc(std::shared_ptr<const RosterPack> pack, PrintDoc doc, PrintOptions options = {}) = 0;
    // The first message, or none when the test page went out.
    virtual QCoro::Task<std::optional<std::string>> testPage(std::shared_ptr<const RosterPack> pack,
                                                             PrinterProfile profile) = 0;
    // A message, or none when a drawer was opened.
    virtual QCoro::Task<std::optional<std::string>>
    openDrawer(std::shared_ptr<const RosterPack> pack) = 0;
};

} // namespace movani
