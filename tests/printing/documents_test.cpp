/*
 * Checks how a stored sale, a shift or a printer profile becomes a PrintDoc, the plain record of
 * titles, rows and amounts that is printed. Most tests take a fixture sale or pack body, change a
 * few JSON fields, build the document and compare the result, so the expected figures depend on
 * the shared fixtures. Sale facts come from the log entry, while shop details, price book, layouts
 * and printers come from the roster pack. Absent or wrongly typed JSON is expected to fall back to
 * a default; the one error expected here is a balance that does not fit in Kobo.
 */
#include "printing/documents.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printing/print_fixture.h"
#include "support/fake_clock.h"

namespace movani {
namespace {

using test::block;
using test::cashSale;
using test::creditSale;
using test::printPack;
using test::printPackBody;
using test::saleLine;

// The top of the Kobo range. Two of these added together no longer fit, which is how the balance
// tests below reach the limit; its negative does fit, so it can be stored as a payment.
constexpr Kobo kMax = std::numeric_limits<Kobo>::max();

// Builds the fixture body anew on each call and applies the change before the pack is constructed,
// so an edit made for one case cannot reach another and the pack reads the edited JSON from the
// start.
RosterPack packWith(const std::function<void(Json&)>& change) {
    Json body = printPackBody();
    change(body);
    return RosterPack(std::move(body));
}

TEST(SaleDoc, ReceiptCarriesTheStoredSaleAndThePack) {
    // The change is handed in by the caller, not worked out from the sale. The Cash row below
    // holds 1827500, net of that change: with 172500 handed back, the customer gave 2000000 kobo.
    const PrintDoc doc =
        saleDoc(cashSale(), printPack(), "Adaeze Okafor",
                {.kind = DocKind::receipt, .reprint = false, .changeKobo = 172500});
    // The figures tie together: the line totals 1060000 + 450000 + 200000 give the subtotal
    // 1710000, less the discount 10000 leaves 1700000, and 750 basis points (7.5%) of that is
    // 127500 VAT. VAT is not inclusive here, so it is added on top for 1827500. When a fixture
    // price changes, these have to change with it.
    const PrintDoc expected{
        .kind = DocKind::receipt,
        .title = "Receipt",
        .business = "Mama Nkechi Kitchens",
        .branchLine = "Lekki Phase 1, 12 Admiralty Way, Lekki, +234 803 555 0101",
        .number = "C1-240503-0042",
        .date = "3 May 19:42",
        .counterCode = "C1",
        .servedBy = "Adaeze Okafor",
        .customer = "",
        .lines = {{"Jollof rice (Large)", 2, 530000, 1060000, "Chicken, Boiled egg"},
                  {"Chapman", 3, 150000, 450000, ""},
                  {"Suya", 1, 200000, 200000, ""}},
        .subtotalKobo = 1710000,
        .discountKobo = 10000,
        .vatKobo = 127500,
        .vatRateBp = 750,
        .vatInclusive = false,
        .totalKobo = 1827500,
        .payments = {{"Cash", 1827500}},
        .changeKobo = 172500,
        .balanceKobo = 0,
        .qrUrl = "https://r.movani.example/LEK/7KQ2M9XH4PZA",
        .notes = "",
        .shiftRows = {},
        .reprint = false,
    };
    EXPECT_EQ(doc, expected);
}

TEST(SaleDoc, KindSetsTheTitle) {
    // A sale printed under any other kind is titled as a receipt.
    const std::vector<std::pair<DocKind, std::string>> cases = {{DocKind::receipt, "Receipt"},
                                                                {DocKind::invoice, "VAT invoice"},
                                                                {DocKind::kitchenTicket, "Kitchen"},
                                                                {DocKind::cashup, "Receipt"},
                                                                {DocKind::test, "Receipt"}};
    for (const auto& [kind, title] : cases) {
        const PrintDoc doc = saleDoc(cashSale(), printPack(), "", {.kind = kind});
        EXPECT_EQ(doc.title, title) << wireName(kind);
        // The kind is kept as asked even when the title falls back, so a cashup request gives a
        // document of kind cashup titled Receipt.
        EXPECT_EQ(doc.kind, kind);
    }
}

// One sale has one number on every paper and screen: the counter's own, even after upload; the
// back office's receipt code still wins, since its online receipt is the one the QR opens.
TEST(SaleDoc, TheCountersNumberStaysAndTheBackOfficesReceiptCodeWinsOnceUploaded) {
    // serverOut is the back office's reply, an empty object until the sale is uploaded.
    // payloadCode is Json and not a string so that one case can store null, which is a different
    // input from an empty code.
    struct Case {
        const char* name;
        Json serverOut;
        std::string urlBase;
        Json payloadCode;
        std::string number, qr;
    };
    const std::string base = "https://r.example/";
    // The QR address is the pack's url base followed by a receipt code. The code comes from the
    // reply if it has one, else from the sale's payload: with SRVCODE in the reply and OWNCODE in
    // the payload, the address ends in SRVCODE. If the base or the code is missing there is no
    // address at all, not half of one.
    const std::vector<Case> cases = {
        {"before upload: the counter's own", Json::object(), base, "OWNCODE", "C1-240503-0042",
         base + "OWNCODE"},
        {"after upload: the back office's code, the counter's number",
         Json{{"number", "LEK-000913"}, {"receipt_code", "SRVCODE"}}, base, "OWNCODE",
         "C1-240503-0042", base + "SRVCODE"},
        {"reply without a code keeps the own code", Json{{"number", "LEK-000913"}}, base, "OWNCODE",
         "C1-240503-0042", base + "OWNCODE"},
        {"empty url base: no QR", Json::object(), "", "OWNCODE", "C1-240503-0042", ""},
        {"no receipt code: no QR", Json::object(), base, nullptr, "C1-240503-0042", ""},
        {"empty receipt code: no QR", Json::object(), base, "", "C1-240503-0042", ""},
    };
    for (const auto& c : cases) {
        LogEntry sale = cashSale();
        sale.serverOut = c.serverOut;
        sale.payload["receipt_code"] = c.payloadCode;
        const RosterPack pack = packWith([&](Json& b) { b["receipt_url_base"] = c.urlBase; });
        const PrintDoc doc = saleDoc(sale, pack, "");
        EXPECT_EQ(doc.number, c.number) << c.name;
        EXPECT_EQ(doc.qrUrl, c.qr) << c.name;
    }
}

TEST(SaleDoc, BalanceIsWhatOnAccountLeftOpen) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Kobo>> payments;
        Kobo total, balance;
    };
    // The balance is the total less each payment whose method is not credit. With a total of 7000,
    // 5000 in cash and 2000 on credit, 7000 - 5000 leaves 2000. The result is not held at zero: a
    // card payment of 8000 gives -1000. In the three-card case the running sum reaches twice kMax
    // before the negative amount brings it back to kMax, and the balance is 0.
    const std::vector<Case> cases = {
        {"cash and on account", {{"cash", 5000}, {"credit", 2000}}, 7000, 2000},
        {"cash net of change", {{"cash", 7000}}, 7000, 0},
        {"card over the total", {{"card", 8000}}, 7000, -1000},
        {"unknown method counts as paid", {{"voucher", 7000}}, 7000, 0},
        // On account is the wire word, never the label a screen shows for it.
        {"the label is not the method", {{"On account", 7000}}, 7000, 0},
        // Payment amounts from a peer's entry are added in 128 bits.
        {"sums that pass 64 bits and come back",
         {{"card", kMax}, {"card", kMax}, {"card", -kMax}},
         kMax,
         0},
        {"the largest balance", {{"card", 0}}, kMax, kMax},
    };
    for (const auto& c : cases) {
        LogEntry sale = cashSale();
        sale.payload["total_kobo"] = c.total;
        // Drops the fixture's own payments, which would otherwise be subtracted as well.
        sale.payload["payments"] = Json::array();
        for (const auto& [method, amount] : c.payments) {
            sale.payload["payments"].push_back(Json{{"method", method}, {"amount_kobo", amount}});
        }
        EXPECT_EQ(saleDoc(sale, printPack(), "").balanceKobo, c.balance) << c.name;
    }
    // Here the method word has two uses: the row shows it as a label, while the balance equals the
    // credit row because only the 500000 in cash counts as paid.
    const PrintDoc credit = saleDoc(creditSale(), printPack(), "");
    EXPECT_EQ(credit.payments,
              (std::vector<PaymentRow>{{"Cash", 500000}, {"On account", 1600000}}));
    EXPECT_EQ(credit.balanceKobo, 1600000);
}

// The negative card payment is subtracted from the total, so the balance is kMax + kMax, which
// Kobo cannot hold. The credit row does not count as paid and so does not bring the figure back
// down.
TEST(SaleDoc, ABalanceBeyond64BitsIsASentenceNotAWrappedFigure) {
    LogEntry sale = cashSale();
    sale.payload["total_kobo"] = kMax;
    sale.payload["payments"] = Json::array({Json{{"method", "card"}, {"amount_kobo", -kMax}},
                                            Json{{"method", "credit"}, {"amount_kobo", kMax}}});
    // Caught by hand and not with EXPECT_THROW because the wording is checked too. Another
    // exception type is not caught here and fails the test.
    try {
        (void)saleDoc(sale, printPack(), "");
        ADD_FAILURE() << "no error";
    } catch (const AmountTooLarge& error) {
        EXPECT_EQ(std::string(error.what()),
                  "This sale's payments come to more than a till can count, so its document "
                  "cannot be printed; ask the back office to check the sale.");
    }
}

TEST(SaleDoc, PaymentLabels) {
    // A method the till does not know is printed as stored, so voucher stays voucher and an empty
    // method stays empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cash", "Cash"},         {"transfer", "Bank transfer"}, {"card", "Card"},
        {"credit", "On account"}, {"voucher", "voucher"},        {"", ""}};
    for (const auto& [method, label] : cases)
        EXPECT_EQ(paymentLabel(method), label) << method;
    // Runs over the list of known methods to check that the label found from the wire word agrees
    // with the label found from the enum. A method added to that list is covered without a new
    // case.
    for (const PaymentMethod method : kPaymentMethods) {
        EXPECT_EQ(paymentMethodFrom(wireName(method)), method) << wireName(method);
        EXPECT_EQ(paymentLabel(wireName(method)), label(method));
    }
    // Parsing takes the exact wire word: a capital letter or the printed label gives no method.
    EXPECT_EQ(paymentMethodFrom("Cash"), std::nullopt);
    EXPECT_EQ(paymentMethodFrom("On account"), std::nullopt);
}

TEST(DocKinds, WireNamesRoundTrip) {
    // Each kind must come back from its own wire name, so two kinds sharing one name would fail
    // here.
    for (const DocKind kind : kDocKinds)
        EXPECT_EQ(docKindFrom(wireName(kind)), kind) << wireName(kind);
    EXPECT_EQ(wireName(DocKind::kitchenTicket), "kitchen_ticket");
    EXPECT_EQ(docKindFrom("Receipt"), std::nullopt);
}

TEST(SaleDoc, VatInclusiveUnlessExactlyFalse) {
    // Only the JSON boolean false means that VAT comes on top. Null, the string "false" and the
    // number 0 all read as inclusive, so a badly stored flag does not make the document say VAT
    // was added.
    const std::vector<std::pair<Json, bool>> cases = {
        {false, false}, {true, true}, {nullptr, true}, {"false", true}, {0, true}};
    for (const auto& [stored, inclusive] : cases) {
        LogEntry sale = cashSale();
        sale.payload["vat_inclusive"] = stored;
        EXPECT_EQ(saleDoc(sale, printPack(), "").vatInclusive, inclusive) << stored.dump();
    }
    LogEntry sale = cashSale();
    // A payload without the key must behave like one that holds null.
    sale.payload.erase("vat_inclusive");
    EXPECT_TRUE(saleDoc(sale, printPack(), "").vatInclusive);
}

TEST(SaleDoc, MissingOrOddFieldsPrintEmptyAndZero) {
    LogEntry sale = cashSale();
    sale.occurredAt = "not a time";
    // Replaces the whole payload, so the sale number is gone as well. The values left have the
    // wrong type: a numeric product id, a line that is a bare string, an amount held as text and a
    // fractional total. They read as empty or zero; 1.5 is not rounded and "12" is not parsed.
    sale.payload = Json{{"lines", Json::array({Json{{"product_id", 5}}, "junk"})},
                        {"payments", Json::array({Json{{"amount_kobo", "12"}}})},
                        {"total_kobo", 1.5}};
    // A pack with a price book and nothing else. With the payload stripped too, the business, the
    // branch and the VAT rate have no source.
    const RosterPack bare(Json{{"price_book", test::priceBookBody()}});
    PrintDoc doc;
    // ASSERT_NO_THROW runs its statement in a block of its own, so doc has to be declared before
    // it for the checks below to see it.
    ASSERT_NO_THROW(doc = saleDoc(sale, bare, ""));
    EXPECT_EQ(doc.number, "");
    EXPECT_EQ(doc.date, "");
    EXPECT_EQ(doc.business, "");
    EXPECT_EQ(doc.branchLine, "");
    EXPECT_EQ(doc.vatRateBp, 0);
    EXPECT_EQ(doc.totalKobo, 0);
    // The line that is not an object still takes a row, so the document has as many lines as the
    // sale stored.
    EXPECT_EQ(doc.lines, (std::vector<DocLine>{{"Item", 0, 0, 0, ""}, {"Item", 0, 0, 0, ""}}));
    EXPECT_EQ(doc.payments, (std::vector<PaymentRow>{{"", 0}}));
}

TEST(SaleDocLines, NameFromThePriceBook) {
    struct Case {
        const char* name;
        Json line;
        std::string expected;
    };
    // The product is looked up first and the variant within it. A variant that is gone drops only
    // the part in brackets, while a product that is gone gives Item, even though v-jollof-lrg
    // still belongs to another product in the book.
    const std::vector<Case> cases = {
        {"variant", saleLine("p-jollof", "v-jollof-lrg", 1, 0), "Jollof rice (Large)"},
        {"no variant", saleLine("p-chapman", nullptr, 1, 0), "Chapman"},
        {"variant the product no longer has", saleLine("p-jollof", "v-gone", 1, 0), "Jollof rice"},
        {"product not in the book", saleLine("p-gone", "v-jollof-lrg", 1, 0), "Item"},
        {"no product id", Json{{"quantity", 1}}, "Item"},
    };
    const RosterPack pack = printPack();
    for (const auto& c : cases)
        EXPECT_EQ(_lineName(pack, c.line), c.expected) << c.name;
}

TEST(SaleDocLines, OptionsFollowThePriceBooksOrder) {
    struct Case {
        const char* name;
        Json ids;
        std::string expected;
    };
    // The order in which the picks were stored is lost, and equal picks are merged. Three
    // m-plantain around one m-chicken become "Chicken, Plantain ×3"; a count is printed only above
    // one.
    const std::vector<Case> cases = {
        // The book lists Protein before Extras; a map by group id would put Extras first.
        {"reverse of the book's order", Json::array({"m-egg", "m-plantain", "m-chicken"}),
         "Chicken, Plantain, Boiled egg"},
        {"inside one group", Json::array({"m-fish", "m-chicken"}), "Chicken, Fish"},
        // Picked twice, charged twice: printed with its count.
        {"a repeated pick prints its count", Json::array({"m-egg", "m-egg"}), "Boiled egg ×2"},
        {"a count beside single picks",
         Json::array({"m-plantain", "m-chicken", "m-plantain", "m-plantain"}),
         "Chicken, Plantain ×3"},
        {"unknown ids are skipped", Json::array({"m-gone", "m-beef"}), "Beef"},
        {"none", Json::array(), ""},
        {"not a list", "m-beef", ""},
    };
    const RosterPack pack = printPack();
    for (const auto& c : cases) {
        Json line = saleLine("p-jollof", nullptr, 1, 0);
        line["modifier_ids"] = c.ids;
        EXPECT_EQ(_options(pack, line), c.expected) << c.name;
    }
    // An absent list reads the same as an empty one.
    Json line = saleLine("p-jollof", nullptr, 1, 0);
    line.erase("modifier_ids");
    EXPECT_EQ(_options(pack, line), "");
}

TEST(SaleDoc, BranchLineKeepsTheNonBlankParts) {
    struct Case {
        const char* name;
        Json branch;
        std::string expected;
    };
    // A part is left out when it is missing or nothing but spaces, and no comma is left behind for
    // it. The blank test does not trim what is printed, so " Lekki " keeps its spaces.
    const std::vector<Case> cases = {
        {"all three", Json{{"name", "Lekki"}, {"address", "12 Way"}, {"phone", "0803"}},
         "Lekki, 12 Way, 0803"},
        {"empty address", Json{{"name", "Lekki"}, {"address", ""}, {"phone", "0803"}},
         "Lekki, 0803"},
        {"blank address, untrimmed name", Json{{"name", " Lekki "}, {"address", "  "}}, " Lekki "},
        {"no branch", nullptr, ""},
    };
    for (const auto& c : cases) {
        const RosterPack pack = packWith([&](Json& b) { b["branch"] = c.branch; });
        EXPECT_EQ(_branchLine(pack), c.expected) << c.name;
    }
}

TEST(Layouts, ComeFromThePackWithTheBuiltInReceiptAsFallback) {
    // With no layouts in the pack, only a receipt has something to fall back on. The other kinds
    // get a default-constructed DocumentLayout, not the receipt's blocks.
    const RosterPack none = packWith([](Json& b) { b.erase("layouts"); });
    const DocumentLayout builtIn = layoutOf(none, DocKind::receipt);
    EXPECT_EQ(builtIn.blocks,
              (std::vector<std::string>{"logo", "business", "header", "document_info", "customer",
                                        "item_lines", "item_prices", "totals", "vat", "payments",
                                        "qr", "footer"}));
    EXPECT_EQ(builtIn.headerText, "");
    EXPECT_EQ(builtIn.footerText, "Thank you. Please come again.");
    for (const DocKind kind :
         {DocKind::invoice, DocKind::kitchenTicket, DocKind::cashup, DocKind::test}) {
        EXPECT_EQ(layoutOf(none, kind), DocumentLayout{}) << wireName(kind);
    }

    const DocumentLayout kitchen = layoutOf(printPack(), DocKind::kitchenTicket);
    EXPECT_EQ(kitchen.blocks,
              (std::vector<std::string>{"document_info", "customer", "item_lines"}));
    EXPECT_TRUE(kitchen.has("item_lines"));
    EXPECT_FALSE(kitchen.has("item_prices"));
}

TEST(Layouts, TakeSwitchedOnBlocksInPackOrderFromTheFirstOfAKind) {
    const RosterPack pack = packWith([](Json& b) {
        // Of the nine entries only totals, business and footer survive. A block needs the boolean
        // true to count as on, so null, false and the string "true" all drop it. An entry with no
        // type, a bare string or a numeric type is passed over without ending the list.
        Json first{
            {"kind", "invoice"},
            {"blocks", Json::array({block("totals"), block("vat", nullptr), block("business"),
                                    block("qr", false), block("notes", "true"), Json{{"on", true}},
                                    "business", Json{{"type", 3}, {"on", true}}, block("footer")})},
            {"header_text", "VAT no. 0123"}};
        // The same kind again: the first entry wins as a whole. Its missing footer text stays
        // empty and is not filled from this one.
        Json second{{"kind", "invoice"},
                    {"blocks", Json::array({block("logo")})},
                    {"footer_text", "second"}};
        // The two unusable entries stand first to show that the search goes on past them.
        b["layouts"] = Json::array({"junk", Json{{"kind", 7}}, first, second});
    });
    const DocumentLayout invoice = layoutOf(pack, DocKind::invoice);
    EXPECT_EQ(invoice.blocks, (std::vector<std::string>{"totals", "business", "footer"}));
    EXPECT_EQ(invoice.headerText, "VAT no. 0123");
    EXPECT_EQ(invoice.footerText, "");
    // With a pack list that has no receipt entry, the built-in one still serves receipts.
    EXPECT_EQ(layoutOf(pack, DocKind::receipt), builtInReceiptLayout());
}

TEST(Printers, ReadEachFieldWithItsDefault) {
    // A profile with no settings must still describe a printer: 80mm paper, 48 characters a line
    // and one copy, with the optional features off.
    const PrinterProfile bare(Json::object());
    EXPECT_EQ(bare.id(), "");
    EXPECT_EQ(bare.name(), "Printer");
    EXPECT_EQ(bare.role(), "receipt");
    EXPECT_EQ(bare.connection(), "windows");
    EXPECT_EQ(bare.address(), "");
    EXPECT_EQ(bare.paper(), "80mm");
    EXPECT_EQ(bare.charsPerLine(), 48);
    EXPECT_FALSE(bare.cutter() || bare.cashDrawer() || bare.printQr() || bare.printLogo());
    EXPECT_EQ(bare.copies(), 1);
    EXPECT_TRUE(bare.isThermal());

    // Copies are held between 1 and 5, so -3 gives 1 and 9 gives 5. A value that is not a JSON
    // integer counts as absent: "3" and 2.0 both give 1, not 3 or 2.
    const std::vector<std::pair<Json, std::int64_t>> copies = {{0, 1}, {-3, 1},  {2, 2},  {5, 5},
                                                               {9, 5}, {"3", 1}, {2.0, 1}};
    for (const auto& [stored, used] : copies) {
        EXPECT_EQ(PrinterProfile(Json{{"copies", stored}}).copies(), used) << stored.dump();
    }
    // The paper name has to match exactly to count as thermal; "80 mm" with a space is treated
    // like a sheet size.
    const std::vector<std::pair<std::string, bool>> papers = {
        {"58mm", true}, {"80mm", true}, {"a4", false}, {"a5", false}, {"80 mm", false}};
    for (const auto& [paper, thermal] : papers) {
        EXPECT_EQ(PrinterProfile(Json{{"paper", paper}}).isThermal(), thermal) << paper;
    }
    // Switches need a real boolean: the string "true" and the number 1 leave them off.
    EXPECT_FALSE(PrinterProfile(Json{{"cutter", "true"}, {"cash_drawer", 1}}).cutter());
    EXPECT_FALSE(PrinterProfile(Json{{"cash_drawer", 1}}).cashDrawer());
}

TEST(Printers, ComeInPackOrderSkippingWhatIsNotAnObject) {
    const RosterPack pack = packWith([](Json& b) {
        b["printers"] = Json::array({test::pocket(), "junk", 4, test::frontTill()});
    });
    const auto printers = printersOf(pack);
    // Stops the test if the size is wrong, since the next lines index the list.
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0].id(), "pr-pocket");
    EXPECT_EQ(printers[1].id(), "pr-front");
    EXPECT_TRUE(printersOf(packWith([](Json& b) { b.erase("printers"); })).empty());
}

TEST(OtherDocs, CashupAndTestPage) {
    // The clock is not passed to any call below, yet both documents take their date from it, so it
    // has to stay alive to the end of the test. 21:05 UTC prints as 22:05, because the date is
    // shown in local time, one hour ahead.
    test::FakeClock clock("2024-05-03T21:05:00Z");
    // The Card row has no third amount, which must stay empty and not turn into zero.
    const std::vector<ShiftRow> rows = {{"Cash", 3250000, 3200000}, {"Card", 120000, {}}};
    const PrintDoc cashup =
        cashupDoc(printPack(), "Tunde Bakare", "Till short.", rows, "Shift opened 3 May 08:01");
    // Fields not named here keep their defaults, so the comparison also checks that a cash-up
    // leaves the sale lines, payments and totals unset.
    PrintDoc expected{.kind = DocKind::cashup,
                      .title = "Cash-up",
                      .business = "Mama Nkechi Kitchens",
                      .branchLine = "Lekki Phase 1, 12 Admiralty Way, Lekki, +234 803 555 0101",
                      .number = "Shift opened 3 May 08:01",
                      .date = "3 May 22:05",
                      .counterCode = "C1",
                      .servedBy = "Tunde Bakare",
                      .notes = "Till short.",
                      .shiftRows = rows};
    EXPECT_EQ(cashup, expected);

    // testDoc makes up its own sale: 2 x 50000 gives 100000, paid in full by cash, with VAT
    // inclusive so that subtotal and total agree. The printer's name stands where a sale has its
    // number.
    const PrintDoc page = testDoc(printPack(), PrinterProfile(test::pocket()));
    EXPECT_EQ(page.kind, DocKind::test);
    EXPECT_EQ(page.title, "Test page");
    EXPECT_EQ(page.number, "Pocket");
    EXPECT_EQ(page.date, "3 May 22:05");
    EXPECT_EQ(page.lines, (std::vector<DocLine>{{"Sample item", 2, 50000, 100000, ""}}));
    EXPECT_EQ(page.payments, (std::vector<PaymentRow>{{"Cash", 100000}}));
    EXPECT_EQ(page.totalKobo, 100000);
    EXPECT_EQ(page.subtotalKobo, 100000);
    EXPECT_TRUE(page.vatInclusive);
    EXPECT_EQ(page.qrUrl, "");
    // A space stays after the connection word although nothing follows it on that line, so the
    // expected text must have it too.
    EXPECT_EQ(page.notes, "Printer: Pocket\nConnection: bluetooth \nPaper: 58mm, 32 characters a "
                          "line.\nIf you can read this, the printer is set up.");
    EXPECT_EQ(testDoc(printPack(), PrinterProfile(Json::object())).notes,
              "Printer: Printer\nConnection: windows \nPaper: 80mm, 48 characters a line.\nIf you "
              "can read this, the printer is set up.");
}

TEST(Documents, AnXReportIsACashUpTitledForAShiftStillOpen) {
    // These figures go into the notes as text, while the shift rows are passed through as they
    // are. Kobo are printed as naira with two decimals, so 1250000 becomes 12,500.00, and the
    // methods appear under their labels. The 1000000 in cash and 250000 by transfer add up to that
    // sales figure.
    ShiftReport report;
    report.figures.salesCount = 3;
    report.figures.salesKobo = 1250000;
    report.figures.voidedCount = 1;
    report.figures.voidedKobo = 150000;
    report.figures.expensesKobo = 50000;
    report.figures.byMethod.add("cash", 1000000);
    report.figures.byMethod.add("transfer", 250000);
    const std::vector<ShiftRow> rows = {{"Cash", 1450000, {}}};
    const PrintDoc doc =
        xReportDoc(printPack(), "Tunde Bakare", report, rows, "Shift opened 3 May 08:01");
    // The fields are compared one by one and the date is left out, as no fake clock is set in this
    // test.
    EXPECT_EQ(doc.kind, DocKind::cashup);
    EXPECT_EQ(doc.title, "X-report");
    EXPECT_EQ(doc.number, "Shift opened 3 May 08:01");
    EXPECT_EQ(doc.servedBy, "Tunde Bakare");
    EXPECT_EQ(doc.shiftRows, rows);
    EXPECT_EQ(doc.notes, "Shift still open: figures so far.\nSales: 3, 12,500.00\nVoided: 1, "
                         "1,500.00\nExpenses: 500.00\nTaken by Cash: 10,000.00\nTaken by Bank "
                         "transfer: 2,500.00");
}

} // namespace
} // namespace movani
