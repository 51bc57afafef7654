// The counter service: every command's payload key by key in order, printing after recording,
// and printer trouble that never fails what was recorded.
#include "state/counter_service.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "data/memory_store.h"
#include "state/identity.h"
#include "support/doc_recorder.h"
#include "support/entries.h"
#include "support/fake_clock.h"
#include "support/identity_fixture.h"
#include "support/pack_fixture.h"
#include "support/run_task.h"
#include "support/station_desk.h"

namespace movani {
namespace {

using test::runTask;

// Lists keys in the object's own iteration order, so one comparison with a list checks the names,
// their order and that nothing extra was added.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items())
        out.push_back(key);
    return out;
}

// Every test starts from a new fixture: an empty store, a printer that records its jobs, and a
// registered counter in the selling phase with u-ada signed in and no shift open.
class CounterServiceTest : public testing::Test {
protected:
    CounterServiceTest() {
        // The service takes ownership of the desk, so the plain pointer is taken before the move.
        // Tests use it afterwards to change the pack, staff, identity or shift under a running
        // service.
        auto owned = std::make_unique<test::TestDesk>(store);
        desk = owned.get();
        // The pack goes in first because the staff lookup below reads it.
        usePack(test::packBody());
        desk->current.phase = Phase::selling;
        desk->current.identity = test::counterC1();
        desk->current.staff = desk->current.pack->staffById("u-ada");
        service = std::make_unique<CounterService>(std::move(owned), store, &printer);
    }

    // Swaps the pack alone; the staff, identity and shift already on the desk stay as they were.
    void usePack(Json body) { desk->current.pack = std::make_shared<RosterPack>(std::move(body)); }
    // The reference points into the current pack, so do not keep it across usePack or a reset of
    // the pack.
    const PriceBook& book() { return *desk->current.pack->priceBook(); }
    std::shared_ptr<const Product> product(const std::string& id) { return book().productById(id); }
    // The product must exist, as it is dereferenced unchecked. An unknown variant id gives null,
    // which is also what cart() passes for a product sold without a variant.
    std::shared_ptr<const Variant> variant(const std::string& product, const std::string& id) {
        for (const Variant& v : book().productById(product)->variants)
            if (v.id == id) return book().share(v);
        return nullptr;
    }

    // Two jollof plates with chicken and a chapman.
    Cart cart() {
        Cart c = Cart::fresh(false);
        // add returns a new cart and leaves the old one alone, so the result has to be assigned
        // back.
        c = c.add(buildLine(book(), product("p-jollof"), variant("p-jollof", "v-jollof-reg"),
                            {"m-chicken"}, std::nullopt, 2));
        c = c.add(buildLine(book(), product("p-chapman"), nullptr, {}, std::nullopt, 1));
        return c;
    }
    // Settles the tenders against this cart's total as it is now. Credit depends on the pack's
    // credit setting and on the cart naming a customer. If the cart is repriced later, the
    // settlement no longer fits it.
    Settlement pay(const Cart& c, std::vector<Tender> tenders) {
        return settle(service->totalsOf(c).totalKobo, tenders, desk->current.pack->creditOn(),
                      c.customerId().has_value());
    }
    // The start date lies long before the fake clock, so this returns the whole log. Tests pick
    // entries by position.
    std::vector<LogEntry> stored() { return runTask(store.entriesSince("2000-01-01T00:00:00Z")); }

    // 10:00 in Lagos on 3 March 2025.
    test::FakeClock clock{"2025-03-03T09:00:00Z"};
    MemoryStore store;
    test::DocRecorder printer;
    // Not owned here: the service holds the desk, and this pointer is valid only as long as the
    // service lives.
    test::TestDesk* desk = nullptr;
    // Declared last so that it is destroyed first, while the store and printer it was given still
    // exist.
    std::unique_ptr<CounterService> service;
};

// The same sixteen keys, in this order, for cash and credit sales alike. Values that do not apply,
// such as the customer or the shift, are written as null and not left out.
const std::vector<std::string> kSaleKeys = {
    "order_id",    "number",        "fulfilment",    "needs_preparation",
    "customer_id", "promotion_id",  "subtotal_kobo", "discount_kobo",
    "vat_kobo",    "vat_inclusive", "total_kobo",    "lines",
    "payments",    "shift_id",      "receipt_code",  "change_kobo"};

TEST_F(CounterServiceTest, ACashSaleIsRecordedKeyByKeyThenPrintedWithTheDrawer) {
    Cart c = cart().copyWith({.discountKobo = 10000});
    Totals totals = service->totalsOf(c);
    // Tendered 5000 over the total, to show that change is kept apart from the payment.
    Settlement settlement = pay(c, {{PaymentMethod::cash, totals.totalKobo + 5000, ""}});
    SaleOutcome outcome = runTask(service->completeSale(c, settlement));
    EXPECT_EQ(outcome, (SaleOutcome{"LEK-C1-250303-0001", 5000, {}}));

    auto entries = stored();
    ASSERT_EQ(entries.size(), 1u);
    const LogEntry& sale = entries[0];
    EXPECT_EQ(sale.kind, "sale");
    EXPECT_EQ(sale.staffId, "u-ada");
    const Json& p = sale.payload;
    EXPECT_EQ(keys(p), kSaleKeys);
    // The test cannot know the id beforehand, so it checks only the length, that of a UUID in text
    // form. The receipt code below is handled the same way.
    EXPECT_EQ(p["order_id"].get<std::string>().size(), 36u);
    EXPECT_EQ(p["number"], "LEK-C1-250303-0001");
    EXPECT_EQ(p["fulfilment"], "pickup");
    EXPECT_EQ(p["needs_preparation"], false);
    EXPECT_EQ(p["customer_id"], nullptr);
    EXPECT_EQ(p["promotion_id"], nullptr);
    // Jollof regular 2500 + chicken 1500, twice; chapman 1500; less 100; VAT 7.5% on top.
    EXPECT_EQ(p["subtotal_kobo"], 950000);
    EXPECT_EQ(p["discount_kobo"], 10000);
    // VAT is worked out after the discount: 7.5% of 940000 is 70500, whereas the full 950000 would
    // give 71250.
    EXPECT_EQ(p["vat_kobo"], 70500);
    EXPECT_EQ(p["vat_inclusive"], false);
    EXPECT_EQ(p["total_kobo"], 1010500);
    EXPECT_EQ(p["total_kobo"], totals.totalKobo);
    ASSERT_EQ(p["lines"].size(), 2u);
    EXPECT_EQ(p["lines"][0], c.lines()[0].toPayload());
    EXPECT_EQ(p["lines"][1], c.lines()[1].toPayload());
    // 1015500 was handed over, but the payment holds only the 1010500 that was kept; the other
    // 5000 appears in change_kobo. Comparing the dumped text fixes the key order as well.
    EXPECT_EQ(p["payments"].dump(), R"([{"method":"cash","amount_kobo":1010500,"reference":""}])");
    EXPECT_EQ(p["shift_id"], nullptr);
    EXPECT_EQ(p["receipt_code"].get<std::string>().size(), 12u);
    EXPECT_EQ(p["change_kobo"], 5000);

    // One job only, because the pack's kitchen feature is off.
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(printer.jobs[0].doc.kind, DocKind::receipt);
    EXPECT_EQ(printer.jobs[0].doc.number, "LEK-C1-250303-0001");
    EXPECT_EQ(printer.jobs[0].doc.servedBy, "Adaeze Okafor");
    EXPECT_EQ(printer.jobs[0].doc.changeKobo, 5000);
    EXPECT_EQ(printer.jobs[0].doc.customer, "");
    EXPECT_TRUE(printer.jobs[0].options.openDrawer);
}

// The transfer covers 500000 and the cash alone would cover the whole total, so 500000 goes back.
// With a total of 1021250 the cash payment is recorded as 521250. Payments keep the order of the
// tenders, and the reference loses its outer blanks.
TEST_F(CounterServiceTest, ASplitSaleRecordsPaymentsNetOfChange) {
    Cart c = cart();
    Kobo total = service->totalsOf(c).totalKobo;
    Settlement settlement =
        pay(c, {{PaymentMethod::transfer, 500000, " REF-77 "}, {PaymentMethod::cash, total, ""}});
    SaleOutcome outcome = runTask(service->completeSale(c, settlement));
    EXPECT_EQ(outcome.changeKobo, 500000);
    const Json p = stored()[0].payload;
    EXPECT_EQ(keys(p), kSaleKeys);
    EXPECT_EQ(stored()[0].kind, "sale");
    EXPECT_EQ(p["payments"].dump(),
              "[{\"method\":\"transfer\",\"amount_kobo\":500000,\"reference\":\"REF-77\"},"
              "{\"method\":\"cash\",\"amount_kobo\":" +
                  std::to_string(total - 500000) + ",\"reference\":\"\"}]");
    EXPECT_TRUE(printer.jobs[0].options.openDrawer);
}

// One credit tender is enough to make the entry a credit_sale, even with part of it paid by card.
// The payload keeps the same keys as a cash sale.
TEST_F(CounterServiceTest, ACreditSaleNamesItsCustomerAndOpensNoDrawer) {
    Cart c = cart().copyWith({.customerId = "cu-eko", .fulfilment = "dine_in"});
    Kobo total = service->totalsOf(c).totalKobo;
    Settlement settlement =
        pay(c, {{PaymentMethod::card, 100000, ""}, {PaymentMethod::credit, total - 100000, ""}});
    // Stops here if credit was not accepted for this cart, since completeSale would otherwise
    // refuse the sale for a less obvious reason.
    ASSERT_TRUE(settlement.complete());
    runTask(service->completeSale(c, settlement));
    const LogEntry sale = stored()[0];
    EXPECT_EQ(sale.kind, "credit_sale");
    EXPECT_EQ(keys(sale.payload), kSaleKeys);
    EXPECT_EQ(sale.payload["customer_id"], "cu-eko");
    EXPECT_EQ(sale.payload["fulfilment"], "dine_in");
    EXPECT_EQ(sale.payload["payments"].size(), 2u);
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(printer.jobs[0].doc.customer, "Eko Hotels");
    // Neither card nor credit moves cash, so the drawer stays shut.
    EXPECT_FALSE(printer.jobs[0].options.openDrawer);
}

TEST_F(CounterServiceTest, TheKitchenTicketFollowsThePacksFeature) {
    Cart c = cart().copyWith({.sendToKitchen = true});
    // Used for both sales below: the second pack changes only the kitchen feature, so the total
    // stays the same.
    Settlement settlement = pay(c, {{PaymentMethod::card, service->totalsOf(c).totalKobo, ""}});
    // Kitchen off in the pack: the cart's wish does not count.
    runTask(service->completeSale(c, settlement));
    EXPECT_EQ(stored()[0].payload["needs_preparation"], false);
    EXPECT_EQ(printer.jobs.size(), 1u);

    Json body = test::packBody();
    body["features"]["kitchen"] = true;
    // The service must read the pack afresh for each sale, as it is swapped here without building
    // a new service.
    usePack(body);
    // Cleared so that the positions below count only the second sale's jobs.
    printer.jobs.clear();
    // Reported for each job printed, so a receipt plus a ticket brings the same sentence back
    // twice.
    printer.problems = {"Kitchen printer is out of paper."};
    SaleOutcome outcome = runTask(service->completeSale(c, settlement));
    EXPECT_EQ(stored()[1].payload["needs_preparation"], true);
    ASSERT_EQ(printer.jobs.size(), 2u);
    EXPECT_EQ(printer.jobs[0].doc.kind, DocKind::receipt);
    EXPECT_EQ(printer.jobs[1].doc.kind, DocKind::kitchenTicket);
    // The ticket carries no change and leaves the drawer alone; both belong to the receipt.
    EXPECT_EQ(printer.jobs[1].doc.changeKobo, 0);
    EXPECT_FALSE(printer.jobs[1].options.openDrawer);
    // Receipt's problems first, then the ticket's.
    EXPECT_EQ(outcome.problems, (std::vector<std::string>{"Kitchen printer is out of paper.",
                                                          "Kitchen printer is out of paper."}));
    EXPECT_EQ(outcome.number, "LEK-C1-250303-0002");
}

TEST_F(CounterServiceTest, TheSaleIsStoredBeforeAnyPrintingStarts) {
    std::vector<std::size_t> storedAtPrint;
    // Reads the store from inside the print call. A count of 1 at that moment means the sale was
    // already recorded; 0 would mean printing came first.
    printer.onPrint = [&](const PrintDoc&) { storedAtPrint.push_back(stored().size()); };
    Cart c = cart();
    // Far more than the total, so the sale is fully paid without working the total out; the rest
    // is change. Other tests here use the same amount.
    runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, 10000000, ""}})));
    EXPECT_EQ(storedAtPrint, std::vector<std::size_t>{1});
}

// The printer's error text ends up in the outcome's problems, while the number and the stored
// entry stand.
TEST_F(CounterServiceTest, AFailingPrinterNeverFailsOrUndoesTheSale) {
    printer.failWith = "The printer driver crashed.";
    Cart c = cart();
    SaleOutcome outcome =
        runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, 10000000, ""}})));
    EXPECT_EQ(outcome.number, "LEK-C1-250303-0001");
    EXPECT_EQ(outcome.problems, std::vector<std::string>{"The printer driver crashed."});
    EXPECT_EQ(stored().size(), 1u);
    // And the next sale goes on numbering.
    EXPECT_EQ(
        runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, 10000000, ""}}))).number,
        "LEK-C1-250303-0002");
}

TEST_F(CounterServiceTest, ARecordingFailureReachesTheCallerAndNothingPrints) {
    // Prices and tenders come from the pack, so pay still works without an identity, and the
    // failure comes from completeSale itself.
    desk->current.identity.reset();
    Cart c = cart();
    try {
        runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, 10000000, ""}})));
        // FAIL leaves the test at once. The tests that loop over cases use ADD_FAILURE instead, so
        // the remaining cases still run.
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "This counter is not registered.");
    }
    EXPECT_TRUE(printer.jobs.empty());
    EXPECT_TRUE(stored().empty());
}

TEST_F(CounterServiceTest, VoidAndLaterPaymentCopyTheSalesIds) {
    Cart c = cart().copyWith({.customerId = "cu-eko"});
    const Kobo total = service->totalsOf(c).totalKobo;
    runTask(service->completeSale(c, pay(c, {{PaymentMethod::card, 100000, ""},
                                             {PaymentMethod::credit, total - 100000, ""}})));
    const LogEntry sale = stored()[0];
    // Set only after the sale, whose own shift_id is null. Finding "shift-2" in the payment and
    // the void shows that they take the shift open now, not the one copied from the sale.
    desk->current.shift = ShiftInfo{"shift-2", "2025-03-03T08:00:00Z", 0, "Adaeze Okafor"};

    // Paid before the void: a voided sale takes no payment.
    LogEntry paid = runTask(service->paymentFor(sale, 20000));
    EXPECT_EQ(paid.kind, "payment");
    EXPECT_EQ(paid.payload.dump(),
              R"({"order_id":")" + sale.payload["order_id"].get<std::string>() +
                  R"(","number":"LEK-C1-250303-0001","method":"cash","amount_kobo":20000,)"
                  R"("reference":"","shift_id":"shift-2"})");

    // Blanks and the line break around the reason are trimmed before it is stored.
    LogEntry voided = runTask(service->voidSale(sale, "  Customer changed mind \n"));
    EXPECT_EQ(voided.kind, "sale_voided");
    EXPECT_EQ(voided.payload.dump(),
              R"({"order_id":")" + sale.payload["order_id"].get<std::string>() +
                  R"(","number":"LEK-C1-250303-0001","reason":"Customer changed mind",)"
                  R"("shift_id":"shift-2"})");

    // A sale from elsewhere with odd fields: they are copied as null.
    LogEntry odd = sale;
    // order_id is a number instead of text and number is missing altogether. Both come out as
    // null; the 7 is not turned into "7".
    odd.payload = Json{{"order_id", 7}, {"total_kobo", 500}};
    EXPECT_EQ(runTask(service->paymentFor(odd, 1)).payload["order_id"], nullptr);
    EXPECT_EQ(runTask(service->voidSale(odd, "x")).payload["number"], nullptr);
    // Still only the sale's receipt: payments and voids print nothing.
    EXPECT_TRUE(printer.jobs.size() == 1u);
}

TEST_F(CounterServiceTest, ASaleNeedsSomeoneSignedInAndAnItem) {
    struct Case {
        const char* what;
        bool signedIn;
        bool items;
        const char* sentence;
    };
    const Case cases[] = {
        {"locked counter", false, true, kNobodySignedIn},
        {"empty cart", true, false, kEmptySale},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Set again for each row, so the signed-out state of the first does not carry over to the
        // second.
        desk->current.staff = row.signedIn ? desk->current.pack->staffById("u-ada") : std::nullopt;
        Cart c = row.items ? cart() : Cart::fresh(false);
        try {
            // Cash of 0 does not cover the full cart in the locked row, yet the sentence expected
            // there is about signing in, so that check must come before the one on tenders.
            runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, 0, ""}})));
            ADD_FAILURE() << "completed";
        } catch (const UserError& error) {
            EXPECT_STREQ(error.what(), row.sentence);
        }
        EXPECT_TRUE(stored().empty());
        EXPECT_TRUE(printer.jobs.empty());
    }
}

TEST_F(CounterServiceTest, LaterPaymentsStopAtWhatEveryCounterLeftOwing) {
    // ₦5,000 on account after ₦1,000 by card; another counter already took ₦2,000 of it.
    Cart c = cart().copyWith({.customerId = "cu-eko"});
    const Kobo total = service->totalsOf(c).totalKobo;
    runTask(service->completeSale(c, pay(c, {{PaymentMethod::card, total - 500000, ""},
                                             {PaymentMethod::credit, 500000, ""}})));
    const LogEntry sale = stored()[0];
    // A payment from another station, tied to the sale only by the order_id in its payload.
    LogEntry elsewhere = test::entry("st-lek-2", 4, sale.occurredAt, "peer-payment");
    elsewhere.kind = "payment";
    elsewhere.payload = Json{{"order_id", sale.payload["order_id"]}, {"amount_kobo", 200000}};
    runTask(store.insertMany({elsewhere}));
    // 500000 on credit less the 200000 taken elsewhere leaves 300000. The card part was never
    // owed.
    EXPECT_EQ(runTask(service->owed(sale)), 300000);

    struct Step {
        Kobo amount;
        const char* refusal; // null: recorded
    };
    // The rows build on each other. The three refusals leave 300000 owing, 100000 brings it to
    // 200000, and 200000 clears it, so the last kobo gets a different sentence. 300001 tests the
    // limit by a single kobo. Reordering the rows changes the expected results.
    const Step steps[] = {
        {5000000, "Only ₦3,000.00 is still owed on LEK-C1-250303-0001."},
        {300001, "Only ₦3,000.00 is still owed on LEK-C1-250303-0001."},
        {0, "Type an amount above ₦0.00."},
        {100000, nullptr},
        {200000, nullptr},
        {1, "Nothing is owed on LEK-C1-250303-0001."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.amount);
        // Compared after each step, so a refusal that still wrote an entry would be caught.
        const std::size_t before = stored().size();
        if (step.refusal == nullptr) {
            EXPECT_EQ(runTask(service->paymentFor(sale, step.amount)).kind, "payment");
            EXPECT_EQ(stored().size(), before + 1);
            continue;
        }
        try {
            runTask(service->paymentFor(sale, step.amount));
            ADD_FAILURE() << "recorded";
        } catch (const UserError& error) {
            // Made a std::string so that the texts are compared; two char pointers would be
            // compared by address.
            EXPECT_EQ(std::string(error.what()), step.refusal);
        }
        EXPECT_EQ(stored().size(), before);
    }
}

TEST_F(CounterServiceTest, AVoidedSaleOwesNothingWhicheverCounterVoidedIt) {
    Cart c = cart().copyWith({.customerId = "cu-eko"});
    const Kobo total = service->totalsOf(c).totalKobo;
    runTask(service->completeSale(c, pay(c, {{PaymentMethod::credit, total, ""}})));
    const LogEntry sale = stored()[0];
    // Confirms that the whole total is owed first, so the 0 below can only come from the void.
    ASSERT_EQ(runTask(service->owed(sale)), total);
    // Written straight to the store as another station's entry; this counter's voidSale is never
    // called.
    LogEntry voided = test::entry("st-lek-2", 5, sale.occurredAt, "peer-void");
    voided.kind = "sale_voided";
    voided.payload = Json{{"order_id", sale.payload["order_id"]}, {"reason", "Wrong customer"}};
    runTask(store.insertMany({voided}));

    EXPECT_EQ(runTask(service->owed(sale)), 0);
    const std::size_t before = stored().size();
    try {
        // 1000 is well within the original debt, and the refusal names the void instead of saying
        // that nothing is owed.
        runTask(service->paymentFor(sale, 1000));
        ADD_FAILURE() << "recorded";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "LEK-C1-250303-0001 was voided, so nothing is owed on it.");
    }
    EXPECT_EQ(stored().size(), before);
}

TEST_F(CounterServiceTest, ExpensesWithAndWithoutAShift) {
    // The description is trimmed. With no shift open, shift_id is still present, as null.
    LogEntry without = runTask(service->expense(150000, "  Diesel ", PaymentMethod::cash));
    EXPECT_EQ(without.kind, "expense");
    EXPECT_EQ(
        without.payload.dump(),
        R"({"amount_kobo":150000,"paid_from":"cash","description":"Diesel","account_code":"","shift_id":null})");
    desk->current.shift = ShiftInfo{"shift-9", "2025-03-03T08:00:00Z", 0, ""};
    LogEntry with = runTask(service->expense(5000, "Ice", PaymentMethod::transfer));
    EXPECT_EQ(
        with.payload.dump(),
        R"({"amount_kobo":5000,"paid_from":"transfer","description":"Ice","account_code":"","shift_id":"shift-9"})");
}

// The shift's sales are the counter's entries after its opening, whatever the clock said.
TEST_F(CounterServiceTest, AClockSetBackDuringAShiftKeepsItsSalesInTheTill) {
    runTask(service->openShift(1000000));
    // The shift opened at 09:00Z, and the sale is now stamped 07:00Z, two hours before the opening
    // it follows.
    clock.advance(-std::chrono::hours(2));
    Cart c = cart();
    Kobo total = service->totalsOf(c).totalKobo;
    runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, total, ""}})));
    // The sale comes first although it was recorded second, because the entries come back by time
    // and not by order of recording.
    LogEntry sale = stored().front();
    ASSERT_EQ(sale.kind, "sale");
    runTask(service->voidSale(sale, "wrong item"));
    // Voiding does not lower the expected cash: the sale's total stays in this figure, and
    // voidedNow reports the same amount on its own.
    EXPECT_EQ(runTask(service->expectedNow()), (MethodAmounts{{"cash", 1000000 + total}}));
    EXPECT_EQ(runTask(service->voidedNow()), (MethodAmounts{{"cash", total}}));
    // A shift stored by an older program, without its number, is still read by time.
    ShiftInfo old = *desk->current.shift;
    // With 0 as the sequence number the opening time decides. The 07:00Z sale falls before 09:00Z
    // and drops out, leaving only the opening float of 1000000.
    old.seq = 0;
    desk->current.shift = old;
    EXPECT_EQ(runTask(service->expectedNow()), (MethodAmounts{{"cash", 1000000}}));
}

TEST_F(CounterServiceTest, AShiftOpensAndClosesWithItsCashUp) {
    // Closing with no shift open does nothing: no entry, no problems and no error.
    EXPECT_TRUE(runTask(service->closeShift({{"cash", 1}}, "")).empty());
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(runTask(service->expectedNow()).empty());

    runTask(service->openShift(1000000));
    const LogEntry opened = stored()[0];
    EXPECT_EQ(opened.kind, "shift_open");
    EXPECT_EQ(keys(opened.payload), (std::vector<std::string>{"shift_id", "opening_float_kobo"}));
    EXPECT_EQ(opened.payload["opening_float_kobo"], 1000000);
    ASSERT_TRUE(desk->current.shift);
    // isoNow() equals the opening time only while the clock has not moved, so this check has to
    // come before the advance below. The final 1 is the sequence number of the opening entry, the
    // first this counter recorded.
    EXPECT_EQ(*desk->current.shift,
              (ShiftInfo{opened.payload["shift_id"], isoNow(), 1000000, "Adaeze Okafor", 1}));

    clock.advance(std::chrono::minutes(30));
    Cart c = cart();
    Kobo total = service->totalsOf(c).totalKobo;
    runTask(service->completeSale(c, pay(c, {{PaymentMethod::transfer, 300000, "T1"},
                                             {PaymentMethod::cash, total - 300000, ""}})));
    EXPECT_EQ(stored()[1].payload["shift_id"], opened.payload["shift_id"]);
    // Another counter's sale in the same shift id is not this till's money.
    LogEntry foreign = stored()[1];
    // A new id makes it a separate entry. The order and shift ids stay the same, so only the
    // station can keep it out of the till.
    foreign.id = "foreign";
    foreign.stationId = "st-lek-2";
    runTask(store.insertMany({foreign}));
    MethodAmounts expected = runTask(service->expectedNow());
    // With a total of 1021250, cash is 1000000 + 721250 = 1721250, and the transfer stands apart
    // at 300000. The copied sale adds nothing.
    EXPECT_EQ(expected, (MethodAmounts{{"cash", 1000000 + total - 300000}, {"transfer", 300000}}));

    printer.jobs.clear();
    // Only cash is counted, so the transfer row of the cash-up has no counted figure: it is
    // nullopt, not 0.
    auto problems = runTask(service->closeShift({{"cash", 1500000}}, "  short by 50 "));
    EXPECT_TRUE(problems.empty());
    const LogEntry closed = stored().back();
    EXPECT_EQ(closed.kind, "shift_close");
    // The entry stores what was counted and the trimmed note. The expected amounts are not part of
    // it; they appear on the printed cash-up.
    EXPECT_EQ(closed.payload.dump(),
              R"({"shift_id":")" + opened.payload["shift_id"].get<std::string>() +
                  R"(","counted_kobo":{"cash":1500000},"note":"short by 50"})");
    EXPECT_EQ(desk->current.shift, std::nullopt);
    ASSERT_EQ(printer.jobs.size(), 1u);
    const PrintDoc& cashup = printer.jobs[0].doc;
    EXPECT_EQ(cashup.kind, DocKind::cashup);
    // The heading shows the opening time in the business's zone, 10:00 in Lagos, not the time of
    // closing half an hour later.
    EXPECT_EQ(cashup.number,
              "Shift opened " +
                  dayTime(businessTime("Africa/Lagos", *parseIso("2025-03-03T09:00:00Z"))));
    EXPECT_EQ(cashup.notes, "short by 50");
    EXPECT_EQ(cashup.shiftRows, (std::vector<ShiftRow>{{"Cash", 1000000 + total - 300000, 1500000},
                                                       {"Bank transfer", 300000, std::nullopt}}));
}

// Forgetting the shift failed after its close was recorded: closing again records no second close.
TEST_F(CounterServiceTest, AShiftCloseIsRecordedOnceWhenForgettingTheShiftFailed) {
    runTask(service->openShift(500000));
    // Set after openShift, so that the failure hits the save made while closing and not the one
    // made while opening.
    desk->failSaves = 1;
    EXPECT_THROW(runTask(service->closeShift({{"cash", 500000}}, "")), UserError);
    ASSERT_TRUE(desk->current.shift) << "still open: the close must be tried again";
    printer.jobs.clear();
    // The retry must find the close already in the log, skip recording it, and carry on with
    // forgetting the shift and printing the cash-up.
    runTask(service->closeShift({{"cash", 500000}}, ""));
    EXPECT_EQ(desk->current.shift, std::nullopt);
    int closes = 0;
    for (const LogEntry& entry : stored())
        closes += entry.kind == "shift_close" ? 1 : 0;
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(printer.jobs[0].doc.kind, DocKind::cashup);
}

// Tenders settled against another total (prices changed under an open pay dialog), or that do not
// complete it, never become a sale.
TEST_F(CounterServiceTest, TendersThatDoNotCompleteThisTotalAreRefused) {
    const Cart c = cart();
    const Kobo total = service->totalsOf(c).totalKobo;
    // 10000 off brings the total from 1021250 to 1010500, so tenders settled for the old total now
    // pay too much.
    const Cart repriced = c.copyWith({.discountKobo = 10000});
    // The first two rows are complete for the total they were settled against, and the second even
    // has change. Refusing them takes a comparison with the cart's present total; asking whether
    // enough was paid would let them through. The third is one kobo short.
    const struct {
        const char* name;
        Cart cart;
        Settlement settlement;
    } cases[] = {
        {"settled for the old total", repriced, pay(c, {{PaymentMethod::cash, total, ""}})},
        {"settled for the old total with change", repriced,
         pay(c, {{PaymentMethod::cash, total + 5000, ""}})},
        {"short", c, pay(c, {{PaymentMethod::cash, total - 1, ""}})},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        try {
            runTask(service->completeSale(k.cart, k.settlement));
            ADD_FAILURE() << "completed";
        } catch (const UserError& refused) {
            EXPECT_STREQ(refused.what(), kTendersForAnotherTotal);
        }
    }
    // Checked once after the loop, as a sale recorded or printed by any of the rows would still be
    // there.
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(printer.jobs.empty());
}

// Cash tendered and all of it handed back (a card paid over the total) still opens the drawer.
TEST_F(CounterServiceTest, TheDrawerOpensWheneverCashMoves) {
    const Cart c = cart();
    const Kobo total = service->totalsOf(c).totalKobo;
    // The tenders exceed the total by 6000, but only the 1000 given in cash can be handed back, so
    // the cash nets to zero and leaves the payments list. The drawer therefore cannot be decided
    // from the payments alone.
    const Settlement settlement =
        pay(c, {{PaymentMethod::card, total + 5000, ""}, {PaymentMethod::cash, 1000, ""}});
    ASSERT_EQ(settlement.changeKobo, 1000);
    ASSERT_EQ(settlement.payments.size(), 1u) << "the cash went back as change";
    SaleOutcome outcome = runTask(service->completeSale(c, settlement));
    EXPECT_EQ(outcome.changeKobo, 1000);
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_TRUE(printer.jobs[0].options.openDrawer);
}

TEST_F(CounterServiceTest, AReprintIsMarkedOnlyForReceipts) {
    Cart c = cart().copyWith({.customerId = "cu-ade"});
    runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, 10000000, ""}})));
    const LogEntry sale = stored()[0];
    // Someone else signs in before the reprint, so that servedBy can tell the recorder of the sale
    // from the person at the counter.
    desk->current.staff = desk->current.pack->staffById("u-tunde");
    printer.jobs.clear();
    runTask(service->reprint(sale, DocKind::receipt));
    runTask(service->reprint(sale, DocKind::invoice));
    ASSERT_EQ(printer.jobs.size(), 2u);
    EXPECT_TRUE(printer.jobs[0].doc.reprint);
    EXPECT_FALSE(printer.jobs[1].doc.reprint);
    EXPECT_EQ(printer.jobs[1].doc.kind, DocKind::invoice);
    // Served by whoever recorded it, not whoever reprints.
    EXPECT_EQ(printer.jobs[0].doc.servedBy, "Adaeze Okafor");
    EXPECT_EQ(printer.jobs[0].doc.customer, "Mr Adewale");
    // The original was a cash sale and opened the drawer; a reprint moves no money, so it must
    // not.
    EXPECT_FALSE(printer.jobs[0].options.openDrawer);
    // The same Change line as the first receipt.
    EXPECT_EQ(printer.jobs[0].doc.changeKobo, 10000000 - service->totalsOf(c).totalKobo);
    EXPECT_EQ(printer.jobs[0].doc.number, "LEK-C1-250303-0001");
}

TEST_F(CounterServiceTest, TodayIsEveryCountersDayAndOwnTodayThisCounters) {
    // 22:59:59Z is 23:59:59 in Lagos, one second before 3 March begins there. The entry has this
    // counter's own station id, so only the business day can exclude it.
    runTask(store.insertMany({[] {
        LogEntry e;
        e.id = "yesterday";
        e.stationId = "st-lek-1";
        e.seq = 90;
        e.kind = "expense";
        e.occurredAt = "2025-03-02T22:59:59Z";
        return e;
    }()}));
    runTask(service->expense(100, "Ice", PaymentMethod::cash));
    // The expense is the latest entry, so back() finds it. The copy changes only id and station,
    // which puts it in the shop's day but not in this counter's.
    LogEntry foreign = stored().back();
    foreign.id = "foreign";
    foreign.stationId = "st-lek-2";
    runTask(store.insertMany({foreign}));
    EXPECT_EQ(runTask(service->today()).entries->size(), 2u);
    auto own = runTask(service->ownToday());
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].payload["description"], "Ice");

    desk->current.pack.reset();
    // Without a pack the entries are an empty list and not a null pointer, so callers can read
    // them unchecked.
    EXPECT_TRUE(runTask(service->today()).entries->empty());
}

} // namespace
} // namespace movani
