/*
 * Prints PDFs received as bytes over the printing channel, either through the system dialog or
 * straight to a named printer. Both ways write the bytes to a temporary file, load it, set the
 * paper format on a printer and draw each page as an image. The dialog way waits without blocking
 * and replies with an empty object however the dialog was closed; the direct way answers whether
 * it printed. An unreadable PDF or an unknown method becomes a ChannelError. Each call has its own
 * file, document and printer, so calls share no state here.
 */
#include "print_plugin.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include <QCoroSignal>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

namespace movani {
namespace {

// Pages are rendered as images for the printer: sharp enough for text and QR codes, and bounded
// so a very long roll cannot take all the memory.
constexpr double kDotsPerInch = 300;
// At four bytes a pixel, 60 million pixels take about 240 MB for one page image.
constexpr double kMaxPixels = 60e6;

// Used for whatever the call leaves out, in points of 1/72 inch: 210 by 297 mm (A4) with 20 mm
// margins. An empty height means as long as the document's first page.
struct Format {
    double widthPt = 595.275590551181;
    std::optional<double> heightPt = 841.8897637795275;
    double marginPt = 56.69291338582677;
};

// Gives nothing for a missing key, another type, or a number outside 0 to 100,000, so the caller's
// default applies. The negated comparison also turns away NaN, which `value < 0 || value >
// 100'000` would let through.
std::optional<double> pageNumber(const Json& format, const char* key) {
    if (!format.is_object() || !format.contains(key) || !format[key].is_number()) return {};
    const double value = format[key].get<double>();
    if (!(value >= 0 && value <= 100'000)) return {};
    return value;
}

// A null height and a missing one differ: {"width_pt": 226, "height_pt": null} is a roll 226
// points wide, while {"width_pt": 226} keeps the default height of about 842. An unusable height,
// such as -5, also falls back to the default.
Format formatOf(const Json& arguments) {
    const Json format = arguments.is_object() && arguments.contains("format") ? arguments["format"]
                                                                              : Json::object();
    Format read;
    read.widthPt = pageNumber(format, "width_pt").value_or(read.widthPt);
    read.marginPt = pageNumber(format, "margin_pt").value_or(read.marginPt);
    // A roll (null height) is as long as the document's page.
    read.heightPt =
        format.is_object() && format.contains("height_pt") && format["height_pt"].is_null()
            ? std::nullopt
            : std::optional(pageNumber(format, "height_pt").value_or(*read.heightPt));
    return read;
}

QString textArgument(const Json& arguments, const char* key) {
    if (!arguments.is_object() || !arguments.contains(key) || !arguments[key].is_string())
        return {};
    return QString::fromStdString(arguments[key].get<std::string>());
}

// The PDF from the call's bytes, through a file: QtPdf reads a file completely before answering.
std::unique_ptr<QPdfDocument> openPdf(const QByteArray& bytes, QTemporaryFile& file) {
    // The document opens the file by name, apart from `file`, so the bytes must be flushed first
    // or the end could be missing. A short write counts as a failure too.
    auto document = std::make_unique<QPdfDocument>();
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush() ||
        document->load(file.fileName()) != QPdfDocument::Error::None || document->pageCount() < 1) {
        throw ChannelError("bad_pdf", "The document to print is not a readable PDF.");
    }
    return document;
}

void applyFormat(QPrinter& printer, const Format& format, const QPdfDocument& document,
                 const QString& jobName) {
    // A roll takes the height of the first page, also when later pages differ. The minimum of 1
    // point keeps a zero height from making the page size invalid.
    const double height = format.heightPt.value_or(document.pagePointSize(0).height());
    printer.setDocName(jobName);
    printer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(format.widthPt, std::max(height, 1.0)), QPageSize::Point,
                              QString(), QPageSize::FuzzyMatch),
                    QPageLayout::Portrait,
                    QMarginsF(format.marginPt, format.marginPt, format.marginPt, format.marginPt),
                    QPageLayout::Point));
}

// Each PDF page scaled into the printable area, keeping its proportions.
bool printPages(QPrinter& printer, QPdfDocument& document) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    for (int page = 0; page < document.pageCount(); ++page) {
        // begin() has already opened the first sheet, so a new one is needed only from the second
        // page on.
        if (page > 0 && !printer.newPage()) return false;
        const QSizeF points = document.pagePointSize(page);
        // The sheet is already open here, so a page without a size leaves it blank.
        if (points.isEmpty()) continue;
        double dpi = kDotsPerInch;
        // A4 gives about 8.7 million pixels and stays at 300 dpi. A roll of 226 by 20,000 points
        // would give about 78.5 million; the factor sqrt(60 / 78.5) = 0.87 lowers it to about 262
        // dpi. The root is needed because the resolution counts in both directions.
        const double pixels = points.width() * points.height() * (dpi / 72) * (dpi / 72);
        if (pixels > kMaxPixels) dpi *= std::sqrt(kMaxPixels / pixels);
        const QSize size((points * dpi / 72).toSize());
        const QImage image = document.render(page, size);
        if (image.isNull()) return false;
        // Pages are enlarged as well as shrunk to fit, and sit at the top left of the area.
        const QRectF area = painter.viewport();
        const QSizeF fitted = QSizeF(points).scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(area.topLeft(), fitted), image);
    }
    return painter.end();
}

QCoro::Task<ChannelReply> dialog(ChannelCall call) {
    QTemporaryFile file;
    std::unique_ptr<QPdfDocument> document = openPdf(call.bytes, file);
    QPrinter printer(QPrinter::HighResolution);
    applyFormat(printer, formatOf(call.arguments), *document,
                textArgument(call.arguments, "job_name"));
    // The dialog keeps a pointer to `printer`, so it is declared later and destroyed earlier.
    // `call` is taken by value because it must outlast the wait below.
    auto window = std::make_unique<QPrintDialog>(&printer);
    window->setObjectName("printDialog");
    window->open();
    // Waits without blocking the event loop; the counter keeps selling behind the dialog.
    const int result = co_await qCoro(window.get(), &QDialog::finished);
    if (result == QDialog::Accepted) printPages(printer, *document);
    co_return ChannelReply{Json::object(), {}};
}

// The PDF is opened before the printer is looked up, so a bad document is an error even for an
// unknown printer. An unknown or invalid printer, or a failed page, is no error but gives
// "printed": false.
QCoro::Task<ChannelReply> direct(ChannelCall call) {
    QTemporaryFile file;
    std::unique_ptr<QPdfDocument> document = openPdf(call.bytes, file);
    const QPrinterInfo info = QPrinterInfo::printerInfo(textArgument(call.arguments, "printer"));
    bool printed = false;
    if (!info.isNull()) {
        QPrinter printer(info, QPrinter::HighResolution);
        applyFormat(printer, formatOf(call.arguments), *document,
                    textArgument(call.arguments, "job_name"));
        printed = printer.isValid() && printPages(printer, *document);
    }
    Json answer = Json::object();
    answer["printed"] = printed;
    co_return ChannelReply{std::move(answer), {}};
}

QCoro::Task<ChannelReply> handle(ChannelCall call) {
    if (call.method == PrintingMethods::dialog) co_return co_await dialog(std::move(call));
    if (call.method == PrintingMethods::direct) co_return co_await direct(std::move(call));
    throw ChannelError("unknown_method",
                       "The print plug-in does not know \"" + call.method + "\".");
}

} // namespace

void registerPrintingPlugin(PluginRegistrar& registrar) {
    registrar.registerChannel(Channels::printing,
                              [](ChannelCall call) { return handle(std::move(call)); });
}

} // namespace movani
