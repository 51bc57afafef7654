// How the printers screen describes one configured printer.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "printing/printer_profile.h"
#include "ui/screen_text.h"

namespace movani {

// "Receipts", "Kitchen tickets", "Invoices and statements", "Labels"; any other role as it is.
QString roleLabel(const std::string& role);
// "Installed Windows printer", "Network", "USB", "Bluetooth"; any other connection as it is.
QString connectionLabel(const std::string& connection);
// The lines under the printer's name, blank ones left out: role, connection, paper, features,
// and the print-dialog line for a roll that cannot take raw bytes.
std::vector<QString> printerLines(const PrinterProfile& printer);

// After a test page or the drawer: the success text, or the problem as an error.
ScreenMessage testPageMessage(const PrinterProfile& printer,
                              const std::optional<std::string>& problem);
ScreenMessage drawerMessage(const std::optional<std::string>& problem);

} // namespace movani
