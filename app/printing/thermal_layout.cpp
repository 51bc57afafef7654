/*
 * Turns a print document into one ESC/POS byte string for a roll printer. thermalBytes settles the
 * width, then walks the layout's block names in order (a fixed list for a test page) and has a
 * Renderer append each block to the one EscPos job it holds. Commands land in call order, so the
 * reset has to come first and the cut and drawer pulse last. Amounts arrive ready in kobo and are
 * only formatted here; totals are not recalculated.
 */
#include "printing/thermal_layout.h"

#include <algorithm>

#include "core/money.h"

namespace movani {
namespace {

// Option lines sit under their item, indented by this much; they wrap inside what is left.
constexpr std::string_view kIndent = "   ";

// Amounts on roll paper: kobo shown, no naira sign (the printer has none).
std::string _k(Kobo amount) {
    return formatKobo(amount, true, false);
}

std::string upper(std::string text) {
    // Only a to z change. The bytes of a multi-byte UTF-8 character are 0x80 or higher and pass
    // untouched, so the text stays valid.
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string vatRate(std::int64_t bp) {
    // The rate is in hundredths of a percent: 750 becomes 7 with a rest of 50, printed as 7.50%,
    // while 1500 has no rest and prints as 15%.
    std::string rate = std::to_string(bp / 100);
    if (const std::int64_t rest = bp % 100; rest != 0) rate += "." + two(rest);
    return rate + "%";
}

// Keeps references to the document, layout and profile, so they must outlive it; thermalBytes uses
// it within a single call.
class Renderer {
public:
    Renderer(const PrintDoc& doc, const DocumentLayout& layout, const PrinterProfile& profile,
             int width)
        : _doc(doc), _layout(layout), _profile(profile), _w(width), _p(width) {}

    EscPos& job() { return _p; }

    void block(std::string_view name) {
        if (name == "logo") {
            // This block prints the business name as text, and leaves that to the "business" block
            // when the layout has both.
            if (_profile.printLogo() && !_layout.has("business")) {
                _p.line(_doc.business, Align::center, true, 2);
            }
        } else if (name == "business") {
            _p.line(_doc.business, Align::center, true, _w < 48 ? 1 : 2);
            if (!_doc.branchLine.empty()) _p.wrapped(_doc.branchLine, Align::center);
        } else if (name == "header") {
            if (!_layout.headerText.empty()) _p.wrapped(_layout.headerText, Align::center);
        } else if (name == "document_info") {
            _p.rule();
            _p.line(upper(_doc.title), Align::center, true);
            _p.row("No.", _doc.number, true);
            _p.row("Date", _doc.date);
            _p.row("Counter", _doc.counterCode);
            if (!_doc.servedBy.empty()) _p.row("Served by", _doc.servedBy);
        } else if (name == "customer") {
            if (!_doc.customer.empty()) _p.row("Customer", _doc.customer);
        } else if (name == "item_lines") {
            _itemLines();
        } else if (name == "totals") {
            _totals();
        } else if (name == "vat") {
            if (_doc.vatKobo > 0) {
                _p.row((_doc.vatInclusive ? "Includes VAT " : "VAT ") + vatRate(_doc.vatRateBp),
                       _k(_doc.vatKobo));
            }
        } else if (name == "payments") {
            for (const auto& payment : _doc.payments)
                _p.row(payment.label, _k(payment.amountKobo));
            if (_doc.changeKobo > 0) _p.row("Change", _k(_doc.changeKobo), true);
        } else if (name == "balance") {
            if (_doc.balanceKobo > 0) _p.row("Balance owed", _k(_doc.balanceKobo), true);
        } else if (name == "shift_summary") {
            _p.rule();
            // Nothing counted (an X-report, the shift still open): the expected amounts alone.
            const bool counted = std::any_of(_doc.shiftRows.begin(), _doc.shiftRows.end(),
                                             [](const ShiftRow& row) { return row.countedKobo; });
            _p.row("Type", counted ? "Expected / Counted" : "Expected");
            for (const auto& row : _doc.shiftRows) {
                if (!counted) {
                    _p.row(row.label, _k(row.expectedKobo));
                    continue;
                }
                // Once one row is counted, all rows take the two-amount form. A row without a
                // count shows a dash, while a count of zero still shows as an amount.
                _p.row(row.label, _k(row.expectedKobo) + " / " +
                                      (row.countedKobo ? _k(*row.countedKobo) : "-"));
            }
        } else if (name == "variance") {
            for (const auto& row : _doc.shiftRows) {
                if (!row.countedKobo || *row.countedKobo == row.expectedKobo) continue;
                // With 500000 kobo expected and 498000 counted, the row says "short" and shows
                // 2000 kobo; the label carries the direction.
                const bool shortBy = *row.countedKobo < row.expectedKobo;
                // The distance between two 64-bit figures is exact even where their
                // difference would not fit in one.
                _p.row(row.label + (shortBy ? " short" : " over"),
                       formatDistance(*row.countedKobo, row.expectedKobo, true, false), true);
            }
        } else if (name == "notes") {
            if (!_doc.notes.empty()) {
                _p.rule();
                _p.wrapped(_doc.notes, Align::left);
            }
        } else if (name == "signature") {
            _p.feed(2);
            // "Signed: " takes 8 columns, so a width of 48 leaves 40 underscores. The floor of 0
            // keeps a narrow width from turning into a huge size_t.
            _p.line("Signed: " + std::string(static_cast<std::size_t>(std::max(_w - 8, 0)), '_'));
        } else if (name == "qr") {
            if (_profile.printQr() && !_doc.qrUrl.empty()) {
                _p.feed(1);
                // An address that cannot be a QR code is printed as a sentence instead.
                _p.qr(_doc.qrUrl, _w < 48 ? 4 : 6);
                if (qrPrintable(_doc.qrUrl)) _p.line("Scan for your receipt online", Align::center);
            }
        } else if (name == "footer") {
            if (!_layout.footerText.empty()) {
                _p.feed(1);
                _p.wrapped(_layout.footerText, Align::center);
            }
        }
        // "item_prices" and names this counter does not know print nothing.
    }

private:
    void _itemLines() {
        _p.rule();
        // "item_prices" draws nothing itself; it is a switch read here. A test page needs its own
        // condition because its block list is not part of the layout.
        const bool prices = _layout.has("item_prices") || _doc.kind == DocKind::test;
        const bool kitchen = _doc.kind == DocKind::kitchenTicket;
        // 48 columns leave 45 after the indent. The floor of 1 keeps wrap from getting zero or,
        // after the cast, a huge width.
        const std::size_t optionWidth =
            static_cast<std::size_t>(std::max(_w - static_cast<int>(kIndent.size()), 1));
        for (const auto& line : _doc.lines) {
            const std::string item = std::to_string(line.quantity) + " x " + line.name;
            if (prices) {
                _p.row(item, _k(line.totalKobo));
            } else {
                _p.line(item, Align::left, kitchen, kitchen ? 2 : 1);
            }
            if (!line.options.empty()) {
                for (const auto& piece : wrap(line.options, optionWidth)) {
                    _p.line(std::string(kIndent) + piece);
                }
            }
            if (prices && line.quantity > 1) {
                _p.line(std::string(kIndent) + "@ " + _k(line.unitPriceKobo));
            }
        }
    }

    void _totals() {
        _p.rule();
        // The subtotal appears only when a discount or added VAT separates it from the total:
        // 10000 less 1000 plus 675 VAT gives 9675. Inclusive VAT is already inside the total and
        // gets no row here.
        const bool discount = _doc.discountKobo > 0;
        const bool vatOnTop = _doc.vatKobo > 0 && !_doc.vatInclusive;
        if (discount || vatOnTop) _p.row("Subtotal", _k(_doc.subtotalKobo));
        if (discount) _p.row("Discount", "-" + _k(_doc.discountKobo));
        if (vatOnTop) _p.row("VAT", _k(_doc.vatKobo));
        _p.row("TOTAL (NGN)", _k(_doc.totalKobo), true);
    }

    const PrintDoc& _doc;
    const DocumentLayout& _layout;
    const PrinterProfile& _profile;
    int _w;
    EscPos _p;
};

} // namespace

const std::vector<std::string>& thermalTestBlocks() {
    static const std::vector<std::string> kBlocks{
        "business", "document_info", "item_lines", "item_prices",
        "totals",   "payments",      "notes",      "qr"};
    return kBlocks;
}

Bytes thermalBytes(const PrintDoc& doc, const DocumentLayout& layout, const PrinterProfile& profile,
                   bool openDrawer) {
    const std::int64_t stored = profile.charsPerLine();
    // The check comes before the cast to int. A stored 32 is kept, while 0 or 5000 falls back to
    // 48.
    const int width = stored < 1 || stored > 1000 ? 48 : static_cast<int>(stored);
    Renderer r(doc, layout, profile, width);
    EscPos& p = r.job();
    p.init();
    if (doc.reprint) p.line("*** REPRINT ***", Align::center, true, 2);
    for (const auto& name : doc.kind == DocKind::test ? thermalTestBlocks() : layout.blocks)
        r.block(name);
    if (doc.reprint) p.line("*** REPRINT ***", Align::center, true, 1);
    // Moves the last printed lines clear of the cutter before the blade falls.
    p.feed(3);
    if (profile.cutter()) p.cut();
    if (openDrawer && profile.cashDrawer() && !doc.reprint) p.drawer();
    return p.bytes();
}

} // namespace movani
