/*
 * Checks the figures worked out from a till's log: the day's totals, the money a shift should
 * hold, the shift report and the stock left. Small helpers build log entries with JSON payloads,
 * and the tests pass lists of them to dayFigures, expectedForShift, voidedForShift, shiftReport
 * and stockLeft. Entries refer to each other only by ids in their payloads, so a void strikes a
 * sale through its order id. The main distinction to keep in mind is that a voided sale leaves the
 * sales figures, while its money stays in what the till is expected to hold.
 */
#include "domain/figures.h"
#include "domain/shift_report.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace movani {
namespace {

using Entries = std::vector<LogEntry>;

// The counter is shared by all calls, so ids and sequence numbers do not repeat within a run,
// whichever station is named.
LogEntry entry(std::string kind, Json payload, std::string station = "st-1") {
    static std::int64_t seq = 0;
    LogEntry e;
    // This line must stay first: it raises seq, which is stored below, and it reads station before
    // the next line moves it away.
    e.id = station + "-" + std::to_string(++seq);
    e.stationId = std::move(station);
    e.seq = seq;
    e.kind = std::move(kind);
    e.occurredAt = "2024-05-01T09:30:00Z";
    e.payload = std::move(payload);
    return e;
}

Json pay(std::string method, Kobo amount) {
    return Json{{"method", std::move(method)}, {"amount_kobo", amount}, {"reference", ""}};
}

// The variant is Json and not a string, so that a product without variants can be written with a
// null variant_id.
Json item(std::string product, Json variant, std::int64_t quantity) {
    return Json{{"product_id", std::move(product)},
                {"variant_id", std::move(variant)},
                {"quantity", quantity}};
}

// The kind follows from the payments: one part paid by "credit" makes the whole entry a
// credit_sale, as with 3000 in cash and 2000 on credit. Passing {} for payments or lines stores
// null, which the figures have to treat as an empty list.
LogEntry sale(std::string orderId, Kobo total, Json payments, Json lines = Json::array(),
              std::string shift = "sh-1", std::string station = "st-1") {
    bool credit = false;
    for (const auto& p : payments)
        credit = credit || p.value("method", "") == "credit";
    return entry(credit ? "credit_sale" : "sale",
                 Json{{"order_id", std::move(orderId)},
                      {"total_kobo", total},
                      {"lines", std::move(lines)},
                      {"payments", std::move(payments)},
                      {"shift_id", std::move(shift)}},
                 std::move(station));
}

LogEntry voided(std::string orderId, std::string shift = "sh-1") {
    return entry("sale_voided", Json{{"order_id", std::move(orderId)},
                                     {"reason", "Wrong item"},
                                     {"shift_id", std::move(shift)}});
}

LogEntry payment(Json method, Kobo amount, std::string shift = "sh-1") {
    Json payload{{"order_id", "o-1"},
                 {"method", std::move(method)},
                 {"amount_kobo", amount},
                 {"shift_id", std::move(shift)}};
    return entry("payment", std::move(payload));
}

// A null paidFrom leaves the key out of the payload altogether, which stands for an expense that
// names no source of money.
LogEntry expense(Kobo amount, Json paidFrom, std::string shift = "sh-1") {
    Json payload{{"amount_kobo", amount}, {"description", "Diesel"}, {"shift_id", shift}};
    if (!paidFrom.is_null()) payload["paid_from"] = std::move(paidFrom);
    return entry("expense", std::move(payload));
}

std::string label(const std::string& station) {
    return station == "st-1" ? "C1" : "Other";
}

TEST(DayFigures, SalesVoidsPaymentsAndExpensesLandInTheirFigures) {
    const Entries day = {
        sale("o-1", 5000, {pay("cash", 3000), pay("credit", 2000)},
             {item("p-rice", "v-large", 2), item("p-rice", "v-small", 1)}),
        sale("o-2", 4000, {pay("cash", 4000)}, {item("p-tea", nullptr, 4)}),
        voided("o-2"),
        sale("o-3", 1500, {pay("transfer", 1500)}, {item("p-tea", nullptr, 1)}, "sh-9", "st-2"),
        payment("cash", 2000),
        expense(700, "cash"),
        expense(300, nullptr),
        entry("shift_open", Json{{"shift_id", "sh-1"}, {"opening_float_kobo", 10000}}),
    };
    // The day covers all shifts and stations, so o-3 from sh-9 on st-2 counts: 5000 + 1500 = 6500.
    // Expenses count whether or not they came out of the till, 700 + 300 = 1000.
    const DayFigures f = dayFigures(day, label);

    EXPECT_EQ(f.salesCount, 2);
    EXPECT_EQ(f.salesKobo, 6500);
    EXPECT_EQ(f.voidedCount, 1);
    EXPECT_EQ(f.voidedKobo, 4000);
    EXPECT_EQ(f.expensesKobo, 1000);
    EXPECT_EQ(f.onAccountKobo, 2000);
    // The void's cash is not in byMethod; the later payment is, but not in salesKobo.
    EXPECT_EQ(f.byMethod.rows(),
              (std::vector<Tally::Row>{{"cash", 5000}, {"credit", 2000}, {"transfer", 1500}}));
    // Counters are credited with sales alone: C1 has the 5000 of o-1, without the voided 4000 and
    // without the later payment of 2000.
    EXPECT_EQ(f.byCounter.rows(), (std::vector<Tally::Row>{{"C1", 5000}, {"Other", 1500}}));
    // Variants of one product add up; the voided sale's lines are not sold.
    EXPECT_EQ(f.soldByProduct.rows(), (std::vector<Tally::Row>{{"p-rice", 3}, {"p-tea", 1}}));
}

// A void is counted through the sale it strikes. With that sale absent there is no amount to take,
// so even voidedCount stays at 0.
TEST(DayFigures, AVoidOfASaleFromAnotherDayChangesNothing) {
    const Entries day = {sale("o-1", 5000, {pay("cash", 5000)}), voided("o-yesterday")};
    const DayFigures f = dayFigures(day, label);
    EXPECT_EQ(f.salesCount, 1);
    EXPECT_EQ(f.voidedCount, 0);
    EXPECT_EQ(f.voidedKobo, 0);
}

TEST(DayFigures, OddPayloadsCountAsMissingAndNeverThrow) {
    const Entries day = {
        entry("sale", Json{{"total_kobo", "5000"},
                           {"payments", Json::array({Json{{"amount_kobo", 100}}, "junk",
                                                     Json{{"method", 7}, {"amount_kobo", 2.5}}})},
                           {"lines", Json{{"product_id", "p-x"}}}}),
        entry("credit_sale", Json::array({1, 2})),
        entry("sale_voided", Json{{"order_id", nullptr}}),
        entry("sale_voided", Json{{"order_id", 12}}),
        entry("expense", Json{{"amount_kobo", nullptr}}),
        entry("payment", Json{{"amount_kobo", 900}}),
        entry("payment", Json::object()),
    };
    DayFigures f;
    ASSERT_NO_THROW(f = dayFigures(day, label));
    // Both sales count although one has text for a total and the other is not even an object. An
    // entry's kind is enough to count it, and its unreadable amounts add 0.
    EXPECT_EQ(f.salesCount, 2);
    EXPECT_EQ(f.salesKobo, 0);
    EXPECT_EQ(f.voidedCount, 0);
    EXPECT_EQ(f.expensesKobo, 0);
    // A payment without a method is cash; a wrong-typed amount is 0.
    EXPECT_EQ(f.byMethod.rows(), (std::vector<Tally::Row>{{"cash", 1000}}));
    EXPECT_TRUE(f.soldByProduct.rows().empty());
    // An order id that is null or a number is skipped and not turned into text, so it can never
    // match a sale by accident.
    EXPECT_TRUE(voidedOrderIds(day).empty());
}

constexpr Kobo kMax = std::numeric_limits<Kobo>::max();
constexpr Kobo kMin = std::numeric_limits<Kobo>::min();

// Each case's figures must stop with AmountTooLarge and exactly `sentence`.
template <class Case, class Figures>
void expectSentence(const std::vector<Case>& cases, const std::string& sentence, Figures figures) {
    for (const auto& c : cases) {
        try {
            (void)figures(c);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const AmountTooLarge& error) {
            EXPECT_EQ(std::string(error.what()), sentence) << c.name;
        }
    }
}

// Amounts from any peer's payload are added in 128 bits: a sum that passes 64 bits on the way
// and comes back is exact, and a figure that ends beyond 64 bits is a sentence, never wrapped.
TEST(DayFigures, SumsBeyond64BitsAreASentenceNotAWrappedFigure) {
    const std::string kSentence =
        "The day's figures hold an amount too large to be real, so they cannot be added up; ask "
        "the back office to check today's entries.";
    struct Case {
        const char* name;
        Entries entries;
    };
    // Totals of 0 keep the sales figure in range where another sum is under test. In the voided
    // case the two sales leave the sales figure, so kMin - 1 is reached in the voided sum, which
    // shows that the lower limit is guarded too.
    const std::vector<Case> beyond = {
        {"sales", {sale("o-1", kMax, {}), sale("o-2", 1, {})}},
        {"voided sales",
         {sale("o-1", kMin, {}), sale("o-2", -1, {}), voided("o-1"), voided("o-2")}},
        {"expenses", {expense(kMax, "cash"), expense(kMax, nullptr)}},
        {"on account", {sale("o-1", 0, {pay("credit", kMax), pay("credit", kMax)})}},
        {"a method", {sale("o-1", 0, {pay("card", kMax)}), payment("card", 1)}},
        {"a counter", {sale("o-1", kMax, {}), sale("o-2", kMax, {})}},
        {"a product",
         {sale("o-1", 0, {}, {item("p-tea", nullptr, kMax), item("p-tea", nullptr, kMax)})}},
    };
    expectSentence(beyond, kSentence, [](const Case& c) { return dayFigures(c.entries, label); });

    // After two sales the running sum is 2 x kMax, which 64 bits cannot hold, and the third brings
    // it back to kMax. Checking the range after each step would refuse this list, so the check
    // belongs at the end.
    const DayFigures back =
        dayFigures({sale("o-1", kMax, {pay("cash", kMax)}), sale("o-2", kMax, {pay("cash", kMax)}),
                    sale("o-3", -kMax, {pay("cash", -kMax)}, {item("p-tea", nullptr, -1)})},
                   label);
    EXPECT_EQ(back.salesKobo, kMax);
    EXPECT_EQ(back.byMethod.rows(), (std::vector<Tally::Row>{{"cash", kMax}}));
    EXPECT_EQ(back.byCounter.rows(), (std::vector<Tally::Row>{{"C1", kMax}}));
}

TEST(ShiftFigures, SumsBeyond64BitsAreASentenceNotAWrappedFigure) {
    const std::string kSentence =
        "The shift's figures hold an amount too large to be real, so they cannot be added up; ask "
        "the back office to check this shift's entries.";
    struct Case {
        const char* name;
        std::function<MethodAmounts()> figures;
    };
    const std::vector<Case> beyond = {
        {"cash expenses below the lowest amount",
         [] {
             // 0 - kMax - 2 is kMin - 1, the first value out of range. With an expense of 1 in
             // place of 2 the result would be kMin and would still fit.
             return expectedForShift("sh-1", 0, {expense(kMax, "cash"), expense(2, "cash")});
         }},
        {"the float and a sale",
         [] { return expectedForShift("sh-1", kMax, {sale("o-1", 1, {pay("cash", 1)})}); }},
        {"later payments",
         [] {
             return expectedForShift("sh-1", 0, {payment("card", kMax), payment("card", 1)});
         }},
        {"voided sales",
         [] {
             return voidedForShift(
                 "sh-1", {sale("o-1", 0, {pay("cash", kMax), pay("cash", 1)}), voided("o-1")});
         }},
    };
    expectSentence(beyond, kSentence, [](const Case& c) { return c.figures(); });
    // A cashier's absurd expense alone still fits: the cash-up shows it as it is.
    EXPECT_EQ(expectedForShift("sh-1", 10000, {expense(kMax, "cash")}),
              (MethodAmounts{{"cash", 10000 - kMax}}));
}

TEST(StockLeft, QuantitiesBeyond64BitsAreASentence) {
    const StockLevels levels = {{"p-tea", kMin}};
    // Selling 1 from a level of kMin would need kMin - 1. The second check sells -1, which adds to
    // the level and therefore fits.
    EXPECT_THROW((void)stockLeft(levels, {sale("o-1", 0, {}, {item("p-tea", nullptr, 1)})}),
                 AmountTooLarge);
    EXPECT_EQ(stockLeft(levels, {sale("o-1", 0, {}, {item("p-tea", nullptr, -1)})}),
              (StockLevels{{"p-tea", kMin + 1}}));
}

// Only the wire words count: a display label, or a word in another case, is not a method.
TEST(DayFigures, MethodsAreReadByTheirWireNames) {
    const DayFigures f = dayFigures(
        {sale("o-1", 300, {pay("On account", 100), pay("Credit", 100), pay("credit", 100)})},
        label);
    EXPECT_EQ(f.onAccountKobo, 100);
    // "Cash" is not the till's "cash", so the expense of 50 takes nothing from it. "On account" is
    // not "credit" either, so that payment is not held back but listed under the name it came
    // with.
    EXPECT_EQ(expectedForShift("sh-1", 0, {expense(50, "Cash"), payment("On account", 70)}),
              (MethodAmounts{{"cash", 0}, {"On account", 70}}));
}

TEST(StockLeft, SubtractsOnlyUnsentStandingSalesOfTrackedKeys) {
    const StockLevels levels = {{"p-rice:v-large", 10}, {"p-tea", 5}};
    // A level's key is the product id, followed by a colon and the variant id if there is one.
    // Rice goes from 10 to 7 and tea from 5 to -1. The other two items have no level, and no key
    // may be added for them.
    LogEntry unsent = sale("o-1", 0, Json::array(),
                           {item("p-rice", "v-large", 3), item("p-tea", nullptr, 6),
                            item("p-untracked", nullptr, 2), item("p-rice", "v-small", 1)});
    // The same sale with only the flag changed, so any difference in the result comes from
    // uploaded alone. Subtracting it again would count its stock twice.
    LogEntry uploaded = unsent;
    uploaded.uploaded = true;
    LogEntry voidedSale = sale("o-2", 0, Json::array(), {item("p-tea", nullptr, 1)});

    struct Case {
        const char* name;
        Entries entries;
        StockLevels expected;
    };
    const std::vector<Case> cases = {
        {"unsent sale; tea goes negative", {unsent}, {{"p-rice:v-large", 7}, {"p-tea", -1}}},
        {"uploaded sale is already in the levels", {uploaded}, levels},
        {"voided sale gives its stock back", {voidedSale, voided("o-2")}, levels},
        {"no entries", {}, levels},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stockLeft(levels, c.entries), c.expected) << c.name;
}

TEST(ShiftFigures, ExpectedHoldsFloatAndTillMoneyOfThisShiftOnly) {
    const Entries shift = {
        sale("o-1", 25000, {pay("cash", 25000)}),
        sale("o-2", 5000, {pay("transfer", 5000)}),
        sale("o-3", 6000, {pay("cash", 1000), pay("credit", 5000)}),
        expense(3000, "cash"),
        expense(1000, nullptr),
        expense(800, "transfer"),
        payment("cash", 500),
        payment(nullptr, 900),
        payment("credit", 900),
        // The earlier shift of this counter, inside the overlap minute.
        sale("o-0", 7000, {pay("cash", 7000)}, Json::array(), "sh-0"),
        expense(400, "cash", "sh-0"),
    };
    // Cash is 33500. Left out are the expense with no source, the one paid by transfer, which does
    // not reduce the 5000 either, the payment on credit and the payment with no method. That last
    // one differs from dayFigures, which counts a payment lacking a method as cash.
    EXPECT_EQ(expectedForShift("sh-1", 10000, shift),
              (MethodAmounts{{"cash", 10000 + 25000 + 1000 - 3000 + 500}, {"transfer", 5000}}));
    // The cash row is there even without entries, because the float alone has to be accounted for.
    EXPECT_EQ(expectedForShift("sh-1", 10000, {}), (MethodAmounts{{"cash", 10000}}));
}

TEST(ShiftFigures, AVoidedCashSaleStaysExpectedAndIsListedAsVoided) {
    const Entries shift = {sale("o-1", 4000, {pay("cash", 4000)}),
                           sale("o-2", 3000, {pay("card", 2000), pay("credit", 1000)}),
                           voided("o-1"),
                           voided("o-2"),
                           sale("o-9", 800, {pay("cash", 800)}, Json::array(), "sh-0"),
                           voided("o-9")};
    // Voiding does not prove that the money was handed back, so both sales stay expected. The 1000
    // on credit never reached the till and is missing from both results.
    EXPECT_EQ(expectedForShift("sh-1", 0, shift), (MethodAmounts{{"cash", 4000}, {"card", 2000}}));
    // The shift of the sale decides, not that of the void: o-9 was sold in sh-0 and voided in
    // sh-1, and its 800 is not listed here.
    EXPECT_EQ(voidedForShift("sh-1", shift), (MethodAmounts{{"cash", 4000}, {"card", 2000}}));
    EXPECT_TRUE(voidedForShift("sh-2", shift).empty());
}

TEST(ShiftReport, TheShiftsOwnFiguresSoFarAndWhatTheTillShouldHold) {
    const Entries entries = {
        // The shift before, within the overlap: not this shift's.
        sale("o-0", 9000, {pay("cash", 9000)}, {}, "sh-0"),
        sale("o-1", 5000, {pay("cash", 3000), pay("credit", 2000)}),
        sale("o-2", 4000, {pay("cash", 4000)}),
        sale("o-3", 2500, {pay("transfer", 2500)}),
        // A void recorded without a shift still strikes its sale.
        entry("sale_voided", Json{{"order_id", "o-2"}, {"reason", "Twice"}}),
        payment("cash", 1500),
        expense(1000, "cash"),
        expense(700, nullptr, "sh-0"),
    };
    // Sales are 5000 + 2500 = 7500. The void of o-2 names no shift, yet it still counts, because
    // the sale it strikes belongs to sh-1.
    const ShiftReport report = shiftReport("sh-1", 10000, entries);
    EXPECT_EQ(report.figures.salesCount, 2);
    EXPECT_EQ(report.figures.salesKobo, 7500);
    EXPECT_EQ(report.figures.voidedCount, 1);
    EXPECT_EQ(report.figures.voidedKobo, 4000);
    EXPECT_EQ(report.figures.expensesKobo, 1000);
    // Cash taken here is 3000 + 1500 = 4500, without the voided 4000, the float or the expense. It
    // is therefore not meant to equal the expected cash below.
    EXPECT_EQ(report.figures.byMethod.rows(),
              (std::vector<Tally::Row>{{"cash", 4500}, {"credit", 2000}, {"transfer", 2500}}));
    // Float 10000, cash 3000 + 4000 (voided, still taken) + 1500, less the 1000 expense.
    EXPECT_EQ(report.expected, (MethodAmounts{{"cash", 17500}, {"transfer", 2500}}));
    // The report has to agree with expectedForShift on the same entries, so the two must not come
    // to follow different rules.
    EXPECT_EQ(report.expected, expectedForShift("sh-1", 10000, entries));

    // A shift with no entries still gives a report, with zero sales and a cash row holding just
    // the float.
    const ShiftReport none = shiftReport("sh-9", 0, entries);
    EXPECT_EQ(none.figures.salesCount, 0);
    EXPECT_EQ(none.expected, (MethodAmounts{{"cash", 0}}));
}

} // namespace
} // namespace movani
