#include "domain/payments.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace movani {
namespace {

constexpr Kobo kMax = std::numeric_limits<Kobo>::max();

const std::string kReference = "Enter the transfer reference from the customer's bank alert.";
const std::string kTooMuchCredit = "Put on account only what is left to pay.";
const std::string kNoCustomer = "Pick the customer this sale goes on account for.";
const std::string kCreditOff = "Sales on account are not switched on for this business.";

// A payment as the sale records it, written in the recorded key order.
Json paid(const std::string& method, Kobo amount, const std::string& reference = "") {
    return Json{{"method", method}, {"amount_kobo", amount}, {"reference", reference}};
}

struct Case {
    std::string what;
    Kobo total;
    std::vector<Tender> tenders;
    bool creditOn;
    bool hasCustomer;
    std::vector<Json> payments;
    Kobo change;
    Kobo due;
    Kobo over;
    std::optional<std::string> error;
};

void check(const Case& c) {
    SCOPED_TRACE(c.what);
    const Settlement s = settle(c.total, c.tenders, c.creditOn, c.hasCustomer);
    EXPECT_EQ(s.payments.dump(), Json(c.payments).dump());
    EXPECT_EQ(s.changeKobo, c.change);
    EXPECT_EQ(s.dueKobo, c.due);
    EXPECT_EQ(s.overKobo, c.over);
    EXPECT_EQ(s.error, c.error);
    EXPECT_EQ(s.complete(), !c.error && c.due == 0);
}

TEST(Settle, ChangeComesFromCashOnly) {
    const Case cases[] = {
        {"cash over the total",
         15000,
         {{"cash", 20000, ""}, {"transfer", 0, ""}},
         false,
         false,
         {paid("cash", 15000)},
         5000,
         0,
         0,
         {}},
        {"change out of the cash beside a transfer",
         15000,
         {{"transfer", 10000, "FT2503"}, {"cash", 10000, ""}},
         false,
         false,
         {paid("transfer", 10000, "FT2503"), paid("cash", 5000)},
         5000,
         0,
         0,
         {}},
        {"card over the total: all the cash back, the rest stays over",
         15000,
         {{"card", 20000, ""}, {"cash", 1000, ""}},
         false,
         false,
         {paid("card", 20000)},
         1000,
         0,
         5000,
         {}},
        {"transfer over the total",
         15000,
         {{"transfer", 20000, "FT9"}},
         false,
         false,
         {paid("transfer", 20000, "FT9")},
         0,
         0,
         5000,
         {}},
        {"no tenders", 15000, {}, false, false, {}, 0, 15000, 0, {}},
        {"zero and negative tenders are dropped",
         15000,
         {{"cash", 0, ""}, {"card", -500, ""}, {"transfer", 0, ""}},
         false,
         false,
         {},
         0,
         15000,
         0,
         {}},
        {"exact cash",
         15000,
         {{"cash", 15000, ""}},
         false,
         false,
         {paid("cash", 15000)},
         0,
         0,
         0,
         {}},
        {"part paid",
         15000,
         {{"card", 6000, ""}},
         false,
         false,
         {paid("card", 6000)},
         0,
         9000,
         0,
         {}},
        {"nothing to pay", 0, {{"cash", 500, ""}}, false, false, {}, 500, 0, 0, {}},
        // Several cash tenders: the last one gives change first.
        {"from the last cash payment",
         15000,
         {{"cash", 10000, ""}, {"card", 2000, ""}, {"cash", 8000, ""}},
         false,
         false,
         {paid("cash", 10000), paid("card", 2000), paid("cash", 3000)},
         5000,
         0,
         0,
         {}},
        {"then from the one before",
         15000,
         {{"cash", 10000, ""}, {"card", 9000, ""}, {"cash", 2000, ""}},
         false,
         false,
         {paid("cash", 6000), paid("card", 9000)},
         6000,
         0,
         0,
         {}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Settle, TransferReferences) {
    const Case cases[] = {
        {"trimmed",
         15000,
         {{"transfer", 15000, "  FT2503 \t"}},
         false,
         false,
         {paid("transfer", 15000, "FT2503")},
         0,
         0,
         0,
         {}},
        {"only spaces",
         15000,
         {{"transfer", 15000, "   "}},
         false,
         false,
         {paid("transfer", 15000, "")},
         0,
         0,
         0,
         kReference},
        {"missing",
         15000,
         {{"cash", 5000, ""}, {"transfer", 10000, ""}},
         false,
         false,
         {paid("cash", 5000), paid("transfer", 10000, "")},
         0,
         0,
         0,
         kReference},
        {"not needed for a transfer of 0",
         15000,
         {{"cash", 15000, ""}, {"transfer", 0, ""}},
         false,
         false,
         {paid("cash", 15000)},
         0,
         0,
         0,
         {}},
        {"kept for a card",
         15000,
         {{"card", 15000, " 4411 "}},
         false,
         false,
         {paid("card", 15000, "4411")},
         0,
         0,
         0,
         {}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Settle, OnAccountRulesInTheirOrder) {
    const Case cases[] = {
        {"the whole total on account",
         15000,
         {{"credit", 15000, ""}},
         true,
         true,
         {paid("credit", 15000)},
         0,
         0,
         0,
         {}},
        {"what the cash leaves",
         15000,
         {{"cash", 5000, ""}, {"credit", 10000, ""}},
         true,
         true,
         {paid("cash", 5000), paid("credit", 10000)},
         0,
         0,
         0,
         {}},
        // 1 kobo too much wins over a missing customer and the feature being off.
        {"more than is left",
         15000,
         {{"cash", 5000, ""}, {"credit", 10001, ""}},
         false,
         false,
         {paid("cash", 4999), paid("credit", 10001)},
         1,
         0,
         0,
         kTooMuchCredit},
        // Cash covering the total leaves nothing for the account, and the cash gives change.
        {"nothing is left",
         15000,
         {{"cash", 20000, ""}, {"credit", 100, ""}},
         true,
         true,
         {paid("cash", 14900), paid("credit", 100)},
         5100,
         0,
         0,
         kTooMuchCredit},
        {"no customer while the feature is off",
         15000,
         {{"credit", 15000, ""}},
         false,
         false,
         {paid("credit", 15000)},
         0,
         0,
         0,
         kNoCustomer},
        {"no customer",
         15000,
         {{"credit", 15000, ""}},
         true,
         false,
         {paid("credit", 15000)},
         0,
         0,
         0,
         kNoCustomer},
        {"the feature off",
         15000,
         {{"credit", 15000, ""}},
         false,
         true,
         {paid("credit", 15000)},
         0,
         0,
         0,
         kCreditOff},
        // An on-account message replaces the reference message ...
        {"over the reference message",
         15000,
         {{"transfer", 5000, ""}, {"credit", 10000, ""}},
         true,
         false,
         {paid("transfer", 5000, ""), paid("credit", 10000)},
         0,
         0,
         0,
         kNoCustomer},
        // ... which stands when on account is in order.
        {"the reference message stands",
         15000,
         {{"transfer", 5000, ""}, {"credit", 10000, ""}},
         true,
         true,
         {paid("transfer", 5000, ""), paid("credit", 10000)},
         0,
         0,
         0,
         kReference},
        {"no rules for a credit tender of 0",
         15000,
         {{"cash", 15000, ""}, {"credit", 0, ""}},
         false,
         false,
         {paid("cash", 15000)},
         0,
         0,
         0,
         {}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Settle, TendersBeyondAnyRealSaleAreCaughtNotWrapped) {
    const Settlement s = settle(100, {{"card", kMax, ""}, {"transfer", kMax, "FT1"}}, false, false);
    EXPECT_EQ(s.overKobo, kMax);
    EXPECT_EQ(s.dueKobo, 0);
    EXPECT_EQ(s.error, "The amounts entered are too large; check them and enter them again.");
    EXPECT_FALSE(s.complete());

    // Large but in range: exact.
    const Settlement fits = settle(kMax, {{"cash", kMax, ""}, {"cash", kMax, ""}}, false, false);
    EXPECT_EQ(fits.changeKobo, kMax);
    EXPECT_EQ(fits.payments.dump(), Json({paid("cash", kMax)}).dump());
    EXPECT_EQ(fits.error, std::nullopt);
}

} // namespace
} // namespace movani
