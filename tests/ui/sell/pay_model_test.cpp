/*
 * Checks the model behind the payment dialog: suggested cash amounts, the lines that say what is
 * owed or to be given back, and when the sale may be completed. Each test creates a model with a
 * total in kobo, types amounts into rows by payment method and reads the result. Cash above the
 * total becomes change, while a transfer or card above it is recorded as overpaid.
 */
#include "ui/sell/pay_model.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace movani {
namespace {

TEST(PayModelTest, QuickCashCoversTheTotalWithNotes) {
    struct Case {
        Kobo total;
        std::vector<Kobo> chips;
    };
    // The chips are the total rounded up to multiples of 50000, 100000, 200000, 500000 and
    // 1000000, with repeats dropped and at most four kept. For 125000 that is 150000, 200000,
    // 200000 again, 500000 and 1000000.
    const Case cases[] = {
        {125000, {150000, 200000, 500000, 1000000}},
        {100000, {100000, 200000, 500000, 1000000}},
        {0, {}},
        {1, {50000, 100000, 200000, 500000}},
        {1000001, {1050000, 1100000, 1200000, 1500000}},
        {2000000, {2000000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quickCash(c.total), c.chips) << c.total;
    EXPECT_EQ(PayModel::chipLabel(200000), "₦2,000");
    EXPECT_EQ(PayModel::fieldText(200000), "2,000.00");
    // A total near the top of the range offers only the notes that still fit.
    EXPECT_TRUE(quickCash(std::numeric_limits<Kobo>::max()).size() <= 1);
}

TEST(PayModelTest, LinesFollowTheSettlement) {
    PayModel pay(125000, false, false);
    EXPECT_EQ(pay.lines(),
              (std::vector<PayLine>{{PayLine::Style::due, "Still to pay", "₦1,250.00"}}));
    EXPECT_FALSE(pay.canComplete());

    pay.setAmount(PaymentMethod::cash, "2,000");
    EXPECT_EQ(pay.lines(),
              (std::vector<PayLine>{{PayLine::Style::change, "Change to give", "₦750.00"}}));
    EXPECT_TRUE(pay.canComplete());

    // Unreadable amounts count as nothing and say nothing.
    pay.setAmount(PaymentMethod::cash, "1.2.3");
    EXPECT_TRUE(pay.tenders().empty());
}

TEST(PayModelTest, ATransferNeedsItsReferenceAndMayOverpay) {
    PayModel pay(150000, false, false);
    EXPECT_FALSE(pay.showsReference());
    pay.setAmount(PaymentMethod::transfer, "2000");
    EXPECT_TRUE(pay.showsReference());
    EXPECT_FALSE(pay.canComplete());
    // back() on an empty vector is undefined, so the test stops here if there are no lines.
    ASSERT_FALSE(pay.lines().empty());
    EXPECT_EQ(pay.lines().back(),
              (PayLine{PayLine::Style::error,
                       "Enter the transfer reference from the customer's bank alert.", ""}));
    pay.setReference("GTB 0193");
    EXPECT_TRUE(pay.canComplete());
    EXPECT_EQ(pay.lines(),
              (std::vector<PayLine>{
                  {PayLine::Style::over,
                   "₦500.00 more than the total came by transfer or card. It is recorded as "
                   "received and a manager refunds it.",
                   ""}}));
    EXPECT_EQ(pay.tenders().front().reference, "GTB 0193");
}

TEST(PayModelTest, ExactFillsWhatTheOtherRowsLeave) {
    PayModel pay(150000, false, false);
    pay.setAmount(PaymentMethod::cash, "1,000");
    // Card is offered what cash leaves, 150000 - 100000 = 50000. A row's own amount is not
    // counted, so cash is offered the full total. When nothing is left, or the rows already exceed
    // the total, the text is empty and not "0.00".
    EXPECT_EQ(pay.exactText(PaymentMethod::card), "500.00");
    EXPECT_EQ(pay.exactText(PaymentMethod::cash), "1,500.00");
    pay.setAmount(PaymentMethod::cash, "1500");
    EXPECT_EQ(pay.exactText(PaymentMethod::card), "");
    pay.setAmount(PaymentMethod::card, "2000");
    EXPECT_EQ(pay.exactText(PaymentMethod::transfer), "");
}

TEST(PayModelTest, OnAccountNeedsTheFeatureAndACustomer) {
    // The second argument is the feature and the third the customer. The hint appears only when
    // the feature is on and the customer is missing.
    EXPECT_FALSE(PayModel(100, false, true).showsCredit());
    EXPECT_FALSE(PayModel(100, false, true).showsCreditHint());
    EXPECT_FALSE(PayModel(100, true, false).showsCredit());
    EXPECT_TRUE(PayModel(100, true, false).showsCreditHint());
    PayModel account(100000, true, true);
    EXPECT_TRUE(account.showsCredit());
    account.setAmount(PaymentMethod::credit, "1000");
    EXPECT_TRUE(account.canComplete());
    EXPECT_EQ(payRowLabel(PaymentMethod::credit), "On account");
    EXPECT_EQ(payRowLabel(PaymentMethod::transfer), "Transfer");
}

} // namespace
} // namespace movani
