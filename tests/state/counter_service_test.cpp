// The counter service: every command's payload key by key in order, printing after recording,
// and printer trouble that never fails what was recorded.
#include "state/counter_service.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "data/memory_store.h"
#include "state/identity.h"
#include "support/doc_recorder.h"
#include "support/fake_clock.h"
#include "support/pack_fixture.h"
#include "support/run_task.h"
#include "support/station_desk.h"

namespace movani {
namespace {

using test::runTask;

std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items())
        out.push_back(key);
    return out;
}

Identity counterIdentity() {
    Json answer = Json::parse(R"({
      "station": {"id": "st-lek-1", "code": "C1", "name": "Front", "branch_code": "LEK"},
      "device_id": "dev-1", "certificate": {"cert_pem": "", "serial": "01"},
      "authority": {"public_key": "", "key_id": "k-1", "ca_cert_pem": ""}})");
    return Identity::fromEnrollment(answer, "https://bo.example", "mama", "2025-03-01T08:00:00Z");
}

class CounterServiceTest : public testing::Test {
protected:
    CounterServiceTest() {
        auto owned = std::make_unique<test::TestDesk>(store);
        desk = owned.get();
        usePack(test::packBody());
        desk->current.phase = Phase::selling;
        desk->current.identity = counterIdentity();
        desk->current.staff = desk->current.pack->staffById("u-ada");
        service = std::make_unique<CounterService>(std::move(owned), store, &printer);
    }

    void usePack(Json body) { desk->current.pack = std::make_shared<RosterPack>(std::move(body)); }
    const PriceBook& book() { return *desk->current.pack->priceBook(); }
    std::shared_ptr<const Product> product(const std::string& id) { return book().productById(id); }
    std::shared_ptr<const Variant> variant(const std::string& product, const std::string& id) {
        for (const Variant& v : book().productById(product)->variants)
            if (v.id == id) return book().share(v);
        return nullptr;
    }

    // Two jollof plates with chicken and a chapman.
    Cart cart() {
        Cart c = Cart::fresh(false);
        c = c.add(buildLine(book(), product("p-jollof"), variant("p-jollof", "v-jollof-reg"),
                            {"m-chicken"}, std::nullopt, 2));
        c = c.add(buildLine(book(), product("p-chapman"), nullptr, {}, std::nullopt, 1));
        return c;
    }
    Settlement pay(const Cart& c, std::vector<Tender> tenders) {
        return settle(service->totalsOf(c).totalKobo, tenders, desk->current.pack->creditOn(),
                      c.customerId().has_value());
    }
    std::vector<LogEntry> stored() { return runTask(store.entriesSince("2000-01-01T00:00:00Z")); }

    // 10:00 in Lagos on 3 March 2025.
    test::FakeClock clock{"2025-03-03T09:00:00Z"};
    MemoryStore store;
    test::DocRecorder printer;
    test::TestDesk* desk = nullptr;
    std::unique_ptr<CounterService> service;
};

const std::vector<std::string> kSaleKeys = {
    "order_id",     "number",        "fulfilment",    "needs_preparation", "customer_id",
    "promotion_id", "subtotal_kobo", "discount_kobo", "vat_kobo",          "vat_inclusive",
    "total_kobo",   "lines",         "payments",      "shift_id",          "receipt_code"};

TEST_F(CounterServiceTest, ACashSaleIsRecordedKeyByKeyThenPrintedWithTheDrawer) {
    Cart c = cart().copyWith({.discountKobo = 10000});
    Totals totals = service->totalsOf(c);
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
    EXPECT_EQ(p["order_id"].get<std::string>().size(), 36u);
    EXPECT_EQ(p["number"], "LEK-C1-250303-0001");
    EXPECT_EQ(p["fulfilment"], "pickup");
    EXPECT_EQ(p["needs_preparation"], false);
    EXPECT_EQ(p["customer_id"], nullptr);
    EXPECT_EQ(p["promotion_id"], nullptr);
    // Jollof regular 2500 + chicken 1500, twice; chapman 1500; less 100; VAT 7.5% on top.
    EXPECT_EQ(p["subtotal_kobo"], 950000);
    EXPECT_EQ(p["discount_kobo"], 10000);
    EXPECT_EQ(p["vat_kobo"], 70500);
    EXPECT_EQ(p["vat_inclusive"], false);
    EXPECT_EQ(p["total_kobo"], 1010500);
    EXPECT_EQ(p["total_kobo"], totals.totalKobo);
    ASSERT_EQ(p["lines"].size(), 2u);
    EXPECT_EQ(p["lines"][0], c.lines()[0].toPayload());
    EXPECT_EQ(p["lines"][1], c.lines()[1].toPayload());
    EXPECT_EQ(p["payments"].dump(), R"([{"method":"cash","amount_kobo":1010500,"reference":""}])");
    EXPECT_EQ(p["shift_id"], nullptr);
    EXPECT_EQ(p["receipt_code"].get<std::string>().size(), 12u);

    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(printer.jobs[0].doc.kind, DocKind::receipt);
    EXPECT_EQ(printer.jobs[0].doc.number, "LEK-C1-250303-0001");
    EXPECT_EQ(printer.jobs[0].doc.servedBy, "Adaeze Okafor");
    EXPECT_EQ(printer.jobs[0].doc.changeKobo, 5000);
    EXPECT_EQ(printer.jobs[0].doc.customer, "");
    EXPECT_TRUE(printer.jobs[0].options.openDrawer);
}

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

TEST_F(CounterServiceTest, ACreditSaleNamesItsCustomerAndOpensNoDrawer) {
    Cart c = cart().copyWith({.customerId = "cu-eko", .fulfilment = "dine_in"});
    Kobo total = service->totalsOf(c).totalKobo;
    Settlement settlement =
        pay(c, {{PaymentMethod::card, 100000, ""}, {PaymentMethod::credit, total - 100000, ""}});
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
    EXPECT_FALSE(printer.jobs[0].options.openDrawer);
}

TEST_F(CounterServiceTest, TheKitchenTicketFollowsThePacksFeature) {
    Cart c = cart().copyWith({.sendToKitchen = true});
    Settlement settlement = pay(c, {{PaymentMethod::card, service->totalsOf(c).totalKobo, ""}});
    // Kitchen off in the pack: the cart's wish does not count.
    runTask(service->completeSale(c, settlement));
    EXPECT_EQ(stored()[0].payload["needs_preparation"], false);
    EXPECT_EQ(printer.jobs.size(), 1u);

    Json body = test::packBody();
    body["features"]["kitchen"] = true;
    usePack(body);
    printer.jobs.clear();
    printer.problems = {"Kitchen printer is out of paper."};
    SaleOutcome outcome = runTask(service->completeSale(c, settlement));
    EXPECT_EQ(stored()[1].payload["needs_preparation"], true);
    ASSERT_EQ(printer.jobs.size(), 2u);
    EXPECT_EQ(printer.jobs[0].doc.kind, DocKind::receipt);
    EXPECT_EQ(printer.jobs[1].doc.kind, DocKind::kitchenTicket);
    EXPECT_EQ(printer.jobs[1].doc.changeKobo, 0);
    EXPECT_FALSE(printer.jobs[1].options.openDrawer);
    // Receipt's problems first, then the ticket's.
    EXPECT_EQ(outcome.problems, (std::vector<std::string>{"Kitchen printer is out of paper.",
                                                          "Kitchen printer is out of paper."}));
    EXPECT_EQ(outcome.number, "LEK-C1-250303-0002");
}

TEST_F(CounterServiceTest, TheSaleIsStoredBeforeAnyPrintingStarts) {
    std::vector<std::size_t> storedAtPrint;
    printer.onPrint = [&](const PrintDoc&) { storedAtPrint.push_back(stored().size()); };
    Cart c = cart();
    runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, 10000000, ""}})));
    EXPECT_EQ(storedAtPrint, std::vector<std::size_t>{1});
}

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
    desk->current.identity.reset();
    Cart c = cart();
    try {
        runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, 10000000, ""}})));
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "This counter is not registered.");
    }
    EXPECT_TRUE(printer.jobs.empty());
    EXPECT_TRUE(stored().empty());
}

TEST_F(CounterServiceTest, VoidAndLaterPaymentCopyTheSalesIds) {
    Cart c = cart();
    runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, 10000000, ""}})));
    const LogEntry sale = stored()[0];
    desk->current.shift = ShiftInfo{"shift-2", "2025-03-03T08:00:00Z", 0, "Adaeze Okafor"};

    LogEntry voided = runTask(service->voidSale(sale, "  Customer changed mind \n"));
    EXPECT_EQ(voided.kind, "sale_voided");
    EXPECT_EQ(voided.payload.dump(),
              R"({"order_id":")" + sale.payload["order_id"].get<std::string>() +
                  R"(","number":"LEK-C1-250303-0001","reason":"Customer changed mind",)"
                  R"("shift_id":"shift-2"})");

    LogEntry paid = runTask(service->paymentFor(sale, 20000));
    EXPECT_EQ(paid.kind, "payment");
    EXPECT_EQ(paid.payload.dump(),
              R"({"order_id":")" + sale.payload["order_id"].get<std::string>() +
                  R"(","number":"LEK-C1-250303-0001","method":"cash","amount_kobo":20000,)"
                  R"("reference":"","shift_id":"shift-2"})");

    // A sale from elsewhere with odd fields: they are copied as null.
    LogEntry odd = sale;
    odd.payload = Json{{"order_id", 7}};
    EXPECT_EQ(runTask(service->paymentFor(odd, 1)).payload["order_id"], nullptr);
    EXPECT_EQ(runTask(service->voidSale(odd, "x")).payload["number"], nullptr);
    EXPECT_TRUE(printer.jobs.size() == 1u);
}

TEST_F(CounterServiceTest, ExpensesWithAndWithoutAShift) {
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
    clock.advance(-std::chrono::hours(2));
    Cart c = cart();
    Kobo total = service->totalsOf(c).totalKobo;
    runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, total, ""}})));
    LogEntry sale = stored().front();
    ASSERT_EQ(sale.kind, "sale");
    runTask(service->voidSale(sale, "wrong item"));
    EXPECT_EQ(runTask(service->expectedNow()), (MethodAmounts{{"cash", 1000000 + total}}));
    EXPECT_EQ(runTask(service->voidedNow()), (MethodAmounts{{"cash", total}}));
    // A shift stored by an older program, without its number, is still read by time.
    ShiftInfo old = *desk->current.shift;
    old.seq = 0;
    desk->current.shift = old;
    EXPECT_EQ(runTask(service->expectedNow()), (MethodAmounts{{"cash", 1000000}}));
}

TEST_F(CounterServiceTest, AShiftOpensAndClosesWithItsCashUp) {
    EXPECT_TRUE(runTask(service->closeShift({{"cash", 1}}, "")).empty());
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(runTask(service->expectedNow()).empty());

    runTask(service->openShift(1000000));
    const LogEntry opened = stored()[0];
    EXPECT_EQ(opened.kind, "shift_open");
    EXPECT_EQ(keys(opened.payload), (std::vector<std::string>{"shift_id", "opening_float_kobo"}));
    EXPECT_EQ(opened.payload["opening_float_kobo"], 1000000);
    ASSERT_TRUE(desk->current.shift);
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
    foreign.id = "foreign";
    foreign.stationId = "st-lek-2";
    runTask(store.insertMany({foreign}));
    MethodAmounts expected = runTask(service->expectedNow());
    EXPECT_EQ(expected, (MethodAmounts{{"cash", 1000000 + total - 300000}, {"transfer", 300000}}));

    printer.jobs.clear();
    auto problems = runTask(service->closeShift({{"cash", 1500000}}, "  short by 50 "));
    EXPECT_TRUE(problems.empty());
    const LogEntry closed = stored().back();
    EXPECT_EQ(closed.kind, "shift_close");
    EXPECT_EQ(closed.payload.dump(),
              R"({"shift_id":")" + opened.payload["shift_id"].get<std::string>() +
                  R"(","counted_kobo":{"cash":1500000},"note":"short by 50"})");
    EXPECT_EQ(desk->current.shift, std::nullopt);
    ASSERT_EQ(printer.jobs.size(), 1u);
    const PrintDoc& cashup = printer.jobs[0].doc;
    EXPECT_EQ(cashup.kind, DocKind::cashup);
    EXPECT_EQ(cashup.number,
              "Shift opened " +
                  dayTime(businessTime("Africa/Lagos", *parseIso("2025-03-03T09:00:00Z"))));
    EXPECT_EQ(cashup.notes, "short by 50");
    EXPECT_EQ(cashup.shiftRows, (std::vector<ShiftRow>{{"Cash", 1000000 + total - 300000, 1500000},
                                                       {"Bank transfer", 300000, std::nullopt}}));
}

TEST_F(CounterServiceTest, AReprintIsMarkedOnlyForReceipts) {
    Cart c = cart().copyWith({.customerId = "cu-ade"});
    runTask(service->completeSale(c, pay(c, {{PaymentMethod::cash, 10000000, ""}})));
    const LogEntry sale = stored()[0];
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
    EXPECT_FALSE(printer.jobs[0].options.openDrawer);
}

TEST_F(CounterServiceTest, TodayIsEveryCountersDayAndOwnTodayThisCounters) {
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
    LogEntry foreign = stored().back();
    foreign.id = "foreign";
    foreign.stationId = "st-lek-2";
    runTask(store.insertMany({foreign}));
    EXPECT_EQ(runTask(service->today()).entries->size(), 2u);
    auto own = runTask(service->ownToday());
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].payload["description"], "Ice");

    desk->current.pack.reset();
    EXPECT_TRUE(runTask(service->today()).entries->empty());
}

} // namespace
} // namespace movani
