/*
 * Turns a printer profile into the lines on its card, and the outcome of a job into a message.
 * Role and connection codes without a wording of their own are shown as they are rather than
 * dropped. For both message functions an absent problem means success, and a present one is shown
 * word for word as an error.
 */
#include "ui/printers/printers_model.h"

#include <QStringList>

#include "printing/transports.h"

namespace movani {

QString roleLabel(const std::string& role) {
    if (role == "receipt") return "Receipts";
    if (role == "kitchen") return "Kitchen tickets";
    if (role == "invoice") return "Invoices and statements";
    if (role == "label") return "Labels";
    return QString::fromStdString(role);
}

QString connectionLabel(const std::string& connection) {
    if (connection == "windows") return "Installed Windows printer";
    if (connection == "network") return "Network";
    if (connection == "usb") return "USB";
    if (connection == "bluetooth") return "Bluetooth";
    return QString::fromStdString(connection);
}

std::vector<QString> printerLines(const PrinterProfile& printer) {
    std::vector<QString> lines;
    lines.push_back(roleLabel(printer.role()));
    QString connection = connectionLabel(printer.connection());
    if (!printer.address().empty()) connection += " " + QString::fromStdString(printer.address());
    lines.push_back(connection);
    const QString paper = QString::fromStdString(printer.paper());
    // The character count is given for thermal printers alone. A paper value of "80mm" with 48
    // characters reads "80mm roll, 48 characters a line", while "a4" on another printer becomes
    // "A4".
    if (printer.isThermal()) {
        lines.push_back(paper + " roll, " + QString::number(printer.charsPerLine()) +
                        " characters a line");
    } else {
        lines.push_back(paper.toUpper());
    }
    QStringList features;
    if (printer.cutter()) features << "cutter";
    if (printer.cashDrawer()) features << "cash drawer";
    if (printer.printQr()) features << "QR";
    if (printer.copies() > 1) features << QString::number(printer.copies()) + " copies";
    // A printer with a cutter, QR and two copies gives "cutter, QR, 2 copies"; a single copy is
    // not mentioned. With no features this adds an empty line, which is removed below.
    lines.push_back(features.join(", "));
    if (printer.isThermal() && !canSendRaw(printer.connection()))
        lines.push_back("This device prints to it through the print dialog.");
    // Filtering once at the end also covers an empty role, or an empty paper value on a printer
    // that is not thermal.
    std::erase_if(lines, [](const QString& line) { return line.isEmpty(); });
    return lines;
}

ScreenMessage testPageMessage(const PrinterProfile& printer,
                              const std::optional<std::string>& problem) {
    if (!problem)
        return {"Test page sent to " + QString::fromStdString(printer.name()) + ".", false};
    return {QString::fromStdString(*problem), true};
}

ScreenMessage drawerMessage(const std::optional<std::string>& problem) {
    if (!problem) return {"Drawer opened.", false};
    return {QString::fromStdString(*problem), true};
}

} // namespace movani
