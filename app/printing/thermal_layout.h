// A PrintDoc as one complete ESC/POS job for a roll printer, drawn block by block in the layout's
// order.
#pragma once

#include "printing/documents.h"
#include "printing/escpos.h"
#include "printing/printer_profile.h"

namespace movani {

// The blocks a test page prints on a roll printer, whatever the receipt layout lists.
[[nodiscard]] const std::vector<std::string>& thermalTestBlocks();

// The whole job: reset, the reprint banner, the blocks, feed, cut when the printer has a cutter,
// and the drawer pulse last when asked for on a printer with a drawer (never for a reprint).
// Text from the document reaches the printer only through `encode` (no control byte passes) or as
// QR data inside its stated length. Never throws.
[[nodiscard]] Bytes thermalBytes(const PrintDoc& doc, const DocumentLayout& layout,
                                 const PrinterProfile& profile, bool openDrawer);

} // namespace movani
