/*
 * Draws a document in two passes. addBlock turns each layout block into calls on a Flow, which
 * measures the content and queues it as Items with a known height and a paint function.
 * documentPdf then adds up the heights, fixes the page size and paints the Items from top to
 * bottom, starting a new page where needed. Flow measures against the same QPdfWriter that is
 * painted on later, so the writer's resolution has to be set before the Flow is made, and the page
 * size before the painter begins.
 */
#include "printing/pdf_layout.h"

#include <qrencode.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>

#include "core/errors.h"
#include "core/money.h"
#include "printing/built_in_fonts.h"
#include "printing/escpos.h"
#include "printing/page_format.h"

namespace movani {
namespace {

// Drawing units per point: fine enough that text positions are not rounded visibly.
constexpr int kDpi = 720;
// 720 / 72 gives 10 units to a point. Lengths in the layout code are in units unless their name
// ends in Pt or they are font sizes.
constexpr double kUnit = kDpi / 72.0;

// Text from the pack or a sale is drawn, never obeyed: control characters become spaces, line
// feeds become line breaks.
QString drawable(std::string_view text) {
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : out) {
        if (c == u'\n') {
            c = QChar::LineSeparator;
        } else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            // One character replaces one character, so a tab becomes a single space and "\r\n"
            // becomes a space and a line break. The format category covers invisible marks such as
            // those that reverse the text direction.
            c = u' ';
        }
    }
    return out;
}

QString money(Kobo amount) {
    return QString::fromStdString(formatKobo(amount));
}

// The layout is shared because paint functions are held in std::function, which needs copyable
// captures, and a QTextLayout cannot be copied.
struct Paragraph {
    std::shared_ptr<QTextLayout> layout;
    double height = 0;  // units
    double natural = 0; // widest line, units
};

// One piece of content with its height; drawn at a top-left corner in units.
struct Item {
    // Must be final when the Item is queued: both the length of a roll and the page breaks are
    // worked out from it before anything is painted.
    double height = 0;
    std::function<void(QPainter&, QPointF)> paint;
};

class Flow {
public:
    // widthPt is the width between the margins, not that of the paper, and base is the normal font
    // size in points. The device is not owned and must outlive the Flow.
    Flow(QPaintDevice* device, const PdfFonts& fonts, double widthPt, double base)
        : _device(device), _fonts(fonts), _width(widthPt * kUnit), _base(base) {}

    double base() const { return _base; }
    std::vector<Item>& items() { return _items; }

    QFont font(double scale = 1, bool bold = false) const {
        QFont f(bold ? _fonts.bold : _fonts.regular);
        f.setPointSizeF(_base * scale);
        f.setWeight(bold ? QFont::Bold : QFont::Normal);
        f.setKerning(true);
        return f;
    }

    // Breaks the text into lines no wider than width and stacks them from 0 downwards, adding up
    // the height and keeping the widest line's natural width. Callers use that natural width to
    // see how much room the text really takes, whatever width it was offered.
    Paragraph lay(const QString& text, const QFont& font, double width,
                  Qt::Alignment align = Qt::AlignLeft) const {
        Paragraph p{std::make_shared<QTextLayout>(text, font, _device)};
        QTextOption option(align);
        // Breaks inside a word when the word alone is wider than the line, so a long number or
        // name wraps instead of running out of its column.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        p.layout->setTextOption(option);
        p.layout->beginLayout();
        for (QTextLine line = p.layout->createLine(); line.isValid();
             line = p.layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, p.height));
            p.height += line.height();
            p.natural = std::max(p.natural, line.naturalTextWidth());
        }
        p.layout->endLayout();
        return p;
    }

    void space(double pt) {
        _items.push_back({pt * kUnit, [](QPainter&, QPointF) {}});
    }

    void text(std::string_view text, double scale = 1, bool bold = false,
              Qt::Alignment align = Qt::AlignLeft) {
        Paragraph p = lay(drawable(text), font(scale, bold), _width, align);
        _items.push_back(
            {p.height, [p](QPainter& painter, QPointF at) { p.layout->draw(&painter, at); }});
    }

    // Label at the left (wrapping within its share), value at the right.
    void row(std::string_view label, const QString& value, bool bold = false) {
        const QFont f = font(1, bold);
        const double gap = 6 * kUnit;
        Paragraph v = lay(value, f, _width * 0.6, Qt::AlignRight);
        // The label may use what the value's widest line leaves, less a 6 pt gap, but gets at
        // least 40 %. In a width of 2000 units, a value 400 wide leaves 1540 for the label; one
        // 1190 wide would leave 750, so the label gets the 800 floor, which is where the value's
        // 60 % box begins.
        Paragraph l = lay(drawable(label), f, std::max(_width - v.natural - gap, _width * 0.4));
        const double width = _width;
        _items.push_back(
            {std::max(l.height, v.height), [l, v, width](QPainter& painter, QPointF at) {
                 l.layout->draw(&painter, at);
                 v.layout->draw(&painter, at + QPointF(width - width * 0.6, 0));
             }});
    }
    // For raw text, which passes through drawable here. The QString overload draws its value as
    // given, so callers of that one hand in text that is already cleaned or formatted.
    void row(std::string_view label, std::string_view value, bool bold = false) {
        row(label, drawable(value), bold);
    }

    void divider() {
        const double width = _width;
        // The line sits in the middle of an 8 pt strip, which leaves 4 pt above and below it.
        _items.push_back({8 * kUnit, [width](QPainter& painter, QPointF at) {
                              painter.setPen(QPen(Qt::black, 0.6 * kUnit));
                              painter.drawLine(at + QPointF(0, 4 * kUnit),
                                               at + QPointF(width, 4 * kUnit));
                          }});
    }

    // A header row (bold) and body rows; the first column takes what the others leave, the
    // others are as wide as their widest cell and right-aligned.
    void table(const std::vector<QString>& header, const std::vector<std::vector<QString>>& rows) {
        const double pad = 4 * kUnit;
        const std::size_t n = header.size();
        std::vector<double> widths(n, 0);
        const QFont regular = font(), bold = font(1, true);
        for (std::size_t c = 1; c < n; ++c) {
            widths[c] = lay(header[c], bold, _width).natural;
            for (const auto& r : rows)
                widths[c] = std::max(widths[c], lay(r[c], regular, _width).natural);
            // The cap of one nth of the width leaves the first column at least the same share.
            // With four columns in 3200 units the others take at most 800 each, so the first keeps
            // 800 or more; a cell too wide for its capped column wraps.
            widths[c] = std::min(widths[c] + 2 * pad, _width / static_cast<double>(n));
        }
        double rest = _width;
        for (std::size_t c = 1; c < n; ++c)
            rest -= widths[c];
        widths[0] = rest;
        _tableRow(header, widths, bold, true);
        for (const auto& r : rows)
            _tableRow(r, widths, regular, false);
    }

    void qr(const std::string& text) {
        if (!qrPrintable(text)) {
            // The message takes the code's place in the flow, so the rest of the document is still
            // drawn. The call needs this-> because the parameter text hides the method.
            this->text(kQrUnprintable, 1, false, Qt::AlignHCenter);
            return;
        }
        // Version 0 lets the library pick the smallest code that holds the text, and the final 1
        // keeps upper and lower case apart. The result is null when encoding fails; otherwise
        // QRcode_free releases it on leaving the method, after its modules have been copied into
        // the path.
        std::unique_ptr<QRcode, void (*)(QRcode*)> code(
            QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), QRcode_free);
        if (!code) {
            this->text(kQrUnprintable, 1, false, Qt::AlignHCenter);
            return;
        }
        const int modules = code->width;
        // The printed side stays at 80 pt whatever the module count, so longer text gives smaller
        // cells: 25 modules are 32 units each, 40 modules 20 units.
        const double side = 80 * kUnit, cell = side / modules;
        QPainterPath path;
        for (int y = 0; y < modules; ++y) {
            // Runs of dark modules as one rectangle, so viewers draw no seams between them.
            for (int x = 0; x < modules;) {
                // Only the lowest bit of a module's byte says whether it is dark; the other bits
                // describe its role in the code and must be masked off.
                if (!(code->data[y * modules + x] & 1)) {
                    ++x;
                    continue;
                }
                // end stops at the first light module or the row's edge. Seven dark modules from x
                // = 0 give one rectangle seven cells wide, and the scan goes on at x = 7.
                int end = x;
                while (end < modules && (code->data[y * modules + end] & 1))
                    ++end;
                path.addRect(QRectF(x * cell, y * cell, (end - x) * cell, cell));
                x = end;
            }
        }
        path.setFillRule(Qt::WindingFill);
        const double left = (_width - side) / 2;
        _items.push_back({side + 12 * kUnit, [path, left](QPainter& painter, QPointF at) {
                              // Saving and restoring keeps the moved origin and the switched-off
                              // antialiasing from affecting the Items painted after this one.
                              painter.save();
                              painter.setRenderHint(QPainter::Antialiasing, false);
                              painter.translate(at + QPointF(left, 6 * kUnit));
                              painter.fillPath(path, Qt::black);
                              painter.restore();
                          }});
    }

private:
    void _tableRow(const std::vector<QString>& cells, const std::vector<double>& widths,
                   const QFont& font, bool header) {
        const double pad = 4 * kUnit;
        std::vector<Paragraph> laid;
        double height = 0;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // The lower limit of 1 keeps the line width positive in a column narrower than its own
            // padding.
            laid.push_back(lay(cells[c], font, std::max(widths[c] - 2 * pad, 1.0),
                               c == 0 ? Qt::AlignLeft : Qt::AlignRight));
            height = std::max(height, laid.back().height);
        }
        height += 2 * pad;
        const double width = _width;
        _items.push_back(
            {height, [laid, widths, height, width, header, pad](QPainter& painter, QPointF at) {
                 double x = 0;
                 for (std::size_t c = 0; c < laid.size(); ++c) {
                     laid[c].layout->draw(&painter, at + QPointF(x + pad, pad));
                     x += widths[c];
                 }
                 painter.setPen(QPen(header ? Qt::black : Qt::gray, (header ? 0.8 : 0.4) * kUnit));
                 painter.drawLine(at + QPointF(0, height), at + QPointF(width, height));
             }});
    }

    QPaintDevice* _device;
    PdfFonts _fonts;
    double _width;
    double _base;
    std::vector<Item> _items;
};

// Appends the Items of one named block. A name that matches no branch adds nothing, and many
// blocks add nothing when their data is empty or zero, so a layout can list them for every kind of
// document.
void addBlock(Flow& f, std::string_view name, const PrintDoc& doc, const DocumentLayout& layout,
              bool narrow) {
    if (name == "business") {
        f.text(doc.business, 1.8, true, Qt::AlignHCenter);
        if (!doc.branchLine.empty()) f.text(doc.branchLine, 1, false, Qt::AlignHCenter);
        f.space(8);
    } else if (name == "header") {
        if (!layout.headerText.empty()) f.text(layout.headerText);
    } else if (name == "document_info") {
        f.text(doc.title, 1.4, true);
        f.row("Number", doc.number, true);
        f.row("Date", doc.date);
        f.row("Counter", doc.counterCode);
        if (!doc.servedBy.empty()) f.row("Served by", doc.servedBy);
        f.space(6);
    } else if (name == "customer") {
        if (!doc.customer.empty()) f.row("Customer", doc.customer);
    } else if (name == "item_lines") {
        f.divider();
        // A roll has no room for four columns, so each line becomes one row such as "2 x Bread"
        // with the line total at the right.
        if (narrow) {
            for (const DocLine& line : doc.lines)
                f.row(std::to_string(line.quantity) + " x " + line.name, money(line.totalKobo));
        } else {
            std::vector<std::vector<QString>> rows;
            for (const DocLine& line : doc.lines) {
                QString item = drawable(line.name);
                if (!line.options.empty()) item += QChar::LineSeparator + drawable(line.options);
                rows.push_back({item, QString::number(line.quantity), money(line.unitPriceKobo),
                                money(line.totalKobo)});
            }
            f.table({"Item", "Qty", "Price", "Amount"}, rows);
        }
    } else if (name == "totals") {
        f.divider();
        // The subtotal is shown only when a discount or added VAT separates it from the total.
        // With VAT included in the prices and no discount, only the total is printed.
        const bool vatOnTop = doc.vatKobo > 0 && !doc.vatInclusive;
        if (doc.discountKobo > 0 || vatOnTop) f.row("Subtotal", money(doc.subtotalKobo));
        if (doc.discountKobo > 0) f.row("Discount", "-" + money(doc.discountKobo));
        if (vatOnTop) f.row("VAT", money(doc.vatKobo));
        f.row("Total", money(doc.totalKobo), true);
    } else if (name == "vat") {
        if (doc.vatKobo > 0) f.row(doc.vatInclusive ? "Includes VAT" : "VAT", money(doc.vatKobo));
    } else if (name == "payments") {
        for (const PaymentRow& payment : doc.payments)
            f.row(payment.label, money(payment.amountKobo));
        if (doc.changeKobo > 0) f.row("Change", money(doc.changeKobo));
    } else if (name == "balance") {
        if (doc.balanceKobo > 0) f.row("Balance owed", money(doc.balanceKobo), true);
    } else if (name == "shift_summary") {
        f.divider();
        std::vector<std::vector<QString>> rows;
        for (const ShiftRow& row : doc.shiftRows) {
            rows.push_back({drawable(row.label), money(row.expectedKobo),
                            row.countedKobo ? money(*row.countedKobo) : QString("-")});
        }
        f.table({"Payment type", "Expected", "Counted"}, rows);
    } else if (name == "variance") {
        for (const ShiftRow& row : doc.shiftRows) {
            // A type that was not counted has no variance, and a matching count needs no row.
            // Counted 4800 against an expected 5000 gives a "short" row, 5200 an "over" row.
            if (!row.countedKobo || *row.countedKobo == row.expectedKobo) continue;
            const bool over = *row.countedKobo > row.expectedKobo;
            f.row(row.label + (over ? " over" : " short"),
                  QString::fromStdString(formatDistance(*row.countedKobo, row.expectedKobo)), true);
        }
    } else if (name == "notes") {
        if (!doc.notes.empty()) {
            f.space(8);
            f.text(doc.notes);
        }
    } else if (name == "signature") {
        f.space(30);
        f.text("Signed: ____________________________");
    } else if (name == "qr") {
        if (!doc.qrUrl.empty()) f.qr(doc.qrUrl);
    } else if (name == "footer") {
        if (!layout.footerText.empty()) {
            f.space(6);
            f.text(layout.footerText, 1, false, Qt::AlignHCenter);
        }
    }
}

// drawable goes first because XML does not allow most control characters even when escaped;
// escaping then deals with the markup characters.
QString xml(const std::string& text) {
    return drawable(text).toHtmlEscaped();
}

// Qt's PDF writer has no author field of its own; the document's XMP metadata carries it.
QByteArray metadata(const PrintDoc& doc, const QString& title) {
    // Qt does not merge this with the writer's own title, so the title is written here as well. It
    // arrives already passed through drawable and needs only escaping.
    const QString xmp =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li "
        "xml:lang=\"x-default\">" +
        title.toHtmlEscaped() + "</rdf:li></rdf:Alt></dc:title><dc:creator><rdf:Seq><rdf:li>" +
        xml(doc.business) +
        "</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>"
        "<?xpacket end=\"w\"?>";
    return xmp.toUtf8();
}

} // namespace

const std::vector<std::string>& pageTestBlocks() {
    static const std::vector<std::string> kBlocks{"business", "document_info", "item_lines",
                                                  "totals",   "payments",      "notes"};
    return kBlocks;
}

// Nothing is awaited in here; an error from builtInFonts reaches the caller when it awaits the
// task.
QCoro::Task<PdfFonts> _fonts() {
    const FontFaces& faces = builtInFonts();
    co_return PdfFonts{faces.regular, faces.bold};
}

// The parameters are taken by value so that they live in the coroutine, even if the caller's own
// objects are gone before it finishes.
QCoro::Task<QByteArray> documentPdf(PrintDoc doc, DocumentLayout layout, std::string paper) {
    const PdfFonts fonts = co_await _fonts();
    const PageFormat format = pageFormat(paper);
    // Splits rolls from sheets: the rolls are about 162 and 227 pt wide, A5 about 420 and A4 about
    // 595.
    const bool narrow = format.widthPt < 300;
    const double margin = narrow ? 6 : 40;

    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kDpi);
    const QString title = drawable(doc.title + " " + doc.number);
    writer.setTitle(title);
    writer.setCreator("Movani Station");
    writer.setDocumentXmpMetadata(metadata(doc, title));

    Flow flow(&writer, fonts, format.widthPt - 2 * margin, narrow ? 8 : 10);
    if (doc.reprint) flow.text("REPRINT", 2, true, Qt::AlignHCenter);
    for (const std::string& block : doc.kind == DocKind::test ? pageTestBlocks() : layout.blocks)
        addBlock(flow, block, doc, layout, narrow);

    double content = 0;
    for (const Item& item : flow.items())
        content += item.height;
    // A roll's length is its content plus both margins: 5000 units of content with 6 pt margins
    // make 500 + 12 = 512 pt.
    const double pageHeightPt = format.heightPt.value_or(content / kUnit + 2 * margin);
    // ExactMatch keeps the computed size instead of swapping in a similar standard one. The page
    // margins are zero because the offsets are added by hand when painting.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(format.widthPt, pageHeightPt),
                                               QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));

    QPainter painter;
    if (!painter.begin(&writer)) {
        throw UserError("The document could not be turned into a PDF.", "QPainter::begin failed");
    }
    // On A5, about 595.3 pt high, the 40 pt margins put top at 400 units and bottom at about 5553.
    const double top = margin * kUnit, bottom = (pageHeightPt - margin) * kUnit;
    double y = top;
    for (const Item& item : flow.items()) {
        // A piece that does not fit goes to the next page, unless the page is still empty.
        if (y + item.height > bottom && y > top) {
            writer.newPage();
            y = top;
        }
        item.paint(painter, QPointF(margin * kUnit, y));
        y += item.height;
    }
    // Ending the painter writes the closing part of the PDF into the buffer, so pdf is complete
    // only after this succeeds.
    if (!painter.end()) {
        throw UserError("The document could not be turned into a PDF.", "QPainter::end failed");
    }
    co_return pdf;
}

} // namespace movani
