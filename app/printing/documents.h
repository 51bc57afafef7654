// Everything the counter prints, as one printer-neutral value: receipts, VAT invoices, kitchen
// tickets, cash-ups and test pages. Sale documents are built from the stored sale and the current
// pack, never from the cart, so a reprint days later shows what the first print showed. Which
// parts print, and in which order, is the back office's per-kind layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/money.h"
#include "data/log_entry.h"
#include "data/roster_pack.h"
#include "domain/payment_method.h"
#include "domain/shift_report.h"
#include "printing/doc_kind.h"
#include "printing/printer_profile.h"

namespace movani {

struct DocLine {
    std::string name = {};
    std::int64_t quantity = 0;
    Kobo unitPriceKobo = 0;
    Kobo totalKobo = 0;
    // Chosen options joined by ", "; empty when none.
    std::string options = {};

    bool operator==(const DocLine&) const = default;
};

struct PaymentRow {
    // Already translated ("Bank transfer").
    std::string label = {};
    Kobo amountKobo = 0;

    bool operator==(const PaymentRow&) const = default;
};

struct ShiftRow {
    std::string label = {};
    Kobo expectedKobo = 0;
    // None when the method was not counted.
    std::optional<Kobo> countedKobo = {};

    bool operator==(const ShiftRow&) const = default;
};

struct PrintDoc {
    DocKind kind = DocKind::receipt;
    std::string title = {};
    std::string business = {};
    std::string branchLine = {};
    // Order number, "Shift opened …" or the printer's name.
    std::string number = {};
    // Already in the business's time zone.
    std::string date = {};
    std::string counterCode = {};
    std::string servedBy = {};
    std::string customer = {};
    std::vector<DocLine> lines = {};
    Kobo subtotalKobo = 0;
    Kobo discountKobo = 0;
    Kobo vatKobo = 0;
    std::int64_t vatRateBp = 0;
    bool vatInclusive = true;
    Kobo totalKobo = 0;
    std::vector<PaymentRow> payments = {};
    Kobo changeKobo = 0;
    // What payments other than on-account ones left unpaid; printed only above zero.
    Kobo balanceKobo = 0;
    std::string qrUrl = {};
    std::string notes = {};
    std::vector<ShiftRow> shiftRows = {};
    bool reprint = false;

    bool operator==(const PrintDoc&) const = default;
};

struct DocumentLayout {
    // Block names in print order.
    std::vector<std::string> blocks = {};
    std::string headerText = {};
    std::string footerText = {};

    bool has(std::string_view block) const;
    bool operator==(const DocumentLayout&) const = default;
};

// Used when the pack has no receipt layout.
[[nodiscard]] DocumentLayout builtInReceiptLayout();

// The pack's first layout of `kind` (blocks switched on, in pack order); without one, the built-in
// layout for receipts and an empty one for every other kind. Entries that are not objects, and
// blocks whose type is not text, are passed over.
[[nodiscard]] DocumentLayout layoutOf(const RosterPack& pack, DocKind kind);

struct SaleDocOptions {
    DocKind kind = DocKind::receipt;
    bool reprint = false;
    std::string customer = {};
    Kobo changeKobo = 0;
};

// The document of a stored "sale" or "credit_sale". The back office's number and receipt code,
// once it has answered, win over the counter's own. Odd or missing payload fields print as empty
// or 0; payments whose sum does not fit in 64 bits (only a hostile or broken entry holds such)
// raise AmountTooLarge, as no true balance could be printed.
[[nodiscard]] PrintDoc saleDoc(const LogEntry& entry, const RosterPack& pack,
                               const std::string& servedBy, const SaleDocOptions& options = {});

// The cash-up printed when a shift closes; rows and opening line come from the counter service.
[[nodiscard]] PrintDoc cashupDoc(const RosterPack& pack, const std::string& servedBy,
                                 const std::string& note, const std::vector<ShiftRow>& rows,
                                 const std::string& openingLine);

// The shift's figures so far, printed without closing it: the cash-up's kind and layout (so the
// same printer and blocks serve it), titled "X-report", with the expected amounts and nothing
// counted; the sales, voids, takings and expenses go in its notes.
[[nodiscard]] PrintDoc xReportDoc(const RosterPack& pack, const std::string& servedBy,
                                  const ShiftReport& report, const std::vector<ShiftRow>& rows,
                                  const std::string& openingLine);

// The X-report's notes, one figure a line.
[[nodiscard]] std::string xReportNotes(const ShiftReport& report);

// A sample receipt naming the printer's settings.
[[nodiscard]] PrintDoc testDoc(const RosterPack& pack, const PrinterProfile& profile);

// Builder steps, exposed for tests.
[[nodiscard]] std::string _branchLine(const RosterPack& pack);
[[nodiscard]] std::string _lineName(const RosterPack& pack, const Json& line);
[[nodiscard]] std::string _options(const RosterPack& pack, const Json& line);

} // namespace movani
