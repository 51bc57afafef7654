// The back-office screens driven as a person would: clicks, typed text and the one asker, over
// the real counter service and today's entries on a memory store.
#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "data/command_log.h"
#include "data/keys.h"
#include "data/memory_store.h"
#include "state/app_services.h"
#include "state/cart_controller.h"
#include "state/cash_up_mode.h"
#include "state/counter_service.h"
#include "state/today_provider.h"
#include "support/doc_recorder.h"
#include "support/fake_station.h"
#include "support/run_task.h"
#include "ui/backroom_fixture.h"
#include "ui/expenses/expense_screen.h"
#include "ui/figures/figures_screen.h"
#include "ui/markup_probe.h"
#include "ui/printers/printers_screen.h"
#include "ui/sale_rows.h"
#include "ui/sales/sale_list.h"
#include "ui/sales/sales_screen.h"
#include "ui/scripted_asker.h"
#include "ui/shift/shift_screen.h"
#include "ui/test_window.h"
#include "ui/themed_root.h"

namespace movani {
namespace {

using test::runTask;

using test::kOwnStation;
using test::TestDesk;

// Counts the checks it is asked for.
class CountingUpdater : public Updater {
public:
    QCoro::Task<> configure(std::string, std::string) override { co_return; }
    // Nothing is looked up: the count is the only effect, and a test reads it to learn that a
    // screen asked.
    QCoro::Task<> checkNow(bool) override {
        ++checks;
        co_return;
    }
    bool configured() const override { return true; }
    const std::string& status() const override { return _status; }
    void watchStatus(QObject*, std::function<void(const std::string&)>) override {}
    int checks = 0;

private:
    // Kept as a member because status() returns a reference, which has to outlive the call.
    std::string _status = "Not checked yet.";
};

// Runs the event loop while it waits, so coroutines and redraws can finish. Gives false after five
// seconds, which is why callers assert on the result.
bool waitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 5000);
}

template <class W> std::vector<W*> named(QWidget* root, const QString& name) {
    std::vector<W*> found;
    for (W* widget : root->findChildren<W*>(name))
        if (!widget->parent() || widget->isVisibleTo(root)) found.push_back(widget);
    return found;
}

// Joins a real counter service to a memory store, with the printer, updater and questions replaced
// by recorders and scripts. Members are built in the order they are declared and several use
// earlier ones, so that order matters.
class BackRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The state goes in before TodayProvider is made, so the provider starts with a pack, an
        // identity and a signed-in manager.
        station.holder.set(test::officeState(body));
        today.emplace(counter);
        // This is how a new entry reaches an open screen: a changed dataVersion tells the provider
        // that its data is out of date. A pack or staff change that leaves the version alone does
        // not call it.
        station.holder.select(
            today->life(), [](const StationState& state) { return state.dataVersion; },
            [this](std::int64_t) { today->dataChanged(); });
    }

    // Changes who is signed in and leaves the pack, shift and data version as they are. The id is
    // looked up in the current pack.
    void use(const std::string& staffId) {
        StationChange change;
        change.staff = station.holder.read().pack->staffById(staffId);
        station.holder.set(station.holder.read().copyWith(change));
    }
    // Reads through the optional provider, so it may be called only after SetUp has filled it. The
    // screens work on the fixture's own objects, so a test sees what they do.
    ScreenServices services() {
        return ScreenServices{registry, station, counter, *today, cart, &printer, &updater};
    }
    LogEntry recordSale(const std::string& number, Kobo total, const std::string& method,
                        const std::string& kind = "sale") {
        // Only the payload is taken from the builder. The desk makes the entry itself, so the
        // builder's id, fixed time and uploaded mark do not carry over.
        Json payload = test::saleEntry(kOwnStation, number, total, {method}, kind).payload;
        const ShiftInfo* shift =
            station.holder.read().shift ? &*station.holder.read().shift : nullptr;
        // The sale carries the id of the open shift, which ties it to that shift's cash-up.
        // Without a shift the field is present and null.
        payload["shift_id"] = shift ? Json(shift->id) : Json(nullptr);
        return runTask(desk().record(kind, payload));
    }
    // Stands in for a sale arriving from the other counter: it goes straight into the store and
    // past this counter's desk.
    void addPeerSale(const std::string& number, Kobo total, const std::string& kind = "sale") {
        LogEntry sale = test::saleEntry("st-lek-2", number, total, {"cash"}, kind);
        // The builder's fixed day in 2024 is not today, and these screens list today's entries.
        sale.occurredAt = isoNow();
        runTask(store->insertMany({sale}));
        // Nothing else announces a direct insert, so the version is raised by hand. It has to
        // follow the insert, or a reload could run before the sale is there.
        StationChange change;
        change.dataVersion = station.holder.read().dataVersion + 1;
        station.holder.set(station.holder.read().copyWith(change));
    }
    TestDesk& desk() { return *_desk; }

    // Kept as a member so that a test can alter the pack and set a new state from it.
    Json body = test::packBody();
    PluginRegistrar plugins;
    std::unique_ptr<MemoryStore> ownedStore = std::make_unique<MemoryStore>();
    // Taken before the next member moves the store into AppServices. From then on ownedStore is
    // empty, and this pointer is the way to reach the store.
    MemoryStore* store = ownedStore.get();
    AppServices app{std::nullopt, createPlatformSecretStore(plugins), std::move(ownedStore),
                    std::nullopt, plugins};
    HolderRegistry registry{app};
    // The questions and messages of the screens end here: a test queues answers beforehand and
    // reads afterwards what was asked and said.
    test::ScriptedAsker& asker = test::scriptAsker(registry);
    test::FakeStation station;
    test::DocRecorder printer;
    CountingUpdater updater;
    // Owned by the counter service through the unique_ptr made on the next line. This pointer is
    // only for reaching the desk and must not be deleted.
    TestDesk* _desk = new TestDesk(*store, station.holder);
    CounterService counter{std::unique_ptr<StationDesk>(_desk), *store, &printer};
    // Optional because it is built in SetUp, once the station has its state.
    std::optional<TodayProvider> today;
    // Asks the holder for the pack on each call, so a pack replaced in the middle of a test is
    // picked up.
    CartController cart{[this] { return station.holder.read().pack; }};
    test::TestWindow window{QSize(1280, 720)};
};

// ---- Sales

TEST_F(BackRoomTest, AnotherCountersSaleOffersOnlyPrintingEvenToAManager) {
    // Both sales are on account and the manager is signed in, so the station is the only thing
    // that can explain the different menus.
    recordSale("LEK-C1-0001", 250000, "credit", "credit_sale");
    addPeerSale("LEK-C2-0001", 150000, "credit_sale");
    SalesScreen screen(services(), &window);
    screen.resize(window.size());
    screen.show();
    // The entries are loaded after the screen is shown, so the card has to be awaited before
    // anything is read from it.
    ASSERT_TRUE(waitUntil([&] { return test::saleCard(&screen, "LEK-C2-0001") != nullptr; }));
    EXPECT_EQ(test::saleMenuLabels(&screen, "LEK-C2-0001"),
              (QStringList{"Reprint receipt", "Print A4 invoice"}));
    EXPECT_EQ(test::saleMenuLabels(&screen, "LEK-C1-0001"),
              (QStringList{"Reprint receipt", "Print A4 invoice", "Take a payment", "Void sale"}));
    const QString peer = test::saleCard(&screen, "LEK-C2-0001")->subtitle;
    // The sale was stamped with the current time, so only the text after the time can be compared.
    EXPECT_TRUE(peer.endsWith(", counter C2, Cash")) << peer.toStdString();
    const QString own = test::saleCard(&screen, "LEK-C1-0001")->subtitle;
    // An entry recorded at the desk has not been uploaded yet, which adds the second line.
    EXPECT_TRUE(own.endsWith(", counter C1, On account\nWaiting to sync")) << own.toStdString();
}

// Without a mouse: Tab into the list, a key down to the older sale, Enter opens its menu.
TEST_F(BackRoomTest, ASalesMenuOpensFromTheKeyboard) {
    // Recorded first, so it is the older sale and stands second in the list.
    recordSale("LEK-C1-0001", 250000, "cash");
    addPeerSale("LEK-C2-0001", 150000);
    SalesScreen screen(services(), &window);
    screen.show();
    // Keyboard focus needs an active window.
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return test::saleCount(&screen) == 2; }));
    auto* list = screen.findChild<SaleList*>();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    // The second press ends on the last of the two rows, which is our own sale.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QMenu* menu = nullptr;
    // The search also returns menus that are hidden, so only the visible one is taken.
    for (QMenu* open : screen.findChildren<QMenu*>("saleMenu"))
        if (open->isVisible()) menu = open;
    ASSERT_NE(menu, nullptr);
    // Newest first: the peer's sale, then ours, whose menu offers the void.
    EXPECT_EQ(menu->actions().back()->text(), "Void sale");
    menu->close();
}

TEST_F(BackRoomTest, AVoidStrikesTheSaleThroughAtOnce) {
    recordSale("LEK-C1-0001", 250000, "cash");
    SalesScreen screen(services(), &window);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return test::saleCard(&screen, "LEK-C1-0001") != nullptr; }));

    // A blank reason does nothing.
    asker.typed = {QString("   ")};
    ASSERT_TRUE(test::pickForSale(&screen, "LEK-C1-0001", "Void sale"));
    // There is no event to wait for when nothing should happen, so a short wait gives an unwanted
    // void the time to show itself.
    QTest::qWait(20);
    EXPECT_TRUE(asker.messages.empty());
    // The question was asked, so it is the blank answer and not a missing prompt that stopped the
    // void.
    ASSERT_EQ(asker.questions.size(), 1u);
    EXPECT_EQ(asker.questions[0].title, "Why is LEK-C1-0001 being voided?");
    EXPECT_EQ(asker.questions[0].label, "Reason");

    asker.typed = {QString("Customer changed her mind")};
    ASSERT_TRUE(test::pickForSale(&screen, "LEK-C1-0001", "Void sale"));
    // The card is drawn in the font its row gives: struck through.
    const auto struck = [&] {
        // The row is looked up again on each try because the list may be refilled while the void
        // is being recorded.
        const auto [list, row] = test::saleRow(&screen, "LEK-C1-0001");
        // A missing row counts as not struck yet, so the wait goes on and no null list is used.
        return list && list->cards()->index(row).data(Qt::FontRole).value<QFont>().strikeOut();
    };
    ASSERT_TRUE(waitUntil(struck));
    EXPECT_EQ(test::saleCard(&screen, "LEK-C1-0001")->title, "LEK-C1-0001  (voided)");
    // A voided sale can still be printed, but it cannot be voided a second time.
    EXPECT_EQ(test::saleMenuLabels(&screen, "LEK-C1-0001"),
              (QStringList{"Reprint receipt", "Print A4 invoice"}));
    // One message in all, which shows that the blank attempt left none behind.
    ASSERT_EQ(asker.messages.size(), 1u);
    EXPECT_EQ(asker.messages[0],
              std::make_pair(QString("Voided. A manager cancels or refunds it in the back office."),
                             false));
}

// Pixels of the theme's error colour drawn in `rect` of `image`, give or take the text's smoothing.
int errorPixels(const QImage& image, const QRect& rect, const QColor& error) {
    int count = 0;
    // The last row and column belong to the rectangle, since QRect's bottom and right are
    // inclusive.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The three channel differences are added up: 10, 6 and 6 make 22 and count as a
            // match, while 9, 9 and 9 make 27 and do not.
            if (std::abs(pixel.red() - error.red()) + std::abs(pixel.green() - error.green()) +
                    std::abs(pixel.blue() - error.blue()) <=
                24)
                ++count;
        }
    return count;
}

TEST_F(BackRoomTest, VoidSaleIsTheOnlyMenuEntryInTheErrorColour) {
    recordSale("LEK-C1-0001", 250000, "cash");
    // The error colour differs by theme, so each mode gets a root of its own and is compared with
    // that root's colour.
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        test::ThemedRoot root(mode);
        auto* screen = root.make<SalesScreen>(services());
        root.resize(1024, 600);
        root.show();
        ASSERT_TRUE(waitUntil([&] { return test::saleCard(screen, "LEK-C1-0001") != nullptr; }));
        QMenu* menu = test::openSaleMenu(screen, "LEK-C1-0001");
        ASSERT_NE(menu, nullptr);
        // The picture is taken only once the menu is on the screen, so that it is laid out and its
        // entries have their geometry.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QImage picture = menu->grab().toImage();
        const QColor error = root.theme.colors.error;
        for (QAction* action : menu->actions()) {
            EXPECT_GE(menu->actionGeometry(action).height(), 48) << "a finger's height";
            const int red = errorPixels(picture, menu->actionGeometry(action), error);
            if (action->text() == "Void sale") {
                // A few matching pixels could be chance, so the void entry needs more than ten,
                // while the others may have none at all.
                EXPECT_GT(red, 10) << themeModeWord(mode);
            } else {
                EXPECT_EQ(red, 0) << action->text().toStdString() << " " << themeModeWord(mode);
            }
        }
        // Closed before the root that the screen belongs to goes out of scope.
        menu->close();
    }
}

TEST_F(BackRoomTest, ReprintAndTakeAPayment) {
    // On account, because a sale already paid in cash offers no payment to take.
    recordSale("LEK-C1-0001", 250000, "credit", "credit_sale");
    SalesScreen screen(services(), &window);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return test::saleCard(&screen, "LEK-C1-0001") != nullptr; }));

    ASSERT_TRUE(test::pickForSale(&screen, "LEK-C1-0001", "Reprint receipt"));
    ASSERT_TRUE(waitUntil([&] { return asker.messages.size() == 1; }));
    EXPECT_EQ(asker.messages[0], std::make_pair(QString("Sent to the printer."), false));
    ASSERT_EQ(printer.jobs.size(), 1u);
    // The recorder hands this back for the next job, and the screen must show it word for word as
    // an error.
    printer.problems = {"The receipt printer is out of paper."};
    ASSERT_TRUE(test::pickForSale(&screen, "LEK-C1-0001", "Print A4 invoice"));
    ASSERT_TRUE(waitUntil([&] { return asker.messages.size() == 2; }));
    EXPECT_EQ(asker.messages[1],
              std::make_pair(QString("The receipt printer is out of paper."), true));

    // Zero and cancel record nothing; an amount records a cash payment.
    const std::int64_t before = station.holder.read().dataVersion;
    // One answer for each of the three picks below, used in order: zero, a cancelled question, and
    // an amount.
    asker.typed = {QString("0"), std::nullopt, QString("1,500")};
    ASSERT_TRUE(test::pickForSale(&screen, "LEK-C1-0001", "Take a payment"));
    ASSERT_TRUE(test::pickForSale(&screen, "LEK-C1-0001", "Take a payment"));
    EXPECT_EQ(station.holder.read().dataVersion, before);
    ASSERT_TRUE(test::pickForSale(&screen, "LEK-C1-0001", "Take a payment"));
    ASSERT_TRUE(waitUntil([&] { return asker.messages.size() == 3; }));
    EXPECT_EQ(asker.messages[2], std::make_pair(QString("₦1,500.00 recorded."), false));
    EXPECT_EQ(asker.questions.back().title, "Payment for LEK-C1-0001");
    EXPECT_TRUE(asker.questions.back().money);
    // Kept as the baseline for the refused payment at the end, which must leave the number of
    // entries as it is.
    const auto own = runTask(counter.ownToday());
    ASSERT_EQ(own.back().kind, "payment");
    EXPECT_EQ(own.back().payload["amount_kobo"], 150000);

    // ₦1,000 is left: the question says so, and more than that is refused with a sentence.
    asker.typed = {QString("50,000")};
    ASSERT_TRUE(test::pickForSale(&screen, "LEK-C1-0001", "Take a payment"));
    ASSERT_TRUE(waitUntil([&] { return asker.messages.size() == 4; }));
    // The sale was for 250000 kobo and 150000 has been paid, so 100000 is owed. The typed 50,000
    // naira is far above that.
    EXPECT_EQ(asker.questions.back().label, "Amount (cash), ₦1,000.00 still owed");
    EXPECT_EQ(asker.messages[3],
              std::make_pair(QString("Only ₦1,000.00 is still owed on LEK-C1-0001."), true));
    // The refusal came before anything was recorded.
    EXPECT_EQ(runTask(counter.ownToday()).size(), own.size());
}

// ---- Shift

TEST_F(BackRoomTest, AShiftClosedWithAShortCount) {
    // The screen is opened before the shift, so it has to change from the empty note to the
    // cash-up without being built again by the test.
    ShiftScreen screen(services(), &window);
    screen.show();
    EXPECT_TRUE(screen.findChild<QWidget*>("emptyNote")->isVisible());
    runTask(counter.openShift(500000));
    recordSale("LEK-C1-0001", 250000, "cash");
    // Found during the wait and typed into after the next sale, so the screen must refresh its
    // amounts without replacing this field. Replacing it would also lose a count that is half
    // typed.
    QLineEdit* cash = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* expected = screen.findChild<QLabel*>("expected_cash");
        cash = screen.findChild<QLineEdit*>("counted_cash");
        // The float of 500000 and the cash sale of 250000 make 750000 kobo.
        return expected && expected->isVisible() && expected->text() == "₦7,500.00";
    }));
    // Another sale while the screen is open updates what the till should hold.
    recordSale("LEK-C1-0002", 100000, "transfer");
    ASSERT_TRUE(waitUntil(
        [&] { return screen.findChild<QLabel*>("expected_transfer")->text() == "₦1,000.00"; }));

    // 749000 kobo against 750000 expected leaves 1000 missing. The line follows the typing, with
    // no button pressed.
    QTest::keyClicks(cash, "7,490");
    auto* variance = screen.findChild<QLabel*>("variance_cash");
    EXPECT_EQ(variance->text(), "₦10.00 short");
    EXPECT_EQ(variance->property("role").toString(), "error");
    QTest::keyClicks(screen.findChild<QLineEdit*>("counted_transfer"), "1000");
    EXPECT_EQ(screen.findChild<QLabel*>("variance_transfer")->text(), "Balanced");

    // The card left empty stops the close before any question.
    QTest::mouseClick(screen.findChild<QPushButton*>("closeShift"), Qt::LeftButton);
    ASSERT_EQ(asker.messages.size(), 1u);
    EXPECT_EQ(asker.messages[0],
              std::make_pair(QString("Enter the count for Card (0 if none)."), true));
    // The missing count is reported first, so nobody is asked to confirm a close that could not go
    // ahead.
    EXPECT_TRUE(asker.asked.empty());

    QTest::keyClicks(screen.findChild<QLineEdit*>("counted_card"), "0");
    QTest::keyClicks(screen.findChild<QLineEdit*>("shiftNote"), "  Gave ten naira change  ");
    // The first click is answered with no and the second with yes.
    asker.answers = {false, true};
    QTest::mouseClick(screen.findChild<QPushButton*>("closeShift"), Qt::LeftButton);
    // Saying no leaves the shift open and the typed counts in place, since the second click needs
    // no retyping.
    EXPECT_TRUE(station.holder.read().shift.has_value()) << "cancelled";
    QTest::mouseClick(screen.findChild<QPushButton*>("closeShift"), Qt::LeftButton);
    // The refusal for the card was the first message and this is the second, so cancelling added
    // none.
    ASSERT_TRUE(waitUntil([&] { return asker.messages.size() == 2; }));
    EXPECT_EQ(asker.asked.back().title, "Close the shift?");
    EXPECT_EQ(asker.asked.back().confirmLabel, "Close shift");
    EXPECT_EQ(asker.messages[1], std::make_pair(QString("Shift closed."), false));
    EXPECT_FALSE(station.holder.read().shift);
    // Closing a shift is followed by one check for updates; the refused and cancelled attempts
    // asked for none.
    ASSERT_TRUE(waitUntil([&] { return updater.checks == 1; }));
    EXPECT_TRUE(screen.findChild<QWidget*>("emptyNote")->isVisible());

    const auto own = runTask(counter.ownToday());
    ASSERT_EQ(own.back().kind, "shift_close");
    // The entry keeps what was counted and not what was expected, so the ten naira shortage stays
    // visible in it.
    EXPECT_EQ(own.back().payload["counted_kobo"]["cash"], 749000);
    EXPECT_EQ(own.back().payload["note"], "Gave ten naira change");
}

TEST_F(BackRoomTest, AVoidedCashSaleIsNamedAndACashierWhoMayNotCloseOnlyLooks) {
    // No float, so the voided sale is the only cash the shift has seen.
    runTask(counter.openShift(0));
    const LogEntry sale = recordSale("LEK-C1-0001", 250000, "cash");
    runTask(counter.voidSale(sale, "Wrong item"));
    // Switched only now, so that the sale and the void are made with the manager signed in.
    use("u-chi");
    printer.problems = {"No receipt printer."};
    ShiftScreen screen(services(), &window);
    screen.show();
    ASSERT_TRUE(waitUntil([&] {
        auto* line = screen.findChild<QLabel*>("voided_cash");
        return line && line->isVisible();
    }));
    EXPECT_EQ(screen.findChild<QLabel*>("voided_cash")->text(),
              "Includes ₦2,500.00 from voided sales");
    EXPECT_TRUE(screen.findChild<QLabel*>("voidedParagraph")->isVisible());
    // Only cash has a voided sale, so the other types keep their line hidden.
    EXPECT_FALSE(screen.findChild<QLabel*>("voided_transfer")->isVisible());
    // The fields are there but disabled: this person can look at the cash-up and type nothing.
    EXPECT_FALSE(screen.findChild<QLineEdit*>("counted_cash")->isEnabled());
    EXPECT_FALSE(screen.findChild<QLineEdit*>("shiftNote")->isEnabled());
    // The button is not built at all, and the label checked next stands in its place.
    EXPECT_EQ(screen.findChild<QPushButton*>("closeShift"), nullptr);
    EXPECT_EQ(screen.findChild<QLabel*>("closeNotAllowed")->text(),
              "Ask someone who may close shifts to do the cash-up.");
}

TEST_F(BackRoomTest, TheXReportShowsTheFiguresSoFarAndPrintsWithoutClosingTheShift) {
    runTask(counter.openShift(500000));
    recordSale("LEK-C1-0001", 250000, "cash");
    // This one is voided below, so it moves from the sales to the voided total, while its cash
    // still counts as being in the till.
    const LogEntry twice = recordSale("LEK-C1-0002", 100000, "cash");
    recordSale("LEK-C1-0003", 80000, "transfer");
    runTask(counter.voidSale(twice, "Rang up twice"));
    ShiftScreen screen(services(), &window);
    screen.show();
    ASSERT_TRUE(waitUntil([&] {
        auto* button = screen.findChild<QPushButton*>("xReportButton");
        return button && button->isVisible();
    }));
    // Counted before the report is opened, to compare after printing.
    const std::size_t recorded = runTask(counter.ownToday()).size();
    QTest::mouseClick(screen.findChild<QPushButton*>("xReportButton"), Qt::LeftButton);
    QDialog* dialog = nullptr;
    // The assignment inside the condition is meant: it keeps the dialog as soon as it is found.
    ASSERT_TRUE(waitUntil([&] { return (dialog = screen.findChild<QDialog*>("xReportDialog")); }));
    // A label that does not exist gives a readable word, so the comparison fails with a message
    // and the test does not crash.
    auto amount = [&](const char* name) {
        auto* label = dialog->findChild<QLabel*>(name);
        return label ? label->text() : QString("missing");
    };
    // 250000 in cash and 80000 by transfer make 330000 kobo. The voided 100000 stands apart, and
    // the cash taken leaves it out as well.
    EXPECT_EQ(amount("x_sales"), "₦3,300.00");
    EXPECT_EQ(amount("x_voided"), "₦1,000.00");
    EXPECT_EQ(amount("x_taken_cash"), "₦2,500.00");
    // Float ₦5,000 and all the cash taken, the voided sale's too.
    EXPECT_EQ(amount("x_expected_cash"), "₦8,500.00");
    EXPECT_EQ(amount("x_expected_transfer"), "₦800.00");
    EXPECT_EQ(amount("x_expected_card"), "₦0.00");

    QTest::mouseClick(dialog->findChild<QPushButton*>("printXReport"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !asker.messages.empty(); }));
    EXPECT_EQ(asker.messages.back(), std::make_pair(QString("Sent to the printer."), false));
    ASSERT_EQ(printer.jobs.size(), 1u);
    const PrintDoc& paper = printer.jobs[0].doc;
    EXPECT_EQ(paper.kind, DocKind::cashup);
    // The document is of the same kind as a closing cash-up, so the title and the first note are
    // what tell the two papers apart.
    EXPECT_EQ(paper.title, "X-report");
    EXPECT_TRUE(paper.notes.starts_with("Shift still open: figures so far.\nSales: 2, 3,300.00"))
        << paper.notes;
    // Nothing counted, nothing recorded, the shift still open.
    for (const ShiftRow& row : paper.shiftRows)
        EXPECT_FALSE(row.countedKobo.has_value()) << row.label;
    // The X-report only reads: the same number of entries as before and, on the next line, the
    // shift still open.
    EXPECT_EQ(runTask(counter.ownToday()).size(), recorded);
    EXPECT_TRUE(station.holder.read().shift.has_value());

    // A printer that fails says so, and the dialog stays for another try.
    printer.problems = {"The receipt printer did not answer."};
    QTest::mouseClick(dialog->findChild<QPushButton*>("printXReport"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return asker.messages.size() == 2; }));
    EXPECT_EQ(asker.messages.back(),
              std::make_pair(QString("The receipt printer did not answer."), true));
    // The failure is reported without closing the dialog, so the print button can be pressed
    // again.
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(BackRoomTest, ABlindCountShowsTheExpectedAmountsOnlyOnceEntered) {
    CashUpModeController& mode = registry.use(cashUpModeHolder);
    // The stored choice is read asynchronously, so the test waits for it before it tries to change
    // anything.
    ASSERT_TRUE(waitUntil([&] { return mode.read().loaded; }));
    // A cashier who may close shifts cannot switch the count blind; a manager can.
    use("u-tunde");
    // Checks the type and the text together: the inner handler compares the sentence, and the
    // outer macro checks that a UserError came out.
    EXPECT_THROW(
        {
            try {
                runTask(mode.setBlind(true, station.holder.read().staff));
            } catch (const UserError& error) {
                EXPECT_STREQ(error.what(), "Only a manager can change how the cash-up is counted.");
                // Thrown again because EXPECT_THROW would otherwise see no exception and fail.
                throw;
            }
        },
        UserError);
    // The refusal must leave both the value in memory and the stored one untouched; the key has
    // never been written.
    EXPECT_FALSE(mode.read().blind);
    EXPECT_EQ(runTask(store->getValue(std::string(Keys::blindCashUp))), std::nullopt);
    use("u-ada");
    runTask(mode.setBlind(true, station.holder.read().staff));
    EXPECT_EQ(runTask(store->getValue(std::string(Keys::blindCashUp))), "on");
    // Read back as it was stored, as after a restart.
    CashUpModeController again(*store);
    ASSERT_TRUE(waitUntil([&] { return again.read().loaded; }));
    EXPECT_TRUE(again.read().blind);

    // A cashier who may close shifts is the person the blind count is for, so the rest runs as
    // this one.
    use("u-tunde");
    runTask(counter.openShift(500000));
    recordSale("LEK-C1-0001", 250000, "cash");
    // Held by pointer so that the screen can be destroyed and built again halfway through.
    auto screen = std::make_unique<ShiftScreen>(services(), &window);
    screen->show();
    QLineEdit* cash = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        cash = screen->findChild<QLineEdit*>("counted_cash");
        return cash && cash->isVisible();
    }));
    // No figure to see, nor to read off a hidden label; no X-report for a cashier.
    auto* expected = screen->findChild<QLabel*>("expected_cash");
    EXPECT_FALSE(expected->isVisible());
    EXPECT_NE(expected->text(), "₦7,500.00");
    EXPECT_TRUE(screen->findChild<QLabel*>("blindNote")->isVisible());
    // Entering the count comes first in this mode, so the close button does not exist yet.
    EXPECT_EQ(screen->findChild<QPushButton*>("closeShift"), nullptr);
    EXPECT_EQ(screen->findChild<QPushButton*>("xReportButton"), nullptr);
    QTest::keyClicks(cash, "7,490");
    // The variance has to stay hidden too: a count of ₦7,490 shown as ₦10.00 short would give away
    // the ₦7,500 expected.
    EXPECT_FALSE(screen->findChild<QLabel*>("variance_cash")->isVisible());

    // Every type is counted before anything shows.
    QTest::mouseClick(screen->findChild<QPushButton*>("enterCount"), Qt::LeftButton);
    // Transfer and card are both blank, and the first of them is named. No expected amount is
    // shown for a partial count.
    ASSERT_EQ(asker.messages.size(), 1u);
    EXPECT_EQ(asker.messages[0],
              std::make_pair(QString("Enter the count for Bank transfer (0 if none)."), true));
    QTest::keyClicks(screen->findChild<QLineEdit*>("counted_transfer"), "0");
    QTest::keyClicks(screen->findChild<QLineEdit*>("counted_card"), "0");
    asker.answers = {true};
    QTest::mouseClick(screen->findChild<QPushButton*>("enterCount"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        // Looked up again on each try, since entering the count may rebuild this part of the
        // screen.
        auto* shown = screen->findChild<QLabel*>("expected_cash");
        return shown && shown->isVisible() && shown->text() == "₦7,500.00";
    }));
    EXPECT_EQ(asker.asked.back().title, "Enter the count?");
    EXPECT_EQ(screen->findChild<QLabel*>("variance_cash")->text(), "₦10.00 short");
    // Once the expected amount can be seen, the count is fixed, so it cannot be adjusted to match.
    EXPECT_TRUE(screen->findChild<QLineEdit*>("counted_cash")->isReadOnly());

    // Leaving and coming back is not a second count.
    screen = std::make_unique<ShiftScreen>(services(), &window);
    screen->show();
    ASSERT_TRUE(waitUntil([&] {
        auto* field = screen->findChild<QLineEdit*>("counted_cash");
        // The amount comes back formatted from the stored kobo, with two decimals, and not as the
        // text that was typed.
        return field && field->isVisible() && field->text() == "7,490.00";
    }));
    EXPECT_TRUE(screen->findChild<QLineEdit*>("counted_cash")->isReadOnly());
    asker.answers = {true};
    QTest::mouseClick(screen->findChild<QPushButton*>("closeShift"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !station.holder.read().shift; }));
    const auto own = runTask(counter.ownToday());
    ASSERT_EQ(own.back().kind, "shift_close");
    // The close records the count entered before the screen was replaced, without asking for it
    // again.
    EXPECT_EQ(own.back().payload["counted_kobo"]["cash"], 749000);
}

// ---- Expenses

TEST_F(BackRoomTest, AnExpenseIsCheckedRecordedAndListed) {
    ExpenseScreen screen(services(), &window);
    screen.show();
    auto* amount = screen.findChild<QLineEdit*>("expenseAmount");
    auto* what = screen.findChild<QLineEdit*>("expenseDescription");
    auto* save = screen.findChild<QPushButton*>("saveExpense");
    // The form is present only for someone who may record expenses, so a missing field stops the
    // test here.
    ASSERT_TRUE(amount && what && save);
    EXPECT_EQ(what->placeholderText(), "Diesel for the generator");

    // A zero is refused with the amount's message, though the description is empty as well.
    QTest::keyClicks(amount, "0");
    QTest::mouseClick(save, Qt::LeftButton);
    // Typed after the 0 already there. The minus sign and the letter are dropped, which leaves
    // 05,000, read as ₦5,000.
    QTest::keyClicks(amount, "-5,0a00");
    // With the amount now valid, the check gets as far as the description, and spaces alone do not
    // pass.
    QTest::keyClicks(what, "   ");
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(asker.messages.size(), 2u);
    EXPECT_EQ(asker.messages[0], std::make_pair(QString("Enter the amount paid out."), true));
    EXPECT_EQ(asker.messages[1], std::make_pair(QString("Say what it was for."), true));
    EXPECT_EQ(amount->text(), "05,000") << "letters and the minus sign never get in";

    QTest::mouseClick(screen.findChild<QPushButton*>("source_transfer"), Qt::LeftButton);
    // The spaces typed earlier are still in the field, because a refused save clears nothing.
    what->clear();
    QTest::keyClicks(what, " Diesel for the generator");
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return asker.messages.size() == 3; }));
    EXPECT_EQ(asker.messages[2], std::make_pair(QString("Expense of ₦5,000.00 recorded."), false));
    EXPECT_TRUE(amount->text().isEmpty());
    EXPECT_TRUE(what->text().isEmpty());
    // Saving empties the two text fields but keeps the chosen source for the next expense.
    EXPECT_TRUE(screen.findChild<QPushButton*>("source_transfer")->isChecked());
    // The chosen source is the filled one.
    EXPECT_EQ(screen.findChild<QPushButton*>("source_transfer")->property("kind"), "tonal");
    EXPECT_EQ(screen.findChild<QPushButton*>("source_cash")->property("kind"), "outlined");
    // The new row arrives through the reloaded entries of the day, so it can appear later than the
    // message.
    ASSERT_TRUE(waitUntil([&] { return !screen.findChildren<QWidget*>("expenseRow").empty(); }));
    EXPECT_EQ(screen.findChild<QLabel*>("expenseTitle")->text(), "Diesel for the generator");
    const auto own = runTask(counter.ownToday());
    // The source picked on the screen has to reach the recorded entry and not the cash default.
    EXPECT_EQ(own.back().payload["paid_from"], "transfer");
}

TEST_F(BackRoomTest, WithoutPermissionTheListStillShows) {
    use("u-tunde");
    ExpenseScreen screen(services(), &window);
    screen.show();
    // The fields are not built for this person. The note and the day's list take their place.
    EXPECT_EQ(screen.findChild<QLineEdit*>("expenseAmount"), nullptr);
    EXPECT_EQ(screen.findChild<QLabel*>("expenseNotAllowed")->text(),
              "You do not have permission to record expenses on this counter.");
    EXPECT_EQ(screen.findChild<QLabel*>("noExpenses")->text(), "No expenses yet today.");
}

// ---- Figures

TEST_F(BackRoomTest, LowStockIsListedLowestFirst) {
    // Each row holds a product, a variant or null, and a level, so the two jollof sizes are
    // counted apart.
    body["stock"] = Json::parse(
        R"([["p-chapman", null, 6], ["p-jollof", "v-jollof-lrg", 2], ["p-jollof", "v-jollof-reg", 3],
            ["p-suya", null, 5], ["p-akara", null, 1]])");
    station.holder.set(test::officeState(body));
    // An unsent sale of two Akara takes the level below zero.
    Json payload = test::saleEntry(kOwnStation, "LEK-C1-0001", 240000).payload;
    // The lines are added here because the builder makes a sale without any, and stock is taken
    // down by line: one Akara less two gives -1.
    payload["lines"] = Json::array({Json{
        {"product_id", "p-akara"}, {"variant_id", nullptr}, {"quantity", 2}, {"name", "Akara"}}});
    runTask(desk().record("sale", payload));
    FiguresScreen screen(services(), &window);
    screen.resize(window.size());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.findChildren<QLabel*>("lowStockName").empty(); }));
    QStringList rows;
    // The count is looked up through the name's parent, so the two texts come from the same row.
    for (QLabel* name : screen.findChildren<QLabel*>("lowStockName"))
        rows << name->text() + " " +
                    name->parentWidget()->findChild<QLabel*>("lowStockCount")->text();
    EXPECT_EQ(rows, (QStringList{"Akara & pap -1", "Jollof rice 2", "Jollof rice 3", "Suya 5"}));
    QStringList labels;
    for (QWidget* figure : screen.findChildren<QWidget*>("figure"))
        labels << figure->property("label").toString();
    // All five figures are there, with On account last.
    EXPECT_EQ(labels, (QStringList{"Sales", "Average sale", "Expenses", "Voided", "On account"}));
}

TEST_F(BackRoomTest, EmptyListsSayWhyUnderTheirHeadings) {
    // A single product well above the low mark leaves the low stock list empty, and no sale leaves
    // the best sellers empty.
    body["stock"] = Json::parse(R"([["p-chapman", null, 30]])");
    station.holder.set(test::officeState(body));
    FiguresScreen screen(services(), &window);
    screen.resize(window.size());
    screen.show();
    auto notes = [&] {
        QStringList texts;
        for (QLabel* text : screen.findChildren<QLabel*>("emptyNoteText"))
            texts << text->text();
        return texts;
    };
    ASSERT_TRUE(waitUntil([&] { return !notes().empty(); }));
    // The notes come in the order of the two lists, best sellers before low stock.
    EXPECT_EQ(notes(), (QStringList{"No items sold yet today.", "Nothing is running low."}));
}

// ---- Printers

TEST_F(BackRoomTest, PrintersTestPageAndDrawer) {
    // No address and no line width are given, so the lines show the connection alone and the usual
    // 48 characters.
    body["printers"] = Json::parse(
        R"([{"id": "pr-1", "name": "Front till", "role": "receipt", "connection": "bluetooth",
             "paper": "80mm", "copies": 3}])");
    station.holder.set(test::officeState(body));
    PrintersScreen screen(services(), &window);
    screen.show();
    // The cards come from the pack in the station's state and not from the day's entries, so they
    // are there without waiting.
    ASSERT_EQ(screen.findChildren<QFrame*>("printerCard").size(), 1);
    QStringList lines;
    for (QLabel* line : screen.findChildren<QLabel*>("printerLine"))
        lines << line->text();
    EXPECT_EQ(lines,
              (QStringList{"Receipts", "Bluetooth", "80mm roll, 48 characters a line", "3 copies",
                           "This device prints to it through the print dialog."}));
    QTest::mouseClick(screen.findChild<QPushButton*>("testPage"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return asker.messages.size() == 1; }));
    EXPECT_EQ(asker.messages[0], std::make_pair(QString("Test page sent to Front till."), false));
    // The job is sent by the printer's id, while the message uses its name.
    EXPECT_EQ(printer.testPages, std::vector<std::string>{"pr-1"});
    QTest::mouseClick(screen.findChild<QPushButton*>("openDrawer"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return asker.messages.size() == 2; }));
    EXPECT_EQ(asker.messages[1], std::make_pair(QString("Drawer opened."), false));

    // A new pack without printers redraws the screen.
    body["printers"] = Json::array();
    station.holder.set(test::officeState(body));
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<QLabel*>("noPrinters") != nullptr; }));
}

// ---- Outside text

// Names from the pack, a peer's sale number and a typed description carry markup; every screen
// shows them as written and never reads the image they name.
TEST_F(BackRoomTest, MarkupInOutsideTextIsShownAsWrittenOnEveryScreen) {
    test::MarkupProbe probe;
    // The marked pack is set before any screen is built, so the names are marked from the first
    // drawing on.
    station.holder.set(test::officeState(probe.pack()));
    runTask(counter.openShift(500000));
    // Three marked texts take different ways in: a sale from the desk, a peer's sale put into the
    // store, and an expense typed by a person.
    recordSale(probe.marked("LEK-C1-0001"), 250000, "cash");
    addPeerSale(probe.marked("LEK-C2-0007"), 150000);
    runTask(counter.expense(60000, probe.marked("Diesel"), PaymentMethod::cash));

    // Takes over the screen it is given and deletes it at the end.
    auto walk = [&](QWidget* screen, bool showsNames = true) {
        screen->resize(window.size());
        screen->show();
        // Waiting until a marked text is shown as plain keeps the next checks from passing on a
        // screen that is still empty.
        if (showsNames)
            EXPECT_TRUE(waitUntil([] { return test::MarkupProbe::plainMarked() > 0; }))
                << screen->metaObject()->className();
        QTest::qWait(50);
        (void)screen->grab();
        // No text may be shown as rich text, the form in which Qt would act on the markup.
        EXPECT_EQ(test::MarkupProbe::richTexts(), QStringList())
            << screen->metaObject()->className();
        // A long marked name must not push the screen's preferred width out of bounds.
        EXPECT_LT(screen->sizeHint().width(), 3000) << screen->metaObject()->className();
        // The probe's checks are not told which screen to look at, so one left alive could answer
        // for the next.
        delete screen;
    };
    walk(new SalesScreen(services(), &window));
    walk(new ShiftScreen(services(), &window));
    walk(new ExpenseScreen(services(), &window));
    // Sums and counts only.
    walk(new FiguresScreen(services(), &window), false);
    walk(new PrintersScreen(services(), &window));
    // Asked last, once each screen has been shown and drawn, since an image would be read only
    // while its text is laid out or painted.
    EXPECT_FALSE(probe.canaryRead());
}

} // namespace
} // namespace movani
