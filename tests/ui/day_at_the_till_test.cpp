// A day at the till: the real program (StationApp over the registry's controllers) beside the
// development back office on 127.0.0.1 and a virtual receipt printer, driven as a cashier does:
// codes typed as a scanner types them (a burst of keys, then Enter), taps on what is on screen,
// the real dialogs and message bars. After each step the log, the printer and the screen are
// checked.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <functional>

#include "backoffice/back_office_test.h"
#include "core/plugin_channels.h"
#include "data/memory_store.h"
#include "printing/system_print_service.h"
#include "state/app_services.h"
#include "state/cart_controller.h"
#include "state/counter_service.h"
#include "state/station_controller.h"
#include "support/fake_clock.h"
#include "support/memory_secrets.h"
#include "support/run_task.h"
#include "support/virtual_printer.h"
#include "sync/background_work.h"
#include "ui/lock/pin_pad.h"
#include "ui/sale_rows.h"
#include "ui/sell/cart_panel.h"
#include "ui/sell/catalogue_panel.h"
#include "ui/sell/item_dialog.h"
#include "ui/sell/pay_dialog.h"
#include "ui/shell/idle_lock.h"
#include "ui/shell/shell.h"
#include "ui/station_app.h"
#include "ui/theme.h"
#include "ui/theme_fade.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/money.h"

namespace movani {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// Runs the event loop while polling the condition, so timers, network replies and repaints go on
// during the wait. It returns as soon as the condition holds, or false after ten seconds; callers
// therefore wrap it in an assertion, or the step would carry on as if the condition had come true.
bool waitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 10000);
}

// The two window sizes of the till: the smallest screen we fit, and the common one.
const QSize kSizes[] = {{1024, 600}, {1280, 720}};

// Fixture that holds one till for the whole test: back office, printer, services, registry and
// window. The registry is built over the services and the window over the registry, so they are
// created in that order and released in the opposite one. The helpers below act through the
// window's widgets, and read results from the registry the window itself uses, from the log or
// from the printer.
class DayAtTheTill : public backoffice::BackOfficeTest {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the steps can take a
    // registered till and an active window for granted.
    void SetUp() override {
        BackOfficeTest::SetUp();
        // The demo business of the tests, with what a day needs: a manager who may open and close
        // shifts and give discounts, sales on account, the till's printer, a one-minute idle lock.
        server.reset();
        // The base class has already started a server on its own seed. That server is let go
        // first, then its database file is removed, so that the start below begins from the
        // changed seed and not from leftover data.
        std::filesystem::remove(_dir / "backoffice.sqlite");
        Json seed = backoffice::testSeed();
        Json& mama = seed["businesses"][0];
        // This replaces the whole list of capabilities and does not add to it. A step that needs a
        // further right has to have it named here.
        mama["staff"][0]["capabilities"] =
            Json::array({"core.manage_stations", "station.void_sale", "station.open_shift",
                         "station.close_shift", "orders.override_price", "books.post_expense"});
        mama["features"] = Json{{"credit", true}, {"kitchen", false}};
        mama["prefs"] = Json{{"idle_lock_minutes", 1}};
        mama["customers"] = Json::parse(R"([["cu-eko", "Eko Hotels", "hotel", 50000000, null]])");
        // The cash-up's paper, which the X-report shares.
        mama["layouts"] = Json::parse(R"([{"kind": "cashup", "blocks": [
            {"type": "business", "on": true}, {"type": "document_info", "on": true},
            {"type": "shift_summary", "on": true}, {"type": "variance", "on": true},
            {"type": "notes", "on": true}, {"type": "signature", "on": true}]}])");
        // The printer's address is the virtual printer's own, which is how receipts end up in
        // till.jobs(). It has to be in the seed before the server starts.
        mama["printers"] = Json::array({Json{{"id", "pr-front"},
                                             {"name", "Front till"},
                                             {"role", "receipt"},
                                             {"connection", "network"},
                                             {"address", till.address()},
                                             {"paper", "80mm"}}});
        // The edits above went through a reference into the seed, so they are all in it by now.
        // Changes to the seed after this call would not be part of what the server was started
        // with.
        start(seed);

        // The in-memory secrets are registered on the plugins before the secret store is created
        // over those same plugins a few lines down.
        secrets = test::registerMemorySecrets(plugins);
        ServiceParts parts;
        parts.printer =
            std::make_unique<SystemPrintService>(MessageChannel(plugins, Channels::printing));
        services = std::make_unique<AppServices>(std::nullopt, createPlatformSecretStore(plugins),
                                                 std::make_unique<MemoryStore>(), std::nullopt,
                                                 plugins, std::move(parts));
        registry = std::make_unique<HolderRegistry>(*services);
        startBackgroundWork(*registry);
        // Start-up runs in the background, so the station is given time to leave its loading phase
        // before the manager signs in.
        ASSERT_TRUE(waitUntil([&] { return station().read().phase != Phase::loading; }));
        // Registering through the set-up screen has its own test; the day starts on a counter
        // already registered at Lekki.
        ManagerSession session =
            runTask(station().managerSignIn(server->baseUrl(), "mama", "ada@mama.ng", "boss-pass"));
        // Enrolment needs the token of the manager's session just opened. The check on the pack
        // after finishSetup stops the day early if registration left the station without its data.
        runTask(station().enroll("b-lek", "mama", session.token, "Front counter"));
        station().finishSetup();
        ASSERT_TRUE(station().read().pack);

        // The window is built after registration is finished, so the first screen the steps wait
        // for is the lock screen and not the set-up screen.
        app = std::make_unique<StationApp>(*registry);
        app->resize(1280, 720);
        app->show();
        app->activateWindow();
        // Keys are sent to whatever widget has the focus, and Qt gives no widget the focus while
        // none of the program's windows is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    }
    // The base TearDown runs before this class's own members are destroyed. Without the explicit
    // resets, the window and background work would still be alive while the back office is taken
    // down. Resetting an empty pointer does nothing, so this also holds after a SetUp that stopped
    // halfway.
    void TearDown() override {
        app.reset();
        registry.reset();
        services.reset();
        BackOfficeTest::TearDown();
    }

    // The controller comes from the registry the window was built on, so a test reads the same
    // state that the screen shows.
    StationController& station() { return registry->use(stationHolder); }
    CounterService& counter() { return registry->use(counterServiceHolder); }
    // Searches the whole widget tree under the window and gives null when there is no match of
    // that name and type. Hidden widgets are found too, so a result proves that the widget exists,
    // not that the cashier can see it.
    template <typename T = QWidget> T* find(const char* name) const {
        return app->findChild<T*>(name);
    }
    // Fetches the entries afresh on each call, so waits can poll it. Steps that use log().back()
    // count on the log not being empty, which holds once the first step has opened the shift.
    std::vector<LogEntry> log() { return runTask(counter().ownToday()); }
    // Keeps the order of the log, so sales()[0] stays the first sale of the day. Payments and
    // voids are entries of other kinds and do not change these positions or the count.
    std::vector<LogEntry> sales() {
        std::vector<LogEntry> out;
        for (const LogEntry& entry : log())
            if (entry.kind == "sale" || entry.kind == "credit_sale") out.push_back(entry);
        return out;
    }
    // One text for each cart line, such as "Chapman x2". Comparing the whole list checks the
    // titles, the quantities and the order, and also that a repeated scan raised the quantity
    // instead of adding a second line.
    std::vector<std::string> cart() {
        std::vector<std::string> out;
        for (const CartLine& line : registry->use(cartHolder).read().lines())
            out.push_back(line.title() + " x" + std::to_string(line.quantity));
        return out;
    }
    QLineEdit* search() const { return find<QLineEdit>("searchField"); }
    // The message a cashier sees now, if any.
    const MessageBar* message() const {
        // A bar can exist in the tree without being shown, so the first visible one is taken. Null
        // means that no message is on screen.
        for (const MessageBar* bar : app->findChildren<MessageBar*>("messageBar"))
            if (bar->isVisible()) return bar;
        return nullptr;
    }
    // Without a message this gives an empty text, so a check on how the text begins simply fails,
    // or is polled again, instead of reading through a null pointer.
    QString messageText() const { return message() ? message()->text() : QString(); }

    // What a scanner or the keyboard types into. When a dialog closes, the window manager gives
    // the window back its activation, and with it the focus it had; the offscreen platform does
    // not, so this does.
    QWidget* focused() {
        if (QApplication::activeWindow() == nullptr) {
            app->window()->activateWindow();
            waitUntil([] { return QApplication::activeWindow() != nullptr; });
        }
        QWidget* widget = QApplication::focusWidget();
        // A fatal assertion cannot be used in a function that returns a value. The failure is
        // recorded and the window is returned in place of null, so the key clicks still have a
        // widget to go to.
        EXPECT_NE(widget, nullptr) << "nothing has the focus";
        return widget ? widget : app.get();
    }
    // A scanner types into whatever has the focus, about 8 ms a key, then Enter.
    void scan(const QString& code) {
        // The focus is looked up again for each key. If something takes the focus halfway through
        // a code, the remaining keys go there, just as they would with a real scanner, and the
        // cart check then shows it.
        for (const QChar c : code)
            QTest::keyClick(focused(), c.toLatin1(), Qt::NoModifier, 8);
        QTest::keyClick(focused(), Qt::Key_Return);
        QApplication::processEvents();
    }
    // Finds the button under the given widget, or anywhere in the window when none is given. A
    // click on a disabled button would be swallowed without a trace, hence the check. A failed
    // assertion leaves this helper but not the step that called it; the loop at the end of the
    // test stops the day after that step.
    void tap(const char* name, QWidget* in = nullptr) {
        auto* button = (in ? in : app.get())->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    void signIn() {
        ASSERT_TRUE(waitUntil([&] { return find("lockScreen") != nullptr; }));
        // The tile is picked by user id, not by its place or label. If no tile matches, nothing is
        // clicked and the check for the PIN pad below fails.
        for (QAbstractButton* tile : app->findChildren<QAbstractButton*>("staffTile"))
            if (tile->property("userId") == "u-ada") QTest::mouseClick(tile, Qt::LeftButton);
        auto* pad = find<PinPad>("pinPad");
        ASSERT_NE(pad, nullptr);
        // The digits go straight to the pad, whatever has the focus, and Enter submits them. The
        // wait for the shell then confirms that the PIN was accepted.
        QTest::keyClicks(pad, "2580");
        QTest::keyClick(pad, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return find<Shell>("shell") != nullptr; }));
    }
    void resize(QSize size) {
        app->resize(size);
        QApplication::processEvents();
    }
    // A tap on the product's tile in the catalogue.
    void tapTile(const std::string& productId) {
        auto* view = find<QListView>("productGrid");
        ASSERT_NE(view, nullptr);
        // The cast is unchecked: it relies on the grid using a ProductGridModel directly. A proxy
        // model put in between would break it.
        auto* grid = static_cast<ProductGridModel*>(view->model());
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (grid->productAt(row)->id != productId) continue;
            // visualRect is in the viewport's coordinates, so the click is sent to the viewport
            // and not to the view. Nothing is scrolled here, so the product's tile must already be
            // in sight.
            const QRect box = view->visualRect(grid->index(row));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
            QApplication::processEvents();
            return;
        }
        // This failure is not fatal, so the calling step runs on and usually fails again at its
        // next wait.
        ADD_FAILURE() << "no tile for " << productId;
    }
    // Whether the cart line with this title is wholly in sight in the cart.
    bool lineInSight(const std::string& title) const {
        // The first line with the title decides, and a title that is not in the cart counts as not
        // in sight.
        for (const CartLine& line : registry->use(cartHolder).read().lines()) {
            if (line.title() != title) continue;
            // Each line's widget is named after the line's id, which links the cart's data to what
            // is drawn.
            auto* tile = find(("line:" + line.lineId).c_str());
            auto* viewport = find<QScrollArea>("cartLines")->viewport();
            if (tile == nullptr || !tile->isVisible()) return false;
            // The tile's corner is mapped into the viewport and its full rectangle has to lie
            // inside. A tile cut off by even one pixel at an edge gives false.
            return viewport->rect().contains(QRect(tile->mapTo(viewport, QPoint()), tile->size()));
        }
        return false;
    }
    // Gives the pay dialog only while it is the active modal window and visible. With another
    // dialog in front, or none, the result is null, so the same call serves to wait for it and to
    // check that it has gone.
    PayDialog* payDialog() const {
        auto* dialog = qobject_cast<PayDialog*>(QApplication::activeModalWidget());
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    // This dialog is told apart by its object name, as the class checked for is plain QDialog,
    // which other dialogs share.
    QDialog* askDialog() const {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return dialog && dialog->objectName() == "askDialog" ? dialog : nullptr;
    }
    // Picks an entry of a sale card's menu on the sales screen.
    void onSale(const std::string& number, const QString& entry) {
        if (!test::pickForSale(app.get(), QString::fromStdString(number), entry))
            ADD_FAILURE() << "no \"" << entry.toStdString() << "\" for " << number;
    }
    // Waits for the question, types the reply and confirms with Enter. The dialog must be on its
    // way already; the steps call this right after choosing the menu entry that opens it.
    void answer(const QString& typed) {
        ASSERT_TRUE(waitUntil([&] { return askDialog() != nullptr; }));
        auto* field = askDialog()->findChild<QLineEdit*>("askField");
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }
    // What the printer has taken so far, as one text.
    QByteArray printed() const {
        // The jobs are joined with nothing between them, and the text grows through the day. A
        // check on one particular receipt should look at till.jobs().back() instead, or an earlier
        // receipt could satisfy it.
        QByteArray all;
        for (const QByteArray& job : till.jobs())
            all += job;
        return all;
    }
    // The colour the window shows just inside `widget`'s corner.
    // The old picture fades out over the new theme for a moment.
    void fadedIn() {
        // While the fade is alive, a grabbed pixel would be a mix of the old and the new theme and
        // match neither. The fade's widget disappearing from the tree marks the end.
        ASSERT_TRUE(waitUntil([&] { return app->findChild<ThemeFade*>() == nullptr; }));
    }
    // The pixel is taken from a grab of the window, not of the widget alone, so anything painted
    // over that spot counts. The point lies two pixels in from the top left corner, clear of the
    // very edge.
    QColor pixelOf(QWidget* widget) const {
        const QPoint at = widget->mapTo(app.get(), QPoint(2, 2));
        return app->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
    }

    test::VirtualPrinter till;
    // Starts at the present time. The idle step moves it forward by hand, so the one-minute lock
    // is tested without waiting a minute.
    test::FakeClock clock{Clock::now()};
    PluginRegistrar plugins;
    std::shared_ptr<test::MemorySecrets> secrets;
    // The declaration order of services, registry and window matters as well: members are
    // destroyed in reverse, which agrees with the order in TearDown.
    std::unique_ptr<AppServices> services;
    std::unique_ptr<HolderRegistry> registry;
    std::unique_ptr<StationApp> app;
};

// The day is one test, not many, because every step after the first starts from what the earlier
// ones left behind: the cart, the log, the open shift and the printed jobs. Moving or removing a
// step changes the quantities and counts that later steps expect.
TEST_F(DayAtTheTill, FromTheFirstPinToTheCashUp) {
    // Sale numbers are noted when the sales are made and used by later steps to find the same
    // sales again. The steps capture them by reference.
    std::string firstSale, onAccount;
    const struct Step {
        const char* name;
        std::function<void()> act;
    } day[] = {
        {"sign in with the PIN, open the shift with a float",
         [&] {
             signIn();
             auto* opening = find<QLineEdit>("openingFloat");
             ASSERT_NE(opening, nullptr);
             // Selecting the text first makes the typed float replace whatever the field already
             // holds instead of being added to it.
             opening->selectAll();
             QTest::keyClicks(opening, "5000");
             QTest::keyClick(opening, Qt::Key_Return);
             // The sell screen appears after the shift has opened, so its search field may not
             // exist yet when the wait begins; hence the null check before the focus.
             ASSERT_TRUE(waitUntil([&] { return search() != nullptr && search()->hasFocus(); }));
             EXPECT_EQ(log().back().kind, "shift_open");
         }},
        {"scans land in the cart; an unknown code says so, the next good scan clears it",
         [&] {
             scan("6151100000035");
             EXPECT_EQ(cart(), (std::vector<std::string>{"Chapman x1"}));
             scan("4000000000017");
             ASSERT_NE(message(), nullptr);
             EXPECT_TRUE(message()->isError());
             scan("6151100000035");
             EXPECT_EQ(message(), nullptr);
             // Two and not three: the unknown code in between added nothing to the cart.
             EXPECT_EQ(cart(), (std::vector<std::string>{"Chapman x2"}));
         }},
        {"\"+\" on the line, then a scan: the field never lost the focus",
         [&] {
             // The cart held two; the button makes it three and the scan four. Had the tap taken
             // the focus, the scanned keys would have gone to the button and the count would have
             // stayed at three.
             tap("oneMore");
             EXPECT_TRUE(search()->hasFocus());
             scan("6151100000035");
             EXPECT_EQ(cart(), (std::vector<std::string>{"Chapman x4"}));
         }},
        {"idle with the pay dialog open: the lock closes it and nothing is sold",
         [&] {
             // With the lock set to one minute, the tap comes at 50 s. At 90 s only 40 s have
             // passed since the tap, so the dialog stays, although it has been open for longer
             // than a minute. At 125 s the till has been idle for 75 s and locks.
             const Instant start = clock.read();
             QTest::keyClick(search(), Qt::Key_F12);
             ASSERT_TRUE(waitUntil([&] { return payDialog() != nullptr; }));
             // A tap in the dialog is activity: no lock a minute after the dialog opened.
             clock.set(start + 50s);
             QTest::mouseClick(payDialog()->findChild<QLineEdit*>("amount:cash"), Qt::LeftButton);
             clock.set(start + 90s);
             // The idle check is run by hand, so it happens exactly at the time just set on the
             // clock.
             find<Shell>("shell")->idleLock().tick();
             ASSERT_NE(payDialog(), nullptr);
             clock.set(start + 50s + 75s);
             find<Shell>("shell")->idleLock().tick();
             ASSERT_TRUE(waitUntil([&] { return find("lockScreen") != nullptr; }));
             EXPECT_EQ(payDialog(), nullptr);
             // No other dialog may be left either, since a modal window would block input to the
             // lock screen.
             EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
             EXPECT_TRUE(sales().empty());
         }},
        {"signed in again, the parked sale is back; the theme switches mid-sale",
         [&] {
             signIn();
             // The same four as before the lock, so locking neither lost nor repeated a line.
             EXPECT_EQ(cart(), (std::vector<std::string>{"Chapman x4"}));
             tap("themeSwitch");
             fadedIn();
             const ThemeColors& dark = themeColors(ThemeMode::dark);
             EXPECT_EQ(pixelOf(find("cartPanel")), dark.surfaceContainerLow);
             tap("rail_network");
             auto* network = find("networkScreen")->findChild<QScrollArea*>();
             ASSERT_NE(network, nullptr);
             EXPECT_EQ(pixelOf(network->viewport()), dark.surface);
             // Back to the sell screen before the light theme is checked, because the pixel is
             // read from the window as shown and the cart must be on it. The next step also opens
             // payment from here.
             tap("rail_sell");
             tap("themeSwitch");
             fadedIn();
             EXPECT_EQ(pixelOf(find("cartPanel")),
                       themeColors(ThemeMode::light).surfaceContainerLow);
         }},
        {"split tender with change: one sale, its receipt, a message clear of the pay button",
         [&] {
             QTest::keyClick(focused(), Qt::Key_F12);
             ASSERT_TRUE(waitUntil([&] { return payDialog() != nullptr; }));
             // ₦1,000 by card and ₦10,000 in cash come to more than the sale, which is what puts
             // the Change line on the receipt. Enter in the cash field completes the sale.
             QTest::keyClicks(payDialog()->findChild<QLineEdit*>("amount:card"), "1000");
             auto* cash = payDialog()->findChild<QLineEdit*>("amount:cash");
             QTest::keyClicks(cash, "10000");
             QTest::keyClick(cash, Qt::Key_Return);
             // The log entry and the print job are waited for together, as the paper may arrive
             // after the sale is recorded. It is the first job of the day, so the expected count
             // is exactly one.
             ASSERT_TRUE(waitUntil([&] { return sales().size() == 1 && till.jobs().size() == 1; }));
             firstSale = sales()[0].payload["number"];
             EXPECT_EQ(sales()[0].payload["payments"].size(), 2u);
             EXPECT_TRUE(printed().contains(QByteArray::fromStdString(firstSale)));
             EXPECT_TRUE(printed().contains("Change"));
             EXPECT_TRUE(cart().empty());
             ASSERT_NE(message(), nullptr);
             EXPECT_TRUE(messageText().startsWith(QString::fromStdString("Sale " + firstSale)));
             auto* pay = find<QWidget>("payButton");
             const QRect payArea(pay->mapTo(app.get(), QPoint()), pay->size());
             EXPECT_FALSE(message()->geometry().intersects(payArea));
             EXPECT_TRUE(search()->hasFocus());
         }},
        {"a size and options from the tile at both sizes: the dialog fits, Enter adds, the line "
         "shows in the cart",
         [&] {
             // Counts the plates added so far. The same size and options are chosen in both
             // rounds, so the second plate must join the first line: one line with quantity 1,
             // then the same line with quantity 2.
             std::int64_t plates = 0;
             for (const QSize size : kSizes) {
                 SCOPED_TRACE(size.width());
                 resize(size);
                 tapTile("p-jollof");
                 ASSERT_TRUE(waitUntil(
                     [&] { return qobject_cast<ItemDialog*>(QApplication::activeModalWidget()); }));
                 QWidget* dialog = QApplication::activeModalWidget();
                 EXPECT_LE(dialog->height(), size.height());
                 EXPECT_LE(dialog->width(), size.width());
                 tap("variant:v-jollof-lrg", dialog);
                 // Two taps on the same option ask for two portions, shown as "Plantain ×2" below.
                 // Chicken is in the expected text as well although it is never tapped, so the
                 // dialog has to supply it by itself.
                 tap("option:m-plantain", dialog);
                 tap("option:m-plantain", dialog);
                 QTest::keyClick(focused(), Qt::Key_Return);
                 ASSERT_TRUE(
                     waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
                 ++plates;
                 ASSERT_TRUE(waitUntil([&] {
                     const auto& lines = registry->use(cartHolder).read().lines();
                     return lines.size() == 1 && lines[0].quantity == plates;
                 }));
                 // Waited for rather than checked at once, because the cart may need another turn
                 // of the event loop to lay out and scroll to the new line. It matters most at the
                 // smaller height.
                 EXPECT_TRUE(waitUntil([&] { return lineInSight("Jollof rice (Large)"); }));
                 EXPECT_TRUE(search()->hasFocus());
             }
             EXPECT_EQ(cart(), (std::vector<std::string>{"Jollof rice (Large) x2"}));
             EXPECT_EQ(registry->use(cartHolder).read().lines()[0].optionsText(),
                       "Chicken, Plantain ×2");
             resize({1280, 720});
         }},
        {"a discount, then on account for a customer with part paid in cash",
         [&] {
             scan("6151100000035");
             scan("6151100000035");
             tap("discountButton");
             auto* discount =
                 QApplication::activeModalWidget()->findChild<QLineEdit*>("discountField");
             QTest::keyClicks(discount, "500");
             QTest::keyClick(discount, Qt::Key_Return);
             // A plain number is an amount in naira: 500 becomes 50000 kobo. A number with a
             // percent sign takes another path, shown in a later step.
             EXPECT_EQ(registry->use(cartHolder).read().discountKobo(), 50000);
             EXPECT_EQ(cart(), (std::vector<std::string>{"Jollof rice (Large) x2", "Chapman x2"}));
             // The window takes the activation back from the dialog a moment later.
             EXPECT_TRUE(waitUntil([&] { return search()->hasFocus(); }));
             auto* customers = find<QComboBox>("customerChoice");
             // Setting the index from code does not emit this signal, which Qt keeps for a choice
             // made by the user, so it is emitted directly. Entry 1 is the seeded customer, as the
             // check below confirms.
             emit customers->activated(1);
             QApplication::processEvents();
             EXPECT_EQ(registry->use(cartHolder).read().customerId(), "cu-eko");
             EXPECT_TRUE(search()->hasFocus());
             QTest::keyClick(search(), Qt::Key_F12);
             ASSERT_TRUE(waitUntil([&] { return payDialog() != nullptr; }));
             QTest::keyClicks(payDialog()->findChild<QLineEdit*>("amount:cash"), "1000");
             // "Exact" hands the keyboard back to its field, where Enter completes the sale.
             tap("exact:credit", payDialog());
             QTest::keyClick(focused(), Qt::Key_Return);
             ASSERT_TRUE(waitUntil([&] { return sales().size() == 2; }));
             // Part is paid in cash, but the rest goes on account, so the whole sale is logged
             // under the credit kind.
             EXPECT_EQ(sales()[1].kind, "credit_sale");
             onAccount = sales()[1].payload["number"];
         }},
        {"a later payment: what is owed is shown, more than that is refused",
         [&] {
             tap("rail_sales");
             ASSERT_TRUE(waitUntil([&] { return test::saleCount(app.get()) == 2; }));
             // The debt is asked of the counter service before paying, so the step does not depend
             // on the prices in the seed.
             const Kobo owed = runTask(counter().owed(sales()[1]));
             EXPECT_GT(owed, 0);
             onSale(onAccount, "Take a payment");
             ASSERT_TRUE(waitUntil([&] { return askDialog() != nullptr; }));
             EXPECT_TRUE(
                 askDialog()->findChild<QLabel*>("askLabel")->text().contains("still owed"));
             // The reply must be above what is owed for the refusal to appear. If prices or
             // quantities earlier in the day grow past ₦50,000 of debt, this amount has to grow
             // too.
             answer("50,000");
             ASSERT_TRUE(waitUntil([&] { return messageText().startsWith("Only"); }));
             EXPECT_EQ(messageText().toStdString(),
                       "Only " + formatKobo(owed) + " is still owed on " + onAccount + ".");
             onSale(onAccount, "Take a payment");
             answer(QString::fromStdString(formatKobo(owed, true, false)));
             ASSERT_TRUE(waitUntil([&] { return log().back().kind == "payment"; }));
             EXPECT_EQ(log().back().payload["amount_kobo"], owed);
             // The payment is an entry of its own, so sales()[1] is still the sale on account and
             // its debt can be asked for again.
             EXPECT_EQ(runTask(counter().owed(sales()[1])), 0);
         }},
        {"a reprint after the upload: the counter's number and the Change line again",
         [&] {
             // Nothing pending means the background work has sent the day's entries. The reprint
             // has to come after that, to show that the receipt keeps the number given at the
             // counter.
             ASSERT_TRUE(waitUntil([&] { return runTask(services->store().pendingCount()) == 0; }));
             // The count is taken just before the reprint and compared with one more, so the step
             // need not know how many receipts came earlier.
             const std::size_t jobs = till.jobs().size();
             onSale(firstSale, "Reprint receipt");
             ASSERT_TRUE(waitUntil([&] { return till.jobs().size() == jobs + 1; }));
             const QByteArray reprint = till.jobs().back();
             EXPECT_TRUE(reprint.contains("REPRINT"));
             EXPECT_TRUE(reprint.contains(QByteArray::fromStdString(firstSale)));
             EXPECT_FALSE(reprint.contains("LEK-0000"));
             EXPECT_TRUE(reprint.contains("Change"));
         }},
        {"a void",
         [&] {
             onSale(firstSale, "Void sale");
             answer("Rang up twice");
             ASSERT_TRUE(waitUntil([&] { return log().back().kind == "sale_voided"; }));
             // The void is a new entry that names the sale by its number; the sale's own entry
             // stays in the log.
             EXPECT_EQ(log().back().payload["number"], firstSale);
         }},
        {"an expense paid from the till lowers the cash the shift expects",
         [&] {
             tap("rail_shift");
             ASSERT_TRUE(waitUntil([&] { return find<Money>("expected_cash") != nullptr; }));
             // The figure before the expense is kept and only the difference is checked: ₦1,500
             // paid out in cash must lower it by 150000 kobo, whatever the earlier sales brought
             // in.
             const Kobo before = find<Money>("expected_cash")->amount();
             tap("rail_expenses");
             auto* amount = find<QLineEdit>("expenseAmount");
             ASSERT_NE(amount, nullptr);
             QTest::keyClicks(amount, "1,500");
             QTest::keyClicks(find<QLineEdit>("expenseDescription"), "Diesel");
             QTest::keyClick(find<QLineEdit>("expenseDescription"), Qt::Key_Return);
             ASSERT_TRUE(waitUntil([&] { return log().back().kind == "expense"; }));
             EXPECT_EQ(log().back().payload["amount_kobo"], 150000);
             EXPECT_EQ(log().back().payload["paid_from"], "cash");
             tap("rail_shift");
             EXPECT_TRUE(waitUntil(
                 [&] { return find<Money>("expected_cash")->amount() == before - 150000; }));
         }},
        {"six at once by a count before the scan, then ten percent off the sale",
         [&] {
             tap("rail_sell");
             ASSERT_TRUE(waitUntil([&] { return search() != nullptr && search()->isVisible(); }));
             // Back from the shift screen, F2 puts the scanner's field in focus.
             QTest::keyClick(focused(), Qt::Key_F2);
             ASSERT_TRUE(search()->hasFocus());
             // The count goes in through the same field and keys as a scan: six, an asterisk, then
             // the code. The cart was emptied by the last sale, so the result is one line of six.
             scan("6*6151100000035");
             EXPECT_EQ(cart(), (std::vector<std::string>{"Chapman x6"}));
             tap("discountButton");
             auto* discount =
                 QApplication::activeModalWidget()->findChild<QLineEdit*>("discountField");
             QTest::keyClicks(discount, "10%");
             QTest::keyClick(discount, Qt::Key_Return);
             // Ten percent is held as 1000 basis points, not as an amount, until the sale is
             // recorded.
             EXPECT_EQ(registry->use(cartHolder).read().discountBp(), 1000);
             EXPECT_TRUE(waitUntil([&] { return search()->hasFocus(); }));
             const std::size_t receipts = till.jobs().size();
             QTest::keyClick(search(), Qt::Key_F12);
             ASSERT_TRUE(waitUntil([&] { return payDialog() != nullptr; }));
             tap("exact:cash", payDialog());
             QTest::keyClick(focused(), Qt::Key_Return);
             // Three, although the first sale was voided: its entry still counts as a sale in the
             // log.
             ASSERT_TRUE(waitUntil([&] { return sales().size() == 3; }));
             ASSERT_TRUE(waitUntil([&] { return till.jobs().size() == receipts + 1; }));
             const Json sold = sales()[2].payload;
             EXPECT_EQ(sold["lines"][0]["quantity"], 6);
             // Recorded in kobo, as any discount: a tenth of the subtotal.
             EXPECT_EQ(sold["discount_kobo"], percentOf(sold["subtotal_kobo"].get<Kobo>(), 1000));
             // Guards the check above, which would also hold for a discount of zero on a subtotal
             // of zero.
             EXPECT_GT(sold["discount_kobo"].get<Kobo>(), 0);
         }},
        {"an X-report: the figures so far on screen and on paper, the shift still open",
         [&] {
             tap("rail_shift");
             ASSERT_TRUE(waitUntil([&] { return find<QPushButton>("xReportButton") != nullptr; }));
             tap("xReportButton");
             QWidget* dialog = nullptr;
             // The dialog is looked up inside the wait and kept for the taps below, which search
             // in it rather than in the whole window.
             ASSERT_TRUE(waitUntil([&] { return (dialog = find("xReportDialog")) != nullptr; }));
             EXPECT_TRUE(find<QLabel>("x_sales")->text().startsWith("₦"));
             const std::size_t jobs = till.jobs().size();
             // The log's length is noted to show that an X-report only reads: after printing, no
             // entry may have been added and the shift must still be open.
             const std::size_t recorded = log().size();
             tap("printXReport", dialog);
             ASSERT_TRUE(waitUntil([&] { return till.jobs().size() == jobs + 1; }));
             EXPECT_TRUE(till.jobs().back().contains("X-REPORT"));
             EXPECT_TRUE(till.jobs().back().contains("Shift still open"));
             EXPECT_EQ(log().size(), recorded);
             EXPECT_TRUE(station().read().shift.has_value());
             tap("xReportCancel", dialog);
             // The lookup finds hidden widgets too, so this waits until the dialog has left the
             // tree and not merely the screen.
             ASSERT_TRUE(waitUntil([&] { return find("xReportDialog") == nullptr; }));
         }},
        {"closing the window with the shift open asks first; \"no\" keeps the till open",
         [&] {
             // The call has to return while the question is still open, or the tap that answers it
             // would never be reached.
             app->close();
             ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() != nullptr; }));
             tap("confirmCancel", QApplication::activeModalWidget());
             ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
             EXPECT_TRUE(app->isVisible());
             EXPECT_TRUE(station().read().shift.has_value());
         }},
        {"at 1024 by 600 the cash-up closes the shift",
         [&] {
             app->resize(1024, 600);
             tap("rail_shift");
             // The field is looked up once and the wait below tests that same pointer, so it must
             // exist as soon as the tap on the rail returns. Only its becoming visible is waited
             // for.
             auto* counted = find<QLineEdit>("counted_cash");
             ASSERT_TRUE(waitUntil([&] { return counted != nullptr && counted->isVisible(); }));
             // The naira sign sits inside each money field, never as a word after the amount.
             int signs = 0;
             // Each label that holds nothing but the naira sign must have a line edit as its
             // parent. The count afterwards guards against the loop passing because it found no
             // sign at all.
             for (QLabel* label : find("shiftScreen")->findChildren<QLabel*>()) {
                 if (label->text().trimmed() != "₦") continue;
                 EXPECT_NE(qobject_cast<QLineEdit*>(label->parentWidget()), nullptr);
                 ++signs;
             }
             EXPECT_EQ(signs, 3);
             // Short in the till: ₦100 of cash counted; the card slips and transfers agree.
             QTest::keyClicks(counted, "100");
             QTest::keyClicks(find<QLineEdit>("counted_card"), "1000");
             QTest::keyClicks(find<QLineEdit>("counted_transfer"), "0");
             const std::size_t jobs = till.jobs().size();
             tap("closeShift");
             // Whatever message is on the bar is added to the failure, as it may say why the
             // question did not come up.
             ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() != nullptr; }))
                 << messageText().toStdString();
             auto* confirmed = QApplication::activeModalWidget();
             // The confirming button is found as the one not named confirmCancel. A further push
             // button in this dialog would be clicked as well.
             for (QPushButton* button : confirmed->findChildren<QPushButton*>())
                 if (button->objectName() != "confirmCancel")
                     QTest::mouseClick(button, Qt::LeftButton);
             // The shift is gone from the station's state once it is closed. The last log entry
             // and one more print job then show that the closing was recorded and put on paper.
             ASSERT_TRUE(waitUntil([&] { return !station().read().shift.has_value(); }));
             EXPECT_EQ(log().back().kind, "shift_close");
             ASSERT_TRUE(waitUntil([&] { return till.jobs().size() == jobs + 1; }));
         }},
    };
    for (const Step& step : day) {
        SCOPED_TRACE(step.name);
        step.act();
        // A fatal assertion inside a step returns only from that step's function. Without this
        // check the later steps would run on a till in the wrong state and bury the first failure
        // under others.
        if (HasFatalFailure()) return;
    }
}

} // namespace
} // namespace movani
