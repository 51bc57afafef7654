/*
 * Tests settle, which turns a sale's total and the tenders entered for it into recorded payments,
 * change, an amount still due, an amount over and at most one error message. Each case is a Case
 * value that check passes to settle, comparing every result. The groups cover change, transfer
 * references, sales on account and amounts near the 64-bit limit. Payments are still worked out
 * when there is an error, so cases with a message also state what is recorded.
 */
#include "domain/payments.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace movani {
namespace {

constexpr Kobo kMax = std::numeric_limits<Kobo>::max();

// The tests compare these sentences in full, so a change of wording in settle has to be made here
// too.
const std::string kReference = "Enter the transfer reference from the customer's bank alert.";
const std::string kTooMuchCredit = "Put on account only what is left to pay.";
const std::string kNoCustomer = "Pick the customer this sale goes on account for.";
const std::string kCreditOff = "Sales on account are not switched on for this business.";

// A payment as the sale records it, written in the recorded key order.
Json paid(const std::string& method, Kobo amount, const std::string& reference = "") {
    return Json{{"method", method}, {"amount_kobo", amount}, {"reference", reference}};
}

using enum PaymentMethod;

// The defaults describe a sale with nothing tendered, no customer and credit switched off, so a
// case names only what differs. Fields must be named in the order declared here, as designated
// initializers require.
struct Case {
    std::string what;
    Kobo total = 0;
    std::vector<Tender> tenders = {};
    bool creditOn = false;
    bool hasCustomer = false;
    std::vector<Json> payments = {};
    Kobo change = 0;
    Kobo due = 0;
    Kobo over = 0;
    std::optional<std::string> error = {};
};

void check(const Case& c) {
    SCOPED_TRACE(c.what);
    const Settlement s = settle(c.total, c.tenders, c.creditOn, c.hasCustomer);
    // Comparing the dumped text makes the order of the payments count as well as their values. A
    // case without payments expects an empty array.
    EXPECT_EQ(s.payments.dump(), Json(c.payments).dump());
    EXPECT_EQ(s.changeKobo, c.change);
    EXPECT_EQ(s.dueKobo, c.due);
    EXPECT_EQ(s.overKobo, c.over);
    EXPECT_EQ(s.error, c.error);
    // An amount over does not keep a sale from being complete: a card payment of 20000 on 15000
    // leaves 5000 over and still completes it.
    EXPECT_EQ(s.complete(), !c.error && c.due == 0);
}

// Whatever exceeds the total is taken out of cash, starting from the last cash tender, and a
// payment reduced to 0 is not recorded. In "then from the one before", 21000 is tendered for
// 15000: the last cash gives all of its 2000, the first gives 4000 and keeps 6000. Where cash
// cannot cover the excess, the remainder is reported as over, as with the card of 20000 beside
// 1000 in cash.
TEST(Settle, ChangeComesFromCashOnly) {
    const Case cases[] = {
        {.what = "cash over the total",
         .total = 15000,
         .tenders = {{cash, 20000, ""}, {transfer, 0, ""}},
         .payments = {paid("cash", 15000)},
         .change = 5000},
        {.what = "change out of the cash beside a transfer",
         .total = 15000,
         .tenders = {{transfer, 10000, "FT2503"}, {cash, 10000, ""}},
         .payments = {paid("transfer", 10000, "FT2503"), paid("cash", 5000)},
         .change = 5000},
        {.what = "card over the total: all the cash back, the rest stays over",
         .total = 15000,
         .tenders = {{card, 20000, ""}, {cash, 1000, ""}},
         .payments = {paid("card", 20000)},
         .change = 1000,
         .over = 5000},
        {.what = "transfer over the total",
         .total = 15000,
         .tenders = {{transfer, 20000, "FT9"}},
         .payments = {paid("transfer", 20000, "FT9")},
         .over = 5000},
        {.what = "no tenders", .total = 15000, .due = 15000},
        {.what = "zero and negative tenders are dropped",
         .total = 15000,
         .tenders = {{cash, 0, ""}, {card, -500, ""}, {transfer, 0, ""}},
         .due = 15000},
        {.what = "exact cash",
         .total = 15000,
         .tenders = {{cash, 15000, ""}},
         .payments = {paid("cash", 15000)}},
        {.what = "part paid",
         .total = 15000,
         .tenders = {{card, 6000, ""}},
         .payments = {paid("card", 6000)},
         .due = 9000},
        {.what = "nothing to pay", .total = 0, .tenders = {{cash, 500, ""}}, .change = 500},
        // Several cash tenders: the last one gives change first.
        {.what = "from the last cash payment",
         .total = 15000,
         .tenders = {{cash, 10000, ""}, {card, 2000, ""}, {cash, 8000, ""}},
         .payments = {paid("cash", 10000), paid("card", 2000), paid("cash", 3000)},
         .change = 5000},
        {.what = "then from the one before",
         .total = 15000,
         .tenders = {{cash, 10000, ""}, {card, 9000, ""}, {cash, 2000, ""}},
         .payments = {paid("cash", 6000), paid("card", 9000)},
         .change = 6000},
    };
    for (const Case& c : cases)
        check(c);
}

// References are trimmed before they are checked, so one made of spaces counts as missing. The
// check applies to transfers above 0 only; a card keeps its trimmed reference but does not need
// one.
TEST(Settle, TransferReferences) {
    const Case cases[] = {
        {.what = "trimmed",
         .total = 15000,
         .tenders = {{transfer, 15000, " FT2503 \t"}},
         .payments = {paid("transfer", 15000, "FT2503")}},
        {.what = "only spaces",
         .total = 15000,
         .tenders = {{transfer, 15000, " "}},
         .payments = {paid("transfer", 15000, "")},
         .error = kReference},
        {.what = "missing",
         .total = 15000,
         .tenders = {{cash, 5000, ""}, {transfer, 10000, ""}},
         .payments = {paid("cash", 5000), paid("transfer", 10000, "")},
         .error = kReference},
        {.what = "not needed for a transfer of 0",
         .total = 15000,
         .tenders = {{cash, 15000, ""}, {transfer, 0, ""}},
         .payments = {paid("cash", 15000)}},
        {.what = "kept for a card",
         .total = 15000,
         .tenders = {{card, 15000, " 4411 "}},
         .payments = {paid("card", 15000, "4411")}},
    };
    for (const Case& c : cases)
        check(c);
}

// The room for credit is the total less the other tenders: with 5000 in cash on 15000, 10000 is
// accepted and 10001 is not. The first rule broken gives the message, in the order amount,
// customer, feature switched on. Cash still gives change in a refused sale, so 5000 beside 10001
// is recorded as 4999 with 1 back.
TEST(Settle, OnAccountRulesInTheirOrder) {
    const Case cases[] = {
        {.what = "the whole total on account",
         .total = 15000,
         .tenders = {{credit, 15000, ""}},
         .creditOn = true,
         .hasCustomer = true,
         .payments = {paid("credit", 15000)}},
        {.what = "what the cash leaves",
         .total = 15000,
         .tenders = {{cash, 5000, ""}, {credit, 10000, ""}},
         .creditOn = true,
         .hasCustomer = true,
         .payments = {paid("cash", 5000), paid("credit", 10000)}},
        // 1 kobo too much wins over a missing customer and the feature being off.
        {.what = "more than is left",
         .total = 15000,
         .tenders = {{cash, 5000, ""}, {credit, 10001, ""}},
         .payments = {paid("cash", 4999), paid("credit", 10001)},
         .change = 1,
         .error = kTooMuchCredit},
        // Cash covering the total leaves nothing for the account, and the cash gives change.
        {.what = "nothing is left",
         .total = 15000,
         .tenders = {{cash, 20000, ""}, {credit, 100, ""}},
         .creditOn = true,
         .hasCustomer = true,
         .payments = {paid("cash", 14900), paid("credit", 100)},
         .change = 5100,
         .error = kTooMuchCredit},
        {.what = "no customer while the feature is off",
         .total = 15000,
         .tenders = {{credit, 15000, ""}},
         .payments = {paid("credit", 15000)},
         .error = kNoCustomer},
        {.what = "no customer",
         .total = 15000,
         .tenders = {{credit, 15000, ""}},
         .creditOn = true,
         .payments = {paid("credit", 15000)},
         .error = kNoCustomer},
        {.what = "the feature off",
         .total = 15000,
         .tenders = {{credit, 15000, ""}},
         .hasCustomer = true,
         .payments = {paid("credit", 15000)},
         .error = kCreditOff},
        // An on-account message replaces the reference message ...
        {.what = "over the reference message",
         .total = 15000,
         .tenders = {{transfer, 5000, ""}, {credit, 10000, ""}},
         .creditOn = true,
         .payments = {paid("transfer", 5000, ""), paid("credit", 10000)},
         .error = kNoCustomer},
        // ... which stands when on account is in order.
        {.what = "the reference message stands",
         .total = 15000,
         .tenders = {{transfer, 5000, ""}, {credit, 10000, ""}},
         .creditOn = true,
         .hasCustomer = true,
         .payments = {paid("transfer", 5000, ""), paid("credit", 10000)},
         .error = kReference},
        {.what = "no rules for a credit tender of 0",
         .total = 15000,
         .tenders = {{cash, 15000, ""}, {credit, 0, ""}},
         .payments = {paid("cash", 15000)}},
    };
    for (const Case& c : cases)
        check(c);
}

// Two tenders of kMax on a total of 100 leave more over than Kobo can hold, so the figure stops at
// kMax and an error blocks the sale.
TEST(Settle, TendersBeyondAnyRealSaleAreCaughtNotWrapped) {
    const Settlement s = settle(100, {{card, kMax, ""}, {transfer, kMax, "FT1"}}, false, false);
    EXPECT_EQ(s.overKobo, kMax);
    EXPECT_EQ(s.dueKobo, 0);
    EXPECT_EQ(s.error, "The amounts entered are too large; check them and enter them again.");
    EXPECT_FALSE(s.complete());

    // Large but in range: exact.
    const Settlement fits = settle(kMax, {{cash, kMax, ""}, {cash, kMax, ""}}, false, false);
    EXPECT_EQ(fits.changeKobo, kMax);
    EXPECT_EQ(fits.payments.dump(), Json({paid("cash", kMax)}).dump());
    EXPECT_EQ(fits.error, std::nullopt);
}

} // namespace
} // namespace movani
