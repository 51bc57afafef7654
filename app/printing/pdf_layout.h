// A PrintDoc as a PDF for page printers, the print dialog and roll printers that cannot take raw
// bytes: the same layout blocks as the thermal form, drawn in Public Sans with the fonts embedded.
// Pages flow; a roll is one page as long as its content.
#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "printing/documents.h"

namespace movani {

// The blocks a test page shows on a page printer, whatever the receipt layout lists.
[[nodiscard]] const std::vector<std::string>& pageTestBlocks();

// The two faces' family names, from the fonts built into the program (built_in_fonts.h). Fails with
// a UserError when the program was built without them.
struct PdfFonts {
    QString regular;
    QString bold;
};
QCoro::Task<PdfFonts> _fonts();

// The saved PDF. Author is the business, title the document's title and number. Fails with a
// UserError when the fonts are missing or the PDF cannot be written.
QCoro::Task<QByteArray> documentPdf(PrintDoc doc, DocumentLayout layout, std::string paper);

} // namespace movani
