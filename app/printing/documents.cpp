/*
 * Turns a stored sale, a shift's figures or a printer's settings into a PrintDoc, and picks the
 * layout for a document kind. The builders start from `headed`, which fills the fields common to
 * all kinds, then set their own; xReportDoc goes through cashupDoc instead. Amounts on a sale are
 * copied from the entry's payload, and only the balance is worked out here, while names, options
 * and the VAT rate are looked up in the pack. No state is kept between calls, so their order does
 * not matter.
 */
#include "printing/documents.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/clock.h"
#include "core/counted_names.h"
#include "core/text.h"

namespace movani {
namespace {

std::string businessNow(const RosterPack& pack, std::optional<Instant> at = {}) {
    const auto zone = pack.timezone();
    return dayTime(businessTime(zone ? std::optional<std::string_view>(*zone) : std::nullopt, at));
}

// What every document shares: the business, the branch and the counter.
PrintDoc headed(const RosterPack& pack, DocKind kind, std::string_view title) {
    // Designated initialisers must keep the order in which PrintDoc declares its fields. Fields
    // not named here keep their defaults, so a cash-up, which sets no VAT, has amounts of 0 and
    // `vatInclusive` true.
    return PrintDoc{.kind = kind,
                    .title = std::string(title),
                    .business = pack.tenantName(),
                    .branchLine = _branchLine(pack),
                    .counterCode = pack.stationCode()};
}

// A sale prints as an invoice, a kitchen ticket or (for every other kind) a receipt.
std::string_view saleTitle(DocKind kind) {
    switch (kind) {
    case DocKind::invoice:
    case DocKind::kitchenTicket:
        return title(kind);
    case DocKind::receipt:
    case DocKind::cashup:
    case DocKind::test:
        return title(DocKind::receipt);
    }
    return title(DocKind::receipt);
}

} // namespace

bool DocumentLayout::has(std::string_view block) const {
    return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
}

DocumentLayout builtInReceiptLayout() {
    return DocumentLayout{.blocks = {"logo", "business", "header", "document_info", "customer",
                                     "item_lines", "item_prices", "totals", "vat", "payments", "qr",
                                     "footer"},
                          .headerText = "",
                          .footerText = "Thank you. Please come again."};
}

DocumentLayout layoutOf(const RosterPack& pack, DocKind kind) {
    for (const Json& stored : lenientArray(pack.body(), "layouts")) {
        if (!stored.is_object() || lenientString(stored, "kind") != wireName(kind)) continue;
        DocumentLayout layout{.headerText = lenientString(stored, "header_text"),
                              .footerText = lenientString(stored, "footer_text")};
        for (const Json& block : lenientArray(stored, "blocks")) {
            const std::string* type = textIf(block, "type");
            // Names are neither checked against a known set nor made unique: a block listed twice
            // is kept twice, in its stored place.
            if (type && isTrue(block, "on")) layout.blocks.push_back(*type);
        }
        // The first match ends the search even when none of its blocks is switched on, so a stored
        // receipt layout can come out empty; the built-in one stands in only when no entry has the
        // kind.
        return layout;
    }
    return kind == DocKind::receipt ? builtInReceiptLayout() : DocumentLayout{};
}

std::string _branchLine(const RosterPack& pack) {
    std::string line;
    for (const std::string& part : {pack.branchName(), pack.branchAddress(), pack.branchPhone()}) {
        // Blank parts are left out so no stray comma prints: "Main", " " and "0800" give "Main,
        // 0800". Trimming serves the test only; a part that is kept goes in as it stands.
        if (trimmed(part).empty()) continue;
        if (!line.empty()) line += ", ";
        line += part;
    }
    return line;
}

std::string _lineName(const RosterPack& pack, const Json& line) {
    const auto product = pack.priceBook()->productById(lenientString(line, "product_id"));
    // An id the price book lacks still needs a label beside its amounts, so the line prints as
    // "Item".
    if (!product) return "Item";
    const std::string* variantId = textIf(line, "variant_id");
    if (!variantId) return product->name;
    for (const auto& variant : product->variants) {
        if (variant.id == *variantId) {
            return product->name + " (" + variant.name + ")";
        }
    }
    return product->name;
}

std::string _options(const RosterPack& pack, const Json& line) {
    // Each id with the number of times it was picked: an option picked twice was charged twice.
    std::map<std::string, int, std::less<>> chosen;
    for (const Json& id : lenientArray(line, "modifier_ids")) {
        // An id stored as something other than text is keyed by its JSON form, so the number 7
        // becomes "7" and is counted together with the text "7".
        ++chosen[id.is_string() ? id.get<std::string>() : id.dump()];
    }
    if (chosen.empty()) return {};
    // Printed in the price book's order, not the order of the ids on the line.
    std::vector<std::string> names;
    for (const ModifierGroup* group : pack.priceBook()->groupOrder()) {
        for (const auto& modifier : group->modifiers) {
            const auto picked = chosen.find(modifier.id);
            if (picked == chosen.end()) continue;
            // A name goes in once per pick, ready for countedNames. With ids b, a, b and a book
            // that lists a before b, `names` holds a's name once and then b's twice. Ids the book
            // does not list add nothing.
            names.insert(names.end(), static_cast<std::size_t>(picked->second), modifier.name);
        }
    }
    return countedNames(names);
}

// Stored payloads are read leniently (core/json): a document must still print when a field is
// missing or odd, so such a field counts as empty or 0.
PrintDoc saleDoc(const LogEntry& entry, const RosterPack& pack, const std::string& servedBy,
                 const SaleDocOptions& options) {
    const Json& payload = entry.payload;
    const Json& reply = entry.serverOut;
    // Prefers the back office's reply and falls back to the payload when the reply's value is
    // empty. The number below is read the other way round.
    auto fromReply = [&](std::string_view key) {
        std::string value = lenientString(reply, key);
        return value.empty() ? lenientString(payload, key) : value;
    };

    PrintDoc doc = headed(pack, options.kind, saleTitle(options.kind));
    // The counter's own number, as the sales list and the first receipt show it; the back
    // office's only for an entry that came without one.
    doc.number = lenientString(payload, "number");
    if (doc.number.empty()) doc.number = lenientString(reply, "number");
    const std::string receiptCode = fromReply("receipt_code");
    // A time that cannot be parsed leaves the date empty; printing the current time instead would
    // misdate the sale.
    if (const auto at = parseIso(entry.occurredAt)) doc.date = businessNow(pack, *at);
    doc.servedBy = servedBy;
    doc.customer = options.customer;

    for (const Json& line : lenientArray(payload, "lines")) {
        doc.lines.push_back(DocLine{.name = _lineName(pack, line),
                                    .quantity = lenientInt(line, "quantity"),
                                    .unitPriceKobo = lenientInt(line, "unit_price_kobo"),
                                    .totalKobo = lenientInt(line, "total_kobo"),
                                    .options = _options(pack, line)});
    }
    doc.subtotalKobo = lenientInt(payload, "subtotal_kobo");
    doc.discountKobo = lenientInt(payload, "discount_kobo");
    doc.vatKobo = lenientInt(payload, "vat_kobo");
    doc.vatRateBp = lenientInt(objectOr(pack.body(), "tax"), "vat_rate_bp");
    doc.vatInclusive = !isFalse(payload, "vat_inclusive");
    doc.totalKobo = lenientInt(payload, "total_kobo");

    // What the payments other than on-account ones cover, in 128 bits: the amounts come from a
    // stored payload, perhaps a peer's.
    Int128 balance = doc.totalKobo;
    for (const Json& payment : lenientArray(payload, "payments")) {
        const std::string method = lenientString(payment, "method");
        PaymentRow row{.label = paymentLabel(method),
                       .amountKobo = lenientInt(payment, "amount_kobo")};
        // An on-account payment is listed but does not lower the balance. For a total of 10000
        // with 4000 in cash and 6000 on account, the balance is 10000 - 4000 = 6000. Paying 12000
        // in cash would make it -2000.
        if (!isMethod(method, PaymentMethod::credit)) balance -= row.amountKobo;
        doc.payments.push_back(std::move(row));
    }
    doc.changeKobo = options.changeKobo;
    // Narrowed once, after the loop, so only the final figure has to fit; partial sums may go past
    // 64 bits.
    doc.balanceKobo = toKobo(balance, "This sale's payments come to more than a till can count, so "
                                      "its document cannot be printed; ask the back office to "
                                      "check the sale.");

    const std::string urlBase = pack.receiptUrlBase();
    // The two are simply joined, so the base must already end with whatever separates it from the
    // code. Without either one, `qrUrl` stays empty.
    if (!receiptCode.empty() && !urlBase.empty()) doc.qrUrl = urlBase + receiptCode;
    doc.reprint = options.reprint;
    return doc;
}

PrintDoc cashupDoc(const RosterPack& pack, const std::string& servedBy, const std::string& note,
                   const std::vector<ShiftRow>& rows, const std::string& openingLine) {
    PrintDoc doc = headed(pack, DocKind::cashup, title(DocKind::cashup));
    doc.number = openingLine;
    doc.date = businessNow(pack);
    doc.servedBy = servedBy;
    doc.notes = note;
    doc.shiftRows = rows;
    return doc;
}

std::string xReportNotes(const ShiftReport& report) {
    const DayFigures& f = report.figures;
    auto amount = [](Kobo kobo) { return formatKobo(kobo, true, false); };
    std::string notes = "Shift still open: figures so far.\n";
    notes += "Sales: " + std::to_string(f.salesCount) + ", " + amount(f.salesKobo) + "\n";
    notes += "Voided: " + std::to_string(f.voidedCount) + ", " + amount(f.voidedKobo) + "\n";
    notes += "Expenses: " + amount(f.expensesKobo);
    // Each row brings its own line feed in front, so the text ends without one; `wrap` would turn
    // a closing line feed into an extra empty line.
    for (const auto& [method, kobo] : f.byMethod.rows())
        notes += "\nTaken by " + paymentLabel(method) + ": " + amount(kobo);
    return notes;
}

PrintDoc xReportDoc(const RosterPack& pack, const std::string& servedBy, const ShiftReport& report,
                    const std::vector<ShiftRow>& rows, const std::string& openingLine) {
    // The figures take the place of the note a closing cash-up carries, so an X-report has no free
    // text of its own.
    PrintDoc doc = cashupDoc(pack, servedBy, xReportNotes(report), rows, openingLine);
    doc.title = "X-report";
    return doc;
}

PrintDoc testDoc(const RosterPack& pack, const PrinterProfile& profile) {
    PrintDoc doc = headed(pack, DocKind::test, title(DocKind::test));
    const std::string name = profile.name();
    doc.number = name;
    doc.date = businessNow(pack);
    // The sample figures have to agree: 2 x 50000 is the line total, the subtotal, the total and
    // the cash payment, so the balance can stay at its default of 0.
    doc.lines = {DocLine{.name = "Sample item",
                         .quantity = 2,
                         .unitPriceKobo = 50000,
                         .totalKobo = 100000,
                         .options = ""}};
    doc.subtotalKobo = 100000;
    doc.totalKobo = 100000;
    doc.payments = {
        PaymentRow{.label = std::string(label(PaymentMethod::cash)), .amountKobo = 100000}};
    doc.notes = "Printer: " + name + "\nConnection: " + profile.connection() + " " +
                profile.address() + "\nPaper: " + profile.paper() + ", " +
                std::to_string(profile.charsPerLine()) +
                " characters a line.\nIf you can read this, the printer is set up.";
    return doc;
}

} // namespace movani
