/*
 * Checks the bytes sent to thermal printers by turning them into a readable dump and comparing
 * dumps. For single blocks a test builds the expected commands with EscPos, while blocksDump cuts
 * the fixed start and the closing feed off the real job so that only the blocks remain. Further
 * tests cover what surrounds the blocks, payloads with control bytes, wrong types or extreme
 * amounts, and whole jobs against dumps stored on disk. The expected side is built at the same
 * paper width as the profile, since wrapping, rules and rows depend on it.
 */
#include "printing/thermal_layout.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printing/escpos_dump.h"
#include "printing/print_fixture.h"
#include "support/fake_clock.h"

namespace movani {
namespace {

using test::cashSale;
using test::creditSale;
using test::printPack;

// This and the feed length below must match what thermalBytes puts around the blocks. If either
// changes, blocksDump cuts in the wrong place.
constexpr std::size_t kInitBytes = 5; // ESC @, ESC t 19
constexpr std::size_t kFeedBytes = 3; // ESC d 3

// Describes a printer by its characters per line. Anything below 48 counts as 58 mm paper, 42
// included. Cutter, drawer, QR and logo are left out unless `extra` adds them.
PrinterProfile roll(int width, Json extra = Json::object()) {
    Json printer{{"paper", width < 48 ? "58mm" : "80mm"}, {"chars_per_line", width}};
    printer.update(extra);
    return PrinterProfile(printer);
}

// What the blocks add between the job's fixed start and its closing feed (no cutter, no drawer).
std::string blocksDump(const PrintDoc& doc, const DocumentLayout& layout,
                       const PrinterProfile& profile) {
    Bytes job = thermalBytes(doc, layout, profile, false);
    EXPECT_GE(job.size(), kInitBytes + kFeedBytes);
    // Keeps the bytes from index 5 up to three before the end. This holds for profiles without a
    // cutter; with one, the tail would also contain the cut.
    return escposDump(Bytes(job.begin() + kInitBytes, job.end() - kFeedBytes));
}

// Dumps the expected commands in the same form, so a mismatch is shown as readable text.
std::string dumpOf(const EscPos& p) {
    return escposDump(p.bytes());
}

// A layout of just these blocks, with empty header and footer texts.
DocumentLayout only(std::vector<std::string> blocks) {
    return DocumentLayout{.blocks = std::move(blocks)};
}

// Returns a new document on each call, so a test is free to change its copy.
PrintDoc receipt() {
    return saleDoc(cashSale(), printPack(), "Adaeze Okafor", {.changeKobo = 172500});
}

TEST(ThermalBlocks, BusinessNameAndQrScaleWithThePaper) {
    struct Case {
        int width;
        int nameSize;
        int module;
    };
    // The step is at 48 characters: below it the name is printed in size 1 with QR modules of 4,
    // from there on in size 2 with modules of 6.
    for (const Case c : {Case{32, 1, 4}, Case{42, 1, 4}, Case{48, 2, 6}, Case{64, 2, 6}}) {
        const PrintDoc doc = receipt();
        EscPos e(c.width);
        e.line(doc.business, Align::center, true, c.nameSize)
            .wrapped(doc.branchLine, Align::center)
            .feed(1)
            .qr(doc.qrUrl, c.module)
            .line("Scan for your receipt online", Align::center);
        // The QR block needs the printer's switch as well as an address, so the switch is turned
        // on here.
        EXPECT_EQ(blocksDump(doc, only({"business", "qr"}), roll(c.width, {{"print_qr", true}})),
                  dumpOf(e))
            << c.width;
    }
}

TEST(ThermalBlocks, OptionalBlocksPrintNothingWhenTheirDataOrSwitchIsMissing) {
    // Clears the optional fields at once; each case below then asks for the single block that
    // depends on one of them.
    PrintDoc empty = receipt();
    empty.branchLine = "";
    empty.customer = "";
    empty.servedBy = "";
    empty.notes = "";
    empty.vatKobo = 0;
    empty.changeKobo = 0;
    empty.balanceKobo = 0;
    struct Case {
        const char* name;
        PrintDoc doc;
        DocumentLayout layout;
        PrinterProfile profile;
    };
    const std::vector<Case> cases = {
        {"qr switched off", receipt(), only({"qr"}), roll(48)},
        {"qr without address",
         [] {
             auto d = receipt();
             d.qrUrl = "";
             return d;
         }(),
         only({"qr"}), roll(48, {{"print_qr", true}})},
        {"logo switched off", receipt(), only({"logo"}), roll(48)},
        {"header and footer texts empty", receipt(), only({"header", "footer"}), roll(48)},
        {"no customer", empty, only({"customer"}), roll(48)},
        {"zero vat", empty, only({"vat"}), roll(48)},
        {"no balance", empty, only({"balance"}), roll(48)},
        {"no notes", empty, only({"notes"}), roll(48)},
        {"item_prices and unknown names", receipt(), only({"item_prices", "barcode", ""}),
         roll(48)},
    };
    for (const auto& c : cases) {
        // Empty means no byte at all: a block without data must not leave a rule or a blank line
        // behind. "item_prices" prints nothing by itself because it only changes how "item_lines"
        // prints, and names that are not known are passed over.
        EXPECT_EQ(blocksDump(c.doc, c.layout, c.profile), "") << c.name;
    }
    // The logo gives way to a "business" block anywhere in the layout.
    const PrinterProfile logoOn = roll(48, {{"print_logo", true}});
    EXPECT_EQ(blocksDump(receipt(), only({"logo", "business"}), logoOn),
              blocksDump(receipt(), only({"business"}), logoOn));
    // Without a "business" block the logo is the business name in bold at double size.
    EscPos logo(48);
    logo.line("Mama Nkechi Kitchens", Align::center, true, 2);
    EXPECT_EQ(blocksDump(receipt(), only({"logo"}), roll(48, {{"print_logo", true}})),
              dumpOf(logo));
}

TEST(ThermalBlocks, DocumentInfoAndCustomer) {
    PrintDoc doc = receipt();
    doc.customer = "Eko Hotels";
    EscPos e(32);
    // The title is printed in capitals. The stored time is 18:42 UTC, shown as 19:42 local time.
    e.rule()
        .line("RECEIPT", Align::center, true)
        .row("No.", "C1-240503-0042", true)
        .row("Date", "3 May 19:42")
        .row("Counter", "C1")
        .row("Served by", "Adaeze Okafor")
        .row("Customer", "Eko Hotels");
    EXPECT_EQ(blocksDump(doc, only({"document_info", "customer"}), roll(32)), dumpOf(e));

    // An empty name drops the whole row rather than printing a label with nothing beside it.
    doc.servedBy = "";
    EscPos noStaff(32);
    noStaff.rule()
        .line("RECEIPT", Align::center, true)
        .row("No.", "C1-240503-0042", true)
        .row("Date", "3 May 19:42")
        .row("Counter", "C1");
    EXPECT_EQ(blocksDump(doc, only({"document_info"}), roll(32)), dumpOf(noStaff));
}

TEST(ThermalBlocks, TotalsShowSubtotalOnlyWhenSomethingComesBetween) {
    struct Case {
        const char* name;
        Kobo discount, vat;
        bool inclusive;
        // The rows expected between the rule and the total.
        std::vector<std::pair<std::string, std::string>> rows;
    };
    // A subtotal is printed when a discount or VAT on top separates it from the total. VAT already
    // included does not count, nor does a zero amount on top, because the subtotal would just
    // repeat the total.
    const std::vector<Case> cases = {
        {"no discount, VAT included", 0, 750, true, {}},
        {"discount", 1000, 750, true, {{"Subtotal", "100.00"}, {"Discount", "-10.00"}}},
        {"VAT on top", 0, 750, false, {{"Subtotal", "100.00"}, {"VAT", "7.50"}}},
        {"zero VAT on top", 0, 0, false, {}},
        {"both",
         1000,
         750,
         false,
         {{"Subtotal", "100.00"}, {"Discount", "-10.00"}, {"VAT", "7.50"}}},
    };
    for (const auto& c : cases) {
        PrintDoc doc = receipt();
        doc.subtotalKobo = 10000;
        doc.discountKobo = c.discount;
        doc.vatKobo = c.vat;
        doc.vatInclusive = c.inclusive;
        // Does not follow from the other amounts: 100.00 less 10.00 plus 7.50 would be 97.50. The
        // row must show 123.45, so the total is printed as stored and never worked out again.
        doc.totalKobo = 12345;
        EscPos e(48);
        e.rule();
        for (const auto& [label, amount] : c.rows)
            e.row(label, amount);
        e.row("TOTAL (NGN)", "123.45", true);
        EXPECT_EQ(blocksDump(doc, only({"totals"}), roll(48)), dumpOf(e)) << c.name;
    }
}

TEST(ThermalBlocks, VatLineNamesTheRate) {
    struct Case {
        // Hundredths of a percent, so 750 is 7.50 %.
        std::int64_t bp;
        bool inclusive;
        std::string label;
    };
    // A whole percentage loses its decimals, 700 giving "7%", while others keep two digits. 705
    // guards the zero in "7.05%".
    const std::vector<Case> cases = {{750, true, "Includes VAT 7.50%"},
                                     {700, false, "VAT 7%"},
                                     {705, true, "Includes VAT 7.05%"},
                                     {1250, false, "VAT 12.50%"}};
    for (const auto& c : cases) {
        PrintDoc doc = receipt();
        doc.vatRateBp = c.bp;
        doc.vatInclusive = c.inclusive;
        EscPos e(48);
        // The amount is the stored one and does not follow the changed rate.
        e.row(c.label, "1,275.00");
        EXPECT_EQ(blocksDump(doc, only({"vat"}), roll(48)), dumpOf(e)) << c.bp;
    }
}

TEST(ThermalBlocks, PaymentsChangeAndBalance) {
    PrintDoc doc = saleDoc(creditSale(), printPack(), "");
    // The credit sale brings no change with it, so 50.00 is set by hand to see the change row
    // between the payments and the balance.
    doc.changeKobo = 5000;
    EscPos e(32);
    // The method "credit" is shown as "On account", and the same amount returns as the balance
    // owed.
    e.row("Cash", "5,000.00")
        .row("On account", "16,000.00")
        .row("Change", "50.00", true)
        .row("Balance owed", "16,000.00", true);
    EXPECT_EQ(blocksDump(doc, only({"payments", "balance"}), roll(32)), dumpOf(e));
}

TEST(ThermalBlocks, ItemLinesWithPricesOptionsAndUnitPrice) {
    PrintDoc doc = receipt();
    // The first line has a quantity above one and options long enough to wrap; the second has
    // neither.
    doc.lines = {{"Jollof rice (Large)", 2, 530000, 1060000,
                  "Chicken, Boiled egg, Plantain, Extra pepper sauce"},
                 {"Suya", 1, 200000, 200000, ""}};
    EscPos priced(32);
    // Options are indented by three spaces on each wrapped line. "   Chicken, Boiled egg," takes
    // 23 characters, and " Plantain," would bring it to 33, one more than fits. The unit price
    // follows for the two jollofs but not for the single suya, where it would repeat the amount.
    priced.rule()
        .row("2 x Jollof rice (Large)", "10,600.00")
        .line("   Chicken, Boiled egg,")
        .line("   Plantain, Extra pepper sauce")
        .line("   @ 5,300.00")
        .row("1 x Suya", "2,000.00");
    EXPECT_EQ(blocksDump(doc, only({"item_lines", "item_prices"}), roll(32)), dumpOf(priced));

    EscPos plain(32);
    // Without "item_prices" both the amounts and the unit price disappear, while the options stay.
    plain.rule()
        .line("2 x Jollof rice (Large)")
        .line("   Chicken, Boiled egg,")
        .line("   Plantain, Extra pepper sauce")
        .line("1 x Suya");
    EXPECT_EQ(blocksDump(doc, only({"item_lines"}), roll(32)), dumpOf(plain));

    doc.kind = DocKind::kitchenTicket;
    // A kitchen ticket prints the same items in bold at double size, with the options left in
    // normal size.
    EscPos kitchen(32);
    kitchen.rule()
        .line("2 x Jollof rice (Large)", Align::left, true, 2)
        .line("   Chicken, Boiled egg,")
        .line("   Plantain, Extra pepper sauce")
        .line("1 x Suya", Align::left, true, 2);
    EXPECT_EQ(blocksDump(doc, only({"item_lines"}), roll(32)), dumpOf(kitchen));
}

TEST(ThermalBlocks, CashupRowsAndVariances) {
    PrintDoc doc;
    // An empty second amount means not counted, which is different from the counted zero in the
    // last row.
    doc.shiftRows = {{"Bank transfer", 500000, {}},
                     {"Card", 120000, 125000},
                     {"Cash", 3250000, 3200000},
                     {"Cheque", 0, 0}};
    // Card is 125000 - 120000 = 5000 over and cash 50000 short. Bank transfer was not counted and
    // the last row matches, so neither gets a variance line.
    EscPos e(48);
    e.rule()
        .row("Type", "Expected / Counted")
        .row("Bank transfer", "5,000.00 / -")
        .row("Card", "1,200.00 / 1,250.00")
        .row("Cash", "32,500.00 / 32,000.00")
        .row("Cheque", "0.00 / 0.00")
        .row("Card over", "50.00", true)
        .row("Cash short", "500.00", true);
    EXPECT_EQ(blocksDump(doc, only({"shift_summary", "variance"}), roll(48)), dumpOf(e));
}

TEST(ThermalBlocks, AnXReportListsTheExpectedAmountsAlone) {
    PrintDoc doc;
    // Nothing here has been counted. The second column then disappears from the heading and the
    // rows, and the variance block prints nothing.
    doc.shiftRows = {{"Bank transfer", 500000, {}}, {"Cash", 3250000, {}}};
    EscPos e(48);
    e.rule().row("Type", "Expected").row("Bank transfer", "5,000.00").row("Cash", "32,500.00");
    EXPECT_EQ(blocksDump(doc, only({"shift_summary", "variance"}), roll(48)), dumpOf(e));
}

TEST(ThermalBlocks, SignatureLineFillsTheWidth) {
    for (int width : {32, 48}) {
        EscPos e(width);
        // "Signed: " takes 8 characters, so the underscores fill the rest: 24 on a 32-character
        // roll and 40 on a 48-character one.
        e.feed(2).line("Signed: " + std::string(static_cast<std::size_t>(width - 8), '_'));
        EXPECT_EQ(blocksDump(PrintDoc{}, only({"signature"}), roll(width)), dumpOf(e));
    }
    // Looks for the finished text in the dump, so the check does not rest on the same width
    // arithmetic for both sides.
    const std::string line48 = blocksDump(PrintDoc{}, only({"signature"}), roll(48));
    EXPECT_NE(line48.find("\"Signed: " + std::string(40, '_') + "\" LF"), std::string::npos);
}

TEST(ThermalJob, WidthFallsBackTo48) {
    // Stored widths that cannot be used: none at all, zero, negative, a number kept as text, and a
    // fraction.
    const std::vector<Json> stored = {nullptr, 0, -5, "32", 2.5};
    EscPos rule48(48);
    rule48.rule();
    for (const Json& value : stored) {
        Json printer = Json::object();
        // Null stands for a key that is absent, so it is not written into the profile.
        if (!value.is_null()) printer["chars_per_line"] = value;
        EXPECT_EQ(blocksDump(PrintDoc{}, only({"notes"}), PrinterProfile(printer)), "");
        PrintDoc doc;
        doc.notes = "x";
        // The rule is as wide as the paper, so comparing it with a rule of 48 shows which width
        // was chosen.
        EXPECT_EQ(blocksDump(doc, only({"notes"}), PrinterProfile(printer)),
                  dumpOf(EscPos(48).rule().line("x")))
            << value.dump();
    }
}

TEST(ThermalJob, StartAndEndAroundTheBlocks) {
    struct Case {
        const char* name;
        bool reprint;
        bool openDrawer;
        Json printer;
        // What the end of the job should contain, which is not the same as what the printer has: a
        // drawer needs the printer's switch, the caller's request and a document that is not a
        // reprint.
        bool cut, drawer;
    };
    const Json both{{"cutter", true}, {"cash_drawer", true}};
    const std::vector<Case> cases = {
        {"cutter and drawer, asked", false, true, both, true, true},
        {"drawer not asked", false, false, both, true, false},
        {"no drawer on the printer", false, true, Json{{"cutter", true}}, true, false},
        {"drawer switch not exactly true", false, true, Json{{"cash_drawer", "true"}}, false,
         false},
        {"reprint never opens the drawer", true, true, both, true, false},
    };
    for (const auto& c : cases) {
        PrintDoc doc;
        doc.reprint = c.reprint;
        EscPos e(48);
        e.init();
        // A reprint carries its banner twice, first at double size and then at normal size, right
        // after the reset and before any block.
        if (c.reprint) e.line("*** REPRINT ***", Align::center, true, 2);
        if (c.reprint) e.line("*** REPRINT ***", Align::center, true, 1);
        // The paper is fed before the cut so that the last lines are past the blade. The drawer
        // pulse comes last.
        e.feed(3);
        if (c.cut) e.cut();
        if (c.drawer) e.drawer();
        // An empty layout leaves just the frame of the job, which is why the whole job can be
        // compared.
        EXPECT_EQ(escposDump(
                      thermalBytes(doc, DocumentLayout{}, PrinterProfile(c.printer), c.openDrawer)),
                  dumpOf(e))
            << c.name;
    }
}

TEST(ThermalJob, TestPageUsesItsOwnBlocksAndTheReceiptLayoutsTexts) {
    // Fixes the current time, so a date taken from the clock is the same in each run.
    test::FakeClock clock("2024-05-03T21:05:00Z");
    const PrinterProfile profile = roll(48, {{"print_qr", true}});
    PrintDoc page = testDoc(printPack(), profile);
    // Names blocks and texts that a test page must ignore, so their absence from the dump means
    // something.
    const DocumentLayout receiptLayout{
        .blocks = {"footer", "signature"}, .headerText = "Header", .footerText = "Footer"};
    // Prices show though the layout has no "item_prices"; header, footer and signature do not.
    const std::string dump = blocksDump(page, receiptLayout, profile);
    EXPECT_EQ(dump,
              blocksDump(
                  [&] {
                      auto d = page;
                      // As a receipt the same content follows the layout it is given. Listing the
                      // blocks there spells out the set that a test page is expected to use by
                      // itself.
                      d.kind = DocKind::receipt;
                      return d;
                  }(),
                  DocumentLayout{.blocks = {"business", "document_info", "item_lines",
                                            "item_prices", "totals", "payments", "notes", "qr"}},
                  profile));
    EXPECT_NE(dump.find("\"   @ 500.00\" LF"), std::string::npos);
    EXPECT_EQ(dump.find("Footer"), std::string::npos);
}

// Hostile text in a stored sale (a peer's entry, the back office's reply) never reaches the printer
// as a command. The pulse and cut below are what the old QR store let through: its 16-bit length
// wrapped for a 65.5 KB code, and the printer read the tail as commands.
const std::string kPulse("\x1bp\x00\x19\xfa", 5);
// The length is given explicitly for both strings because the pulse contains a zero byte, at which
// a plain C string would end.
const std::string kCut("\x1dVB\x03", 4);

// Commands the printer would obey anywhere in the job: the dump shows one command a line.
std::size_t commandCount(const Bytes& job, std::string_view command) {
    // Text lines in the dump begin with a quotation mark, so a command's name printed as text is
    // not counted.
    std::size_t count = 0;
    std::istringstream lines(escposDump(job));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(command)) ++count;
    }
    return count;
}

TEST(ThermalHostile, AHugeReceiptCodePrintsASentenceAndNoCommand) {
    const RosterPack pack = printPack();
    // Has a cutter, a drawer and the QR switch on, so a missing command below is not due to the
    // printer.
    const PrinterProfile front = printersOf(pack)[0]; // cutter, drawer, QR
    const std::string base = pack.receiptUrlBase();
    // After the wrap the printer would have read 10 bytes as the QR data: 3 of the header, 7 of
    // the code; the pulse and the cut come right after.
    std::string code = std::string(7, 'A') + kPulse + kCut;
    code += std::string(65536 - 3 + 10 - base.size() - code.size(), 'B');
    // With the 3 header bytes the length is 65546, and 65546 - 65536 = 10, which is what would be
    // left of it in 16 bits.
    ASSERT_EQ(base.size() + code.size(), 65543u);

    struct Case {
        const char* name;
        std::function<void(LogEntry&)> carry;
    };
    // The receipt code can come from either of two places in an entry, and both must lead to the
    // same result.
    const std::vector<Case> cases = {
        {"in the payload", [&](LogEntry& e) { e.payload["receipt_code"] = code; }},
        {"in the back office's reply", [&](LogEntry& e) { e.serverOut["receipt_code"] = code; }},
    };
    for (const auto& c : cases) {
        LogEntry sale = creditSale();
        c.carry(sale);
        const PrintDoc doc = saleDoc(sale, pack, "Adaeze Okafor", {.reprint = true});
        // Proves that the long code really got into the document; otherwise the counts below would
        // be met without testing anything.
        ASSERT_EQ(doc.qrUrl, base + code);
        // Asks for the drawer on a printer that has one, so the reprint rule alone keeps it shut.
        const Bytes job = thermalBytes(doc, layoutOf(pack, DocKind::receipt), front, true);
        EXPECT_EQ(commandCount(job, "ESC p"), 0u) << c.name << ": a reprint never opens the drawer";
        EXPECT_EQ(commandCount(job, "GS V"), 1u) << c.name << ": only the job's own cut";
        EXPECT_EQ(commandCount(job, "GS ( k"), 0u) << c.name << ": no QR at all";
        // The sentence that takes the place of the code, wrapped and centred as it should stand in
        // the job. The caption that belongs to a code must be gone as well.
        const std::string sentence = dumpOf(EscPos(48).wrapped(kQrUnprintable, Align::center));
        EXPECT_NE(escposDump(job).find(sentence), std::string::npos) << escposDump(job);
        EXPECT_EQ(escposDump(job).find("Scan for your receipt online"), std::string::npos);
    }
}

TEST(ThermalHostile, NoTextOfAPayloadReachesThePrinterAsAControlByte) {
    // Mixes whole commands with single control characters and the delete byte, between an "x" and
    // a "y" that are ordinary text.
    const std::string hostile = "x" + kPulse + kCut + "\t\r\n\x1b@\x1d!\x11" + "\x7f" + "y";
    LogEntry sale = cashSale();
    for (const char* key : {"number", "receipt_code"})
        sale.payload[key] = hostile;
    // The number is set in the reply too, so whichever source is used carries the same bytes.
    sale.serverOut = Json{{"number", hostile}};
    sale.payload["payments"] = Json::array({Json{{"method", hostile}, {"amount_kobo", 5}}});
    // The ids match nothing in the pack, so no name from there can replace them.
    sale.payload["lines"].push_back(Json{{"product_id", hostile},
                                         {"variant_id", hostile},
                                         {"quantity", 1},
                                         {"modifier_ids", Json::array({hostile})}});
    const RosterPack pack = printPack();
    // No cutter and no drawer: every ESC p or GS V in the job would have come from the payload.
    const PrinterProfile bare = roll(48, {{"print_qr", true}});
    // Three kinds of document, since items and headings are not printed alike for each.
    for (const DocKind kind : {DocKind::receipt, DocKind::kitchenTicket, DocKind::invoice}) {
        const PrintDoc doc = saleDoc(sale, pack, hostile, {.kind = kind, .customer = hostile});
        const Bytes job = thermalBytes(doc, builtInReceiptLayout(), bare, true);
        EXPECT_EQ(commandCount(job, "ESC p"), 0u) << wireName(kind);
        EXPECT_EQ(commandCount(job, "GS V"), 0u) << wireName(kind);
        // The text contains a reset command too, so a count of one shows that it did not get
        // through.
        EXPECT_EQ(commandCount(job, "ESC @"), 1u) << wireName(kind) << ": only the job's own reset";
        EXPECT_EQ(commandCount(job, "0x"), 0u) << escposDump(job);
    }
}

// What the fuzzer drives: a sale read from its payload alone, with an empty pack.
TEST(ThermalHostile, ASaleFromItsPayloadAloneStillPrints) {
    LogEntry sale;
    sale.kind = "sale";
    // Wrong types throughout: a quantity in words, a number where a line should be, and an object
    // where a list of payments should be. The total is the lowest 64-bit value, which has no
    // positive counterpart in that type.
    sale.payload = Json{{"lines", Json::array({Json{{"quantity", "two"}}, 7})},
                        {"payments", Json{{"method", "cash"}}},
                        {"total_kobo", std::numeric_limits<Kobo>::min()}};
    const RosterPack empty(Json::object());
    const PrintDoc doc = saleDoc(sale, empty, "");
    // Both odd entries still become lines, and a line without a product name is called "Item".
    EXPECT_EQ(doc.lines.size(), 2u);
    EXPECT_EQ(doc.lines[0].name, "Item");
    const Bytes job =
        thermalBytes(doc, layoutOf(empty, DocKind::receipt), PrinterProfile(nullptr), true);
    EXPECT_NE(escposDump(job).find("\"TOTAL (NGN)"), std::string::npos);
}

// A cashier who typed an absurd expense: expected cash far below zero, and the difference from
// what was counted does not fit in 64 bits. It is printed exactly, never wrapped.
TEST(ThermalHostile, ACashupVarianceBeyond64BitsIsPrintedExactly) {
    constexpr Kobo kMax = std::numeric_limits<Kobo>::max();
    PrintDoc doc;
    // 50000 - (10000 - kMax) is kMax + 40000, or 9223372036854815807 kobo. The other two rows span
    // the full 64-bit range in opposite directions: 2^64 - 1 kobo, once over and once short.
    doc.shiftRows = {{"Cash", 10000 - kMax, 50000},
                     {"Card", std::numeric_limits<Kobo>::min(), kMax},
                     {"Transfer", kMax, std::numeric_limits<Kobo>::min()}};
    EscPos e(48);
    e.row("Cash over", "92,233,720,368,548,158.07", true)
        .row("Card over", "184,467,440,737,095,516.15", true)
        .row("Transfer short", "184,467,440,737,095,516.15", true);
    EXPECT_EQ(blocksDump(doc, only({"variance"}), roll(48)), dumpOf(e));
}

// Golden jobs: the dump of each job is checked in under tests/printing/golden so a reviewer can
// read what the printer gets. MOVANI_UPDATE_GOLDEN=1 rewrites them after a deliberate change.
struct Golden {
    const char* file;
    // Builds the job when called, so the loop below makes one job at a time.
    std::function<Bytes()> job;
};

// Reads the bytes unchanged, line ends included. A file that cannot be opened gives an empty
// string, so the comparison fails and names it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ThermalGolden, JobsMatchTheirCheckedInDumps) {
    test::FakeClock clock("2024-05-03T21:05:00Z");
    const RosterPack pack = printPack();
    const auto profiles = printersOf(pack);
    // Stops the test here if the number differs, since the next lines index the vector and keep
    // references into it.
    ASSERT_EQ(profiles.size(), 3u);
    const PrinterProfile& front = profiles[0];
    const PrinterProfile& pocket = profiles[1];
    const PrinterProfile& kitchen = profiles[2];
    // Shared by the first two cases, so the difference between those two dumps comes from the
    // printer alone.
    const PrintDoc cash = saleDoc(cashSale(), pack, "Adaeze Okafor",
                                  {.kind = DocKind::receipt, .changeKobo = 172500});
    const std::vector<ShiftRow> rows = {
        {"Bank transfer", 500000, {}}, {"Card", 120000, 125000}, {"Cash", 3250000, 3200000}};

    const std::vector<Golden> cases = {
        {"receipt_80mm.txt",
         [&] { return thermalBytes(cash, layoutOf(pack, DocKind::receipt), front, true); }},
        {"receipt_58mm.txt",
         [&] { return thermalBytes(cash, layoutOf(pack, DocKind::receipt), pocket, true); }},
        {"reprint_80mm.txt",
         [&] {
             // Combines a reprint with a request for the drawer and a printer that has one, so the
             // stored dump also records that no pulse is sent.
             const PrintDoc again =
                 saleDoc(creditSale(), pack, "Adaeze Okafor",
                         {.kind = DocKind::receipt, .reprint = true, .customer = "Eko Hotels"});
             return thermalBytes(again, layoutOf(pack, DocKind::receipt), front, true);
         }},
        {"kitchen_ticket.txt",
         [&] {
             const PrintDoc ticket =
                 saleDoc(cashSale(), pack, "Adaeze Okafor", {.kind = DocKind::kitchenTicket});
             return thermalBytes(ticket, layoutOf(pack, DocKind::kitchenTicket), kitchen, false);
         }},
        {"cashup_80mm.txt",
         [&] {
             // The note is longer than a line of 48 characters and has to wrap. The rows cover an
             // uncounted type, a surplus and a shortage.
             const PrintDoc cashup = cashupDoc(pack, "Tunde Bakare",
                                               "Till short by 500.00. Card over: tip left on "
                                               "the card machine, per Tunde.",
                                               rows, "Shift opened 3 May 08:01");
             return thermalBytes(cashup, layoutOf(pack, DocKind::cashup), front, false);
         }},
        {"test_page_80mm.txt",
         [&] {
             return thermalBytes(testDoc(pack, front), layoutOf(pack, DocKind::receipt), front,
                                 false);
         }},
    };
    // Being set is enough: an empty value or "0" also turns updating on.
    const bool update = std::getenv("MOVANI_UPDATE_GOLDEN") != nullptr;
    for (const auto& c : cases) {
        const std::string path = std::string(MOVANI_GOLDEN_DIR) + "/" + c.file;
        const std::string actual = escposDump(c.job());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // readFile opens it below.
        if (update) std::ofstream(path, std::ios::binary) << actual;
        EXPECT_EQ(actual, readFile(path)) << c.file << " differs; if the change is intended, run "
                                          << "with MOVANI_UPDATE_GOLDEN=1 and review the diff";
    }
}

} // namespace
} // namespace movani
