#include "printing/documents.h"

#include <algorithm>
#include <set>

#include "core/clock.h"

namespace movani {
namespace {

// Lenient readers for stored payloads: a document must still print when a field is missing or
// odd, so such a field counts as empty or 0.
std::string text(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

Kobo amount(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && isInt64(*value) ? value->get<std::int64_t>() : 0;
}

const Json& list(const Json& object, std::string_view key) {
    static const Json kEmpty = Json::array();
    const Json* value = member(object, key);
    return value && value->is_array() ? *value : kEmpty;
}

bool blank(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

std::string businessNow(const RosterPack& pack, std::optional<Instant> at = {}) {
    const auto zone = pack.timezone();
    return dayTime(businessTime(zone ? std::optional<std::string_view>(*zone) : std::nullopt, at));
}

// What every document shares: the business, the branch and the counter.
PrintDoc headed(const RosterPack& pack, std::string kind, std::string title) {
    return PrintDoc{.kind = std::move(kind),
                    .title = std::move(title),
                    .business = pack.tenantName(),
                    .branchLine = _branchLine(pack),
                    .counterCode = pack.stationCode()};
}

std::string saleTitle(std::string_view kind) {
    if (kind == "invoice") return "VAT invoice";
    if (kind == "kitchen_ticket") return "Kitchen";
    return "Receipt";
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

DocumentLayout layoutOf(const RosterPack& pack, std::string_view kind) {
    for (const Json& stored : list(pack.body(), "layouts")) {
        if (!stored.is_object() || text(stored, "kind") != kind) continue;
        DocumentLayout layout{.headerText = text(stored, "header_text"),
                              .footerText = text(stored, "footer_text")};
        for (const Json& block : list(stored, "blocks")) {
            const Json* type = member(block, "type");
            if (type && type->is_string() && isTrue(block, "on")) {
                layout.blocks.push_back(type->get<std::string>());
            }
        }
        return layout;
    }
    return kind == "receipt" ? builtInReceiptLayout() : DocumentLayout{};
}

std::string paymentLabel(std::string_view method) {
    if (method == "cash") return "Cash";
    if (method == "transfer") return "Bank transfer";
    if (method == "card") return "Card";
    if (method == "credit") return "On account";
    return std::string(method);
}

std::string _branchLine(const RosterPack& pack) {
    std::string line;
    for (const std::string& part : {pack.branchName(), pack.branchAddress(), pack.branchPhone()}) {
        if (blank(part)) continue;
        if (!line.empty()) line += ", ";
        line += part;
    }
    return line;
}

std::string _lineName(const RosterPack& pack, const Json& line) {
    const auto product = pack.priceBook()->productById(text(line, "product_id"));
    if (!product) return "Item";
    const Json* variantId = member(line, "variant_id");
    if (!variantId || !variantId->is_string()) return product->name;
    for (const auto& variant : product->variants) {
        if (variant.id == variantId->get<std::string>()) {
            return product->name + " (" + variant.name + ")";
        }
    }
    return product->name;
}

std::string _options(const RosterPack& pack, const Json& line) {
    std::set<std::string, std::less<>> chosen;
    for (const Json& id : list(line, "modifier_ids")) {
        chosen.insert(id.is_string() ? id.get<std::string>() : id.dump());
    }
    if (chosen.empty()) return {};
    // The book keeps its groups by id; the printed order is the stored one, so walk the stored
    // list and take each group once.
    const PriceBook& book = *pack.priceBook();
    std::set<std::string, std::less<>> seen;
    std::string names;
    for (const Json& record : list(objectOr(pack.body(), "price_book"), "groups")) {
        const Json* id = element(record, 0);
        if (!id || !id->is_string() || !seen.insert(id->get<std::string>()).second) continue;
        const auto group = book.groupById(id->get<std::string>());
        if (!group) continue;
        for (const auto& modifier : group->modifiers) {
            if (!chosen.contains(modifier.id)) continue;
            if (!names.empty()) names += ", ";
            names += modifier.name;
        }
    }
    return names;
}

PrintDoc saleDoc(const LogEntry& entry, const RosterPack& pack, const std::string& servedBy,
                 const SaleDocOptions& options) {
    const Json& payload = entry.payload;
    const Json& reply = entry.serverOut;
    auto fromReply = [&](std::string_view key) {
        std::string value = text(reply, key);
        return value.empty() ? text(payload, key) : value;
    };

    PrintDoc doc = headed(pack, options.kind, saleTitle(options.kind));
    doc.number = fromReply("number");
    const std::string receiptCode = fromReply("receipt_code");
    if (const auto at = parseIso(entry.occurredAt)) doc.date = businessNow(pack, *at);
    doc.servedBy = servedBy;
    doc.customer = options.customer;

    for (const Json& line : list(payload, "lines")) {
        doc.lines.push_back(DocLine{.name = _lineName(pack, line),
                                    .quantity = amount(line, "quantity"),
                                    .unitPriceKobo = amount(line, "unit_price_kobo"),
                                    .totalKobo = amount(line, "total_kobo"),
                                    .options = _options(pack, line)});
    }
    doc.subtotalKobo = amount(payload, "subtotal_kobo");
    doc.discountKobo = amount(payload, "discount_kobo");
    doc.vatKobo = amount(payload, "vat_kobo");
    doc.vatRateBp = amount(objectOr(pack.body(), "tax"), "vat_rate_bp");
    doc.vatInclusive = !isFalse(payload, "vat_inclusive");
    doc.totalKobo = amount(payload, "total_kobo");

    Kobo covered = 0;
    for (const Json& payment : list(payload, "payments")) {
        PaymentRow row{.label = paymentLabel(text(payment, "method")),
                       .amountKobo = amount(payment, "amount_kobo")};
        if (row.label != "On account") covered += row.amountKobo;
        doc.payments.push_back(std::move(row));
    }
    doc.changeKobo = options.changeKobo;
    doc.balanceKobo = doc.totalKobo - covered;

    const std::string urlBase = pack.receiptUrlBase();
    if (!receiptCode.empty() && !urlBase.empty()) doc.qrUrl = urlBase + receiptCode;
    doc.reprint = options.reprint;
    return doc;
}

PrintDoc cashupDoc(const RosterPack& pack, const std::string& servedBy, const std::string& note,
                   const std::vector<ShiftRow>& rows, const std::string& openingLine) {
    PrintDoc doc = headed(pack, "cashup", "Cash-up");
    doc.number = openingLine;
    doc.date = businessNow(pack);
    doc.servedBy = servedBy;
    doc.notes = note;
    doc.shiftRows = rows;
    return doc;
}

PrintDoc testDoc(const RosterPack& pack, const PrinterProfile& profile) {
    PrintDoc doc = headed(pack, "test", "Test page");
    const std::string name = profile.name();
    doc.number = name;
    doc.date = businessNow(pack);
    doc.lines = {DocLine{.name = "Sample item",
                         .quantity = 2,
                         .unitPriceKobo = 50000,
                         .totalKobo = 100000,
                         .options = ""}};
    doc.subtotalKobo = 100000;
    doc.totalKobo = 100000;
    doc.payments = {PaymentRow{.label = "Cash", .amountKobo = 100000}};
    doc.notes = "Printer: " + name + "\nConnection: " + profile.connection() + " " +
                profile.address() + "\nPaper: " + profile.paper() + ", " +
                std::to_string(profile.charsPerLine()) +
                " characters a line.\nIf you can read this, the printer is set up.";
    return doc;
}

} // namespace movani
