// The back-office screens' texts and rules, without widgets.
#include <gtest/gtest.h>

#include "ui/backroom_fixture.h"
#include "ui/expenses/expense_model.h"
#include "ui/figures/figures_model.h"
#include "ui/printers/printers_model.h"
#include "ui/sales/sales_model.h"
#include "ui/screen_text.h"
#include "ui/shift/shift_model.h"

namespace movani {
namespace {

using test::officeState;
using test::saleEntry;

// ---- Sales

TEST(SalesModel, CardsAreNewestFirstWithCounterCodesPaymentsFlagsAndWaiting) {
    LogEntry own = saleEntry("st-lek-1", "LEK-C1-240501-0001", 250000, {"cash", "transfer"});
    // The builder marks entries as uploaded; clearing it is what brings up the waiting line.
    own.uploaded = false;
    LogEntry peer = saleEntry("st-lek-2", "LEK-C2-240501-0001", 150000, {"card"});
    // The flags are read from the server's answer to the entry, not from the payload the counter
    // wrote.
    peer.serverOut = Json{{"flags", Json::array({"price_below_floor", "late"})}};
    // This station is not in the pack, so its code falls back to a question mark, and mobile_money
    // has no label and is shown as the raw word.
    LogEntry stranger = saleEntry("st-far", "LEK-C9-240501-0001", 80000, {"mobile_money"});
    LogEntry expense = test::expenseEntry("st-lek-1", 5000, "Diesel", "cash");

    // The three sales share one time, so the newest-first order comes from reversing the list: the
    // last entry given becomes the first card. The expense in between makes no card.
    const auto cards = saleCards({own, expense, peer, stranger}, officeState());
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].subtitle, "13:05, counter ?, mobile_money");
    // A card is tall when its subtitle has a second line, whether for flags or for waiting, so the
    // height has to follow the text.
    EXPECT_FALSE(cards[0].tall);
    EXPECT_EQ(cards[1].subtitle, "13:05, counter C2, Card\nFlagged: price_below_floor late");
    EXPECT_TRUE(cards[1].tall);
    EXPECT_EQ(cards[2].subtitle, "13:05, counter C1, Cash, Bank transfer\nWaiting to sync");
    EXPECT_TRUE(cards[2].tall);
    EXPECT_TRUE(cards[2].own);
    EXPECT_FALSE(cards[1].own);
    EXPECT_EQ(cards[2].totalKobo, 250000);
}

TEST(SalesModel, AVoidMarksTheSaleItNames) {
    // The void comes from the other counter, so it is matched to its sale by what the payload
    // names and not by station. It adds no card of its own, which leaves two.
    const auto cards =
        saleCards({saleEntry("st-lek-1", "N-1", 1000), saleEntry("st-lek-1", "N-2", 2000),
                   test::voidEntry("st-lek-2", "N-1")},
                  officeState());
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].title, "N-2");
    EXPECT_FALSE(cards[0].voided);
    EXPECT_EQ(cards[1].title, "N-1  (voided)");
    EXPECT_TRUE(cards[1].voided);
}

TEST(SalesModel, HostileEntriesStillMakeCards) {
    // Each field has the wrong type or cannot be read: a numeric number, a total in words, and
    // payments that are not objects. The card must fall back field by field and not throw or drop
    // the sale.
    LogEntry odd = saleEntry("st-lek-1", "N-1", 1000);
    odd.occurredAt = "yesterday";
    odd.payload =
        Json{{"number", 7}, {"total_kobo", "lots"}, {"payments", Json::array({1, nullptr})}};
    const auto cards = saleCards({odd}, officeState());
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].number, "");
    EXPECT_EQ(cards[0].totalKobo, 0);
    // The separators stay even when the time and the methods are empty, so only the counter code
    // is left between them.
    EXPECT_EQ(cards[0].subtitle, ", counter C1, ");
}

TEST(SalesModel, MenuRules) {
    using A = SaleAction;
    const std::vector<A> printing{A::reprint, A::invoice};
    const StationState state = officeState();
    // Void it and even an own sale on account, seen by a manager, loses both the payment and the
    // void, leaving the two printing actions.
    const auto voidedList =
        saleCards({saleEntry("st-lek-1", "N-1", 1000, {"credit"}, "credit_sale"),
                   test::voidEntry("st-lek-1", "N-1")},
                  state);
    struct Case {
        const char* name;
        LogEntry sale;
        std::string staff;
        std::vector<A> menu;
    };
    // The cases change one thing at a time. A sale on account adds takePayment, the right to void
    // adds voidSale, and another counter's sale removes both whoever is signed in.
    const std::vector<Case> cases{
        {"own cash sale, manager",
         saleEntry("st-lek-1", "N-2", 1000),
         "u-ada",
         {A::reprint, A::invoice, A::voidSale}},
        {"own sale on account, manager",
         saleEntry("st-lek-1", "N-3", 1000, {"credit"}, "credit_sale"),
         "u-ada",
         {A::reprint, A::invoice, A::takePayment, A::voidSale}},
        {"own sale on account, cashier who may not void",
         saleEntry("st-lek-1", "N-3", 1000, {"credit"}, "credit_sale"),
         "u-tunde",
         {A::reprint, A::invoice, A::takePayment}},
        {"another counter's sale, manager",
         saleEntry("st-lek-2", "N-4", 1000, {"credit"}, "credit_sale"), "u-ada", printing},
    };
    // The state is rebuilt for each case because the menu depends on the signed-in person as well
    // as on the card.
    for (const Case& c : cases) {
        const StationState who = officeState(test::packBody(), c.staff);
        const auto cards = saleCards({c.sale}, who);
        EXPECT_EQ(saleMenu(cards.at(0), who.staff), c.menu) << c.name;
    }
    EXPECT_EQ(saleMenu(voidedList.at(0), state.staff), printing) << "voided";
    // Without a staff member there is nobody whose permissions could allow a void, so an own sale
    // offers printing alone.
    EXPECT_EQ(saleMenu(saleCards({saleEntry("st-lek-1", "N-5", 1)}, state).at(0), std::nullopt),
              printing)
        << "nobody signed in";
    EXPECT_EQ(actionLabel(A::voidSale), "Void sale");
}

TEST(SalesModel, PrintedMessage) {
    // An empty list of problems means success. Otherwise the problems are joined with spaces into
    // one message, and the second field marks it as an error.
    EXPECT_EQ(printedMessage({}), (ScreenMessage{"Sent to the printer.", false}));
    EXPECT_EQ(printedMessage({"Paper out.", "Lid open."}),
              (ScreenMessage{"Paper out. Lid open.", true}));
}

// ---- Shift

TEST(ShiftModel, VarianceLines) {
    struct Case {
        const char* typed;
        Kobo expected;
        Variance line;
    };
    // Counts are typed in naira and compared in kobo: 990 is 99000, which is 1000 under 100000, so
    // ₦10.00 short; 1010.5 is 101050, so ₦10.50 over. Blank or unreadable text gives an empty line
    // and not a shortage of the full amount, while a typed 0 is a real count.
    const std::vector<Case> cases{
        {"", 100000, {}},
        {"abc", 100000, {}},
        {"1,000", 100000, {"Balanced", VarianceTone::balanced}},
        {"990", 100000, {"₦10.00 short", VarianceTone::off}},
        {"1010.5", 100000, {"₦10.50 over", VarianceTone::off}},
        {"0", 0, {"Balanced", VarianceTone::balanced}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varianceLine(c.typed, c.expected), c.line) << c.typed;
    // Zero gives empty text, so a screen has nothing to show for a payment type without voided
    // sales.
    EXPECT_EQ(voidedLine(0), "");
    EXPECT_EQ(voidedLine(150000), "Includes ₦1,500.00 from voided sales");
}

TEST(ShiftModel, CountsAreReadInOrderAndTheFirstMissingOneIsNamed) {
    // The counts are positional: cash, then bank transfer, then card. Reading stops at the first
    // one that is blank or unreadable.
    EXPECT_EQ(*readCounts({"", "", ""}).problem, "Enter the count for Cash (0 if none).");
    // Both the transfer and the card are unusable here, and only the earlier one is named.
    EXPECT_EQ(*readCounts({"5", "x", ""}).problem,
              "Enter the count for Bank transfer (0 if none).");
    EXPECT_EQ(*readCounts({"5", "0", ""}).problem, "Enter the count for Card (0 if none).");
    // A zero is accepted as a count, and thousands commas and a single decimal are read: 5,000.5
    // becomes 500050 kobo.
    const CountReading ok = readCounts({"5,000.5", "0", "12"});
    EXPECT_FALSE(ok.problem);
    EXPECT_EQ(ok.counted, (CountedAmounts{{"cash", 500050}, {"transfer", 0}, {"card", 1200}}));
}

TEST(ShiftModel, TitleAndClosedMessage) {
    // The opening time is stored in UTC, so 07:30 has to appear as 08:30 in Lagos, one hour ahead.
    ShiftInfo shift{"sh-1", "2024-05-01T07:30:00Z", 500000, "Adaeze Okafor"};
    const QString title = shiftTitle(shift, officeState());
    EXPECT_TRUE(title.startsWith("Shift opened ")) << title.toStdString();
    EXPECT_TRUE(title.contains("08:30")) << title.toStdString();
    EXPECT_TRUE(title.endsWith(" by Adaeze Okafor"));
    // With no name recorded the whole ending goes, so the title never stops at a dangling "by".
    shift.by = "";
    EXPECT_FALSE(shiftTitle(shift, officeState()).contains(" by"));
    EXPECT_EQ(closedMessage({}), (ScreenMessage{"Shift closed.", false}));
    // The shift is closed even when printing fails, so the message says both, and the error mark
    // draws attention to the missing paper.
    EXPECT_EQ(closedMessage({"Paper out.", "Lid open."}),
              (ScreenMessage{"Shift closed. Cash-up not printed: Paper out. Lid open.", true}));
}

// ---- Expenses

TEST(ExpenseModel, TheAmountIsCheckedBeforeTheDescription) {
    struct Case {
        const char* amount;
        const char* description;
        std::optional<QString> problem;
    };
    // In the first case both fields are wrong, which fixes the order: the amount's message wins.
    // Spaces alone count as no description.
    const std::vector<Case> cases{
        {"0", "", QString("Enter the amount paid out.")},
        {"", "Diesel", QString("Enter the amount paid out.")},
        {"-5", "Diesel", QString("Enter the amount paid out.")},
        {"5", "   ", QString("Say what it was for.")},
        {"5,000", "  Diesel ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readExpense(c.amount, c.description).problem, c.problem) << c.amount;
    // The returned values are ready to record: naira turned into kobo, and the description without
    // its outer spaces.
    const ExpenseInput ok = readExpense("5,000", "  Diesel for the generator ");
    EXPECT_EQ(ok.amountKobo, 500000);
    EXPECT_EQ(ok.description, "Diesel for the generator");
}

TEST(ExpenseModel, OnlyThisCountersExpensesNewestFirst) {
    // Moved to 10:00 UTC so that it is later than the builder's 08:45. The rows then show 11:00
    // and 09:45 in Lagos time.
    LogEntry later = test::expenseEntry("st-lek-1", 20000, "Transport", "transfer");
    later.occurredAt = "2024-05-01T10:00:00Z";
    // The other counter's expense and the sale must both drop out, leaving two of the four
    // entries.
    const auto rows = ownExpenses({test::expenseEntry("st-lek-1", 500000, "Diesel", "cash"),
                                   test::expenseEntry("st-lek-2", 100, "Other", "cash"),
                                   saleEntry("st-lek-1", "N-1", 1000), later},
                                  officeState());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (ExpenseRow{"Transport", "11:00, by transfer", 20000}));
    EXPECT_EQ(rows[1], (ExpenseRow{"Diesel", "09:45, from the till", 500000}));
}

// ---- Figures

TEST(FiguresModel, CountersAreLabelledAndStrangersShareOneRow) {
    const CounterLabel labelOf = counterLabels(officeState());
    EXPECT_EQ(labelOf("st-lek-1"), "Counter C1 (this one)");
    EXPECT_EQ(labelOf("st-lek-2"), "Counter C2");
    EXPECT_EQ(labelOf("st-x"), "Another counter");
    // Two unknown stations sell 100 and 200. Both get the same label, so their totals are added
    // under it as 300, and only two rows remain with this counter's own.
    const DayFigures figures = dayFigures(
        {saleEntry("st-x", "A", 100), saleEntry("st-y", "B", 200), saleEntry("st-lek-1", "C", 5)},
        labelOf);
    EXPECT_EQ(figures.byCounter.at("Another counter"), 300);
    EXPECT_EQ(figures.byCounter.rows().size(), 2u);
}

TEST(FiguresModel, CardsAverageRoundingDownAndOnAccountOnlyWithCredit) {
    // With no sales there is nothing to divide by, so the average has to be given as zero. The
    // fifth card is left out because credit is off.
    DayFigures none;
    const auto empty = figureCards(none, false);
    ASSERT_EQ(empty.size(), 4u);
    EXPECT_EQ(empty[0], (FigureCard{"Sales", "₦0.00", QString("0 sales")}));
    EXPECT_EQ(empty[1], (FigureCard{"Average sale", "₦0.00", std::nullopt}));
    DayFigures three;
    three.salesCount = 3;
    // 3001 kobo over three sales is 1000.33, which is cut to 1000 and shown as ₦10.00.
    three.salesKobo = 3001;
    three.onAccountKobo = 700;
    const auto cards = figureCards(three, true);
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[1].value, "₦10.00");
    EXPECT_EQ(cards[4], (FigureCard{"On account", "₦7.00", std::nullopt}));
    // One sale and one void check the singular; the void's caption at index 3 counts in sales too.
    DayFigures one;
    one.salesCount = 1;
    one.voidedCount = 1;
    const auto single = figureCards(one, false);
    EXPECT_EQ(single[0].caption, QString("1 sale"));
    EXPECT_EQ(single[3].caption, QString("1 sale"));
}

TEST(FiguresModel, BestSellersHighestFirstAtMostTen) {
    // Fifteen products are added and ten may come back. The one missing from the price book still
    // ranks by its count and is shown as plain Item.
    DayFigures figures;
    figures.soldByProduct.add("p-chapman", 3);
    figures.soldByProduct.add("p-gone", 5);
    figures.soldByProduct.add("p-jollof", 3);
    for (int i = 0; i < 12; ++i)
        figures.soldByProduct.add("p-x" + std::to_string(i), 1);
    const auto state = officeState();
    const auto best = bestSellers(figures, state.pack->priceBook().get());
    ASSERT_EQ(best.size(), 10u);
    EXPECT_EQ(best[0], (NamedCount{"Item", 5}));
    EXPECT_EQ(best[1], (NamedCount{"Chapman", 3}));
    EXPECT_EQ(best[2], (NamedCount{"Jollof rice", 3}));
}

TEST(FiguresModel, LowStockLowestFirstFiveIncludedVariantsApart) {
    // A level of 5 is still low and 6 is not, so Chapman drops out. The two jollof variants keep
    // separate rows under the same product name, and a level below zero is listed first.
    const StockLevels left{{"p-jollof:v-jollof-lrg", 2},
                           {"p-jollof:v-jollof-reg", 3},
                           {"p-chapman", 6},
                           {"p-suya", 5},
                           {"p-akara", -1}};
    const auto state = officeState();
    EXPECT_EQ(lowStock(left, state.pack->priceBook().get()),
              (std::vector<NamedCount>{
                  {"Akara & pap", -1}, {"Jollof rice", 2}, {"Jollof rice", 3}, {"Suya", 5}}));
    StockLevels many;
    // The levels run from 5 down to -14, so all twenty are low. Only the fifteen lowest are kept,
    // -14 to 0, and without a price book each is named Item.
    for (int i = 0; i < 20; ++i)
        many["p-" + std::to_string(100 + i)] = 5 - i;
    const auto fifteen = lowStock(many, nullptr);
    ASSERT_EQ(fifteen.size(), 15u);
    EXPECT_EQ(fifteen.front(), (NamedCount{"Item", -14}));
    EXPECT_EQ(fifteen.back().count, 0);
}

// ---- Printers

TEST(PrintersModel, Lines) {
    struct Case {
        const char* name;
        Json printer;
        std::vector<QString> lines;
    };
    // The first case gives no chars_per_line, so 80mm falls back to 48. One copy is not mentioned
    // but three are, a missing address leaves the connection alone, and A4 and A5 paper have no
    // line width to state.
    const std::vector<Case> cases{
        {"80 mm over Bluetooth",
         Json{{"role", "receipt"},
              {"connection", "bluetooth"},
              {"paper", "80mm"},
              {"address", "00:11:22"},
              {"cutter", true},
              {"cash_drawer", true},
              {"copies", 1}},
         {"Receipts", "Bluetooth 00:11:22", "80mm roll, 48 characters a line",
          "cutter, cash drawer", "This device prints to it through the print dialog."}},
        {"58 mm kitchen on the network, three copies",
         Json{{"role", "kitchen"},
              {"connection", "network"},
              {"paper", "58mm"},
              {"chars_per_line", 32},
              {"print_qr", true},
              {"copies", 3}},
         {"Kitchen tickets", "Network", "58mm roll, 32 characters a line", "QR, 3 copies"}},
        {"A5 invoices",
         Json{{"role", "invoice"}, {"connection", "windows"}, {"paper", "a5"}},
         {"Invoices and statements", "Installed Windows printer", "A5"}},
        {"unknown words shown as they are",
         Json{{"role", "sticker"}, {"connection", "serial"}, {"paper", "a4"}},
         {"sticker", "serial", "A4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printerLines(PrinterProfile(c.printer)), c.lines) << c.name;
}

TEST(PrintersModel, Messages) {
    const PrinterProfile front(Json{{"name", "Front till"}});
    // No problem given means that it worked, and the printer's name goes into the message. A
    // problem is shown alone, word for word.
    EXPECT_EQ(testPageMessage(front, std::nullopt),
              (ScreenMessage{"Test page sent to Front till.", false}));
    EXPECT_EQ(testPageMessage(front, std::string("Printer is off.")),
              (ScreenMessage{"Printer is off.", true}));
    EXPECT_EQ(drawerMessage(std::nullopt), (ScreenMessage{"Drawer opened.", false}));
}

} // namespace
} // namespace movani
