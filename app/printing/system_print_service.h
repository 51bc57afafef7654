// The counter's real printing: raw ESC/POS to roll printers that can take it, a PDF for every
// other printer, and the system print dialog (through the host's print plug-in) when a page
// document has no printer.
#pragma once

#include "core/plugin_channels.h"
#include "printing/print_service.h"
#include "printing/transports.h"

namespace movani {

class SystemPrintService : public PrintService {
public:
    // `printing` is the host's print plug-in channel; `limits` bound each network printer.
    explicit SystemPrintService(MessageChannel printing, RawLimits limits = {})
        : _printing(std::move(printing)), _limits(limits) {}

    QCoro::Task<std::vector<std::string>> printDoc(std::shared_ptr<const RosterPack> pack,
                                                   PrintDoc doc,
                                                   PrintOptions options = {}) override;
    QCoro::Task<std::optional<std::string>> testPage(std::shared_ptr<const RosterPack> pack,
                                                     PrinterProfile profile) override;
    QCoro::Task<std::optional<std::string>>
    openDrawer(std::shared_ptr<const RosterPack> pack) override;

    // One copy on one printer; fails with PrintFailed or another error.
    QCoro::Task<void> _one(PrinterProfile profile, PrintDoc doc, DocumentLayout layout,
                           bool openDrawer);
    // The PDF in the print dialog; the one message when the dialog could not be shown.
    QCoro::Task<std::vector<std::string>> _dialog(PrintDoc doc, DocumentLayout layout,
                                                  std::string paper);

private:
    MessageChannel _printing;
    RawLimits _limits;
};

// The printer role that serves a document kind ("receipt" for a kind it does not know).
[[nodiscard]] std::string_view roleFor(std::string_view kind);
// The pack's printers serving `kind`, in pack order.
[[nodiscard]] std::vector<PrinterProfile> printersFor(const RosterPack& pack,
                                                      std::string_view kind);

// The job name the dialog and direct printing show: the title, a space and the number.
[[nodiscard]] std::string jobName(const PrintDoc& doc);

} // namespace movani
