// Draws the frame in both themes, wide and narrow, and the back-room screens (sales, shift close,
// expenses, today's figures, printers) over a day of entries, into PNG files for review:
//   ui_screenshots <folder>     (run under Xvfb, in a network namespace)
#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QToolButton>

#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include "data/memory_store.h"
#include "state/app_services.h"
#include "state/cart_controller.h"
#include "state/cash_up_mode.h"
#include "state/today_provider.h"
#include "support/doc_recorder.h"
#include "support/fake_clock.h"
#include "support/fake_station.h"
#include "support/run_task.h"
#include "sync/sync_controller.h"
#include "ui/backroom_fixture.h"
#include "ui/expenses/expense_screen.h"
#include "ui/figures/figures_screen.h"
#include "ui/printers/printers_screen.h"
#include "ui/sale_rows.h"
#include "ui/sales/sales_screen.h"
#include "ui/shift/shift_screen.h"
#include "ui/station_app.h"
#include "ui/themed_root.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/confirm_dialog.h"

namespace movani {
namespace {

// One picture of the whole app. The name becomes the file name, and the flags default to false so
// a row lists only what it adds. Rows are filled by position, so keep the order drawer, message,
// confirm.
struct Shot {
    const char* name;
    ThemeMode mode;
    QSize size;
    bool drawer = false;
    bool message = false;
    bool confirm = false;
};

// Builds services, registry and app afresh for each shot, so no theme, message or open drawer
// carries over from the one before. They are destroyed in reverse order, the app first.
void take(const Shot& shot, const QDir& folder, const PluginRegistrar& plugins) {
    AppServices services(std::string(themeModeWord(shot.mode)), createPlatformSecretStore(plugins),
                         std::make_unique<MemoryStore>(), std::nullopt, plugins);
    HolderRegistry registry(services);
    // The program's entry point starts the upload loop; the status bar borrows it.
    registry.use(syncHolder);
    // The app takes ownership two lines down. The raw pointer is kept to drive the station
    // afterwards and is valid only while the app lives.
    auto owned = std::make_unique<test::FakeStation>();
    test::FakeStation* station = owned.get();
    StationApp app(registry, std::move(owned));
    app.resize(shot.size);
    app.show();
    (void)QTest::qWaitForWindowExposed(&app);
    // Set after the window is exposed, so the app moves to the selling frame while running; the
    // wait lets it lay out before any click.
    station->sell(2, "The back office sent a new price list; it is in use from now on.");
    QTest::qWait(50);
    if (shot.drawer) QTest::mouseClick(app.findChild<QToolButton*>("navMenu"), Qt::LeftButton);
    if (shot.message)
        showMessage(registry, &app, "The receipt printer did not answer. The sale is saved.", true);
    QTest::qWait(100);
    // Taken before the question is asked, so this picture shows the app without the dialog, which
    // gets a file of its own ending in "-dialog".
    app.grab().save(folder.filePath(QString(shot.name) + ".png"));
    if (shot.confirm) {
        // The answer is not read; it is held until the end of the block so that it outlives the
        // dialog being drawn.
        auto answer = confirm(registry, &app, "Void this sale?",
                              "The sale stays in the log, marked void, and its stock comes back.",
                              "Void sale", true);
        QTest::qWait(100);
        if (auto* dialog = app.findChild<ConfirmDialog*>("confirmDialog")) {
            dialog->grab().save(folder.filePath(QString(shot.name) + "-dialog.png"));
            // Ends the open question, and the short wait lets its closing run while the app and
            // registry still exist.
            dialog->reject();
        }
        QTest::qWait(10);
    }
}

// The back room of counter C1 on a busy afternoon: its own sales (one voided, one not yet sent),
// a sale from counter C2, expenses, an open shift and two printers.
class BackRoom {
public:
    // The order counts: the station gets its state first, then the figures are built and
    // subscribed, then the shift is opened, and only then are sales recorded, since each one needs
    // the shift's id.
    explicit BackRoom(const PluginRegistrar& plugins)
        : _app(std::nullopt, createPlatformSecretStore(plugins), std::move(_owned), std::nullopt,
               plugins) {
        Json body = test::packBody();
        // Replaces the printers of the shared pack body. The entries differ in role, connection
        // and paper, and leave out settings such as the address where they have none.
        body["printers"] = Json::parse(R"([
          {"id": "pr-1", "name": "Front till", "role": "receipt", "connection": "network",
           "address": "192.0.2.40:9100", "paper": "80mm", "cutter": true, "cash_drawer": true,
           "print_qr": true},
          {"id": "pr-2", "name": "Kitchen pass", "role": "kitchen", "connection": "bluetooth",
           "paper": "58mm", "chars_per_line": 32, "copies": 2},
          {"id": "pr-3", "name": "Office", "role": "invoice", "connection": "windows",
           "paper": "a4"}])");
        station.holder.set(test::officeState(body));
        // Built here and not as a plain member, so that the station already holds the pack and
        // state when it starts.
        _today.emplace(_counter);
        // Watches the data version alone, so other station changes do not reload the figures. The
        // callback captures this, so a BackRoom must stay where it was built.
        station.holder.select(
            _today->life(), [](const StationState& state) { return state.dataVersion; },
            [this](std::int64_t) { _today->dataChanged(); });

        test::runTask(_counter.openShift(2000000));
        // Amounts are in kobo, a hundredth of a naira: 450000 is 4,500.
        sale("LEK-C1-0001", 450000, "cash");
        sale("LEK-C1-0002", 1250000, "transfer");
        // The sale is recorded first, because voiding needs the log entry that recording gives
        // back.
        test::runTask(_counter.voidSale(sale("LEK-C1-0003", 320000, "cash"), "Wrong item"));
        sale("LEK-C1-0004", 780000, "card");
        test::runTask(_counter.expense(150000, "Diesel for the generator", PaymentMethod::cash));
        test::runTask(
            _counter.expense(60000, "Pure water for the kitchen", PaymentMethod::transfer));
        // Another station's sale does not go through this counter's desk; it is put straight into
        // the store, as an entry that already exists.
        LogEntry peer = test::saleEntry("st-lek-2", "LEK-C2-0007", 515000, {"cash", "transfer"});
        // Moves the ready-made entry to the present moment, so it belongs to the same day as this
        // counter's own entries.
        peer.occurredAt = isoNow();
        peer.serverOut = Json{{"flags", {"price_changed", "late"}}};
        test::runTask(_store->insertMany({peer}));
        // The insert above went past the counter service, so the version is raised by hand to make
        // the figures read the store again.
        bump();
    }

    // Hands out references and pointers to this object's members, so the room must outlive every
    // screen built from them.
    ScreenServices services() {
        return ScreenServices{_registry, station, _counter, *_today, _cart, &_printer, nullptr};
    }

    HolderRegistry& registry() { return _registry; }

    test::FakeStation station;

private:
    // Uses only the payload of the ready-made entry; the desk makes the actual log entry, which is
    // returned for a later void.
    LogEntry sale(const std::string& number, Kobo total, const std::string& method) {
        Json payload = test::saleEntry(test::kOwnStation, number, total, {method}).payload;
        // Reads the shift without a check, so a shift must be open before any sale is recorded.
        payload["shift_id"] = station.holder.read().shift->id;
        return test::runTask(_desk->record("sale", payload));
    }
    // Adds one instead of setting a fixed number, so the subscription in the constructor sees a
    // changed value.
    void bump() {
        StationChange change;
        change.dataVersion = station.holder.read().dataVersion + 1;
        station.holder.set(station.holder.read().copyWith(change));
    }

    // Declared before the raw pointer and the services on purpose: the pointer is taken first,
    // then the constructor moves the store into the services. After that this is null and the
    // store is reached through _store.
    std::unique_ptr<MemoryStore> _owned = std::make_unique<MemoryStore>();
    MemoryStore* _store = _owned.get();
    AppServices _app;
    HolderRegistry _registry{_app};
    test::DocRecorder _printer;
    // Owned by the counter service from the next line on; this pointer stays behind so that sale()
    // can record through the same desk.
    test::TestDesk* _desk = new test::TestDesk(*_store, station.holder);
    CounterService _counter{std::unique_ptr<StationDesk>(_desk), *_store, &_printer};
    // Comes after the counter it is built on, so it is destroyed before it.
    std::optional<TodayProvider> _today;
    // Asks for the pack through a function, so the cart sees the station's current one and not a
    // copy from construction.
    CartController _cart{[this] { return station.holder.read().pack; }};
};

// The window's picture with `dialog` drawn over its middle, as the screen shows it.
QPixmap overlaid(QWidget& window, QWidget* dialog) {
    // Grabbing a widget leaves out separate windows such as a dialog, so the dialog is drawn on
    // afterwards.
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    const QPixmap over = dialog->grab();
    // Black at 90 of 255, about 35 percent, dims the window behind the dialog.
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
    // Centres the dialog. One taller than the window would start above the edge, so the top is
    // held at 0: 720 against 800 gives -40, which becomes 0.
    painter.drawPixmap((picture.width() - over.width()) / 2,
                       std::max(0, (picture.height() - over.height()) / 2), over);
    painter.end();
    return picture;
}

// Waits at least 200 ms in short turns, so work that queues more work can finish before a picture
// is taken.
void settle() {
    for (int i = 0; i < 20; ++i)
        QTest::qWait(10);
}

// The size is part of the name, as in backroom-sales-1280x720.png, so the same screen in two sizes
// does not overwrite itself.
void save(const QPixmap& picture, const QDir& folder, const QString& name, QSize size) {
    picture.save(
        folder.filePath(QString("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height())));
}

// Each call makes a new window and screen over the same room, so typed text is lost between shots
// but the recorded day stays.
template <class Screen>
void shoot(BackRoom& room, const QDir& folder, const QString& name, ThemeMode mode, QSize size,
           const std::function<void(Screen*)>& prepare = {}) {
    test::ThemedRoot root(mode);
    auto* screen = root.make<Screen>(room.services());
    root.resize(size);
    root.show();
    (void)QTest::qWaitForWindowExposed(&root);
    settle();
    // Runs between the two waits: the fields exist after the first, and what was typed has taken
    // effect after the second. Without a function given, the screen is drawn as it opened.
    if (prepare) prepare(screen);
    settle();
    save(root.grab(), folder, name, size);
}

void backRoom(const QDir& folder, const PluginRegistrar& plugins) {
    // Set before the room is built, so that the whole day is recorded under this time.
    test::FakeClock clock("2024-05-01T14:20:00Z");
    BackRoom room(plugins);
    const QSize sizes[] = {{1280, 720}, {1024, 600}};
    for (QSize size : sizes) {
        shoot<SalesScreen>(room, folder, "backroom-sales", ThemeMode::light, size);
        shoot<ShiftScreen>(room, folder, "backroom-shift-short", ThemeMode::light, size,
                           [](ShiftScreen* screen) {
                               // Typed key by key as staff would, with the thousands comma.
                               // Transfer and card match the sales recorded above: 1250000 kobo is
                               // 12,500 and 780000 is 7,800.
                               const std::pair<const char*, const char*> counts[] = {
                                   {"counted_cash", "25,200"},
                                   {"counted_transfer", "12,500"},
                                   {"counted_card", "7,800"}};
                               for (const auto& [name, text] : counts)
                                   if (auto* field = screen->findChild<QLineEdit*>(name))
                                       QTest::keyClicks(field, text);
                           });
        shoot<ExpenseScreen>(room, folder, "backroom-expenses", ThemeMode::light, size);
        shoot<FiguresScreen>(room, folder, "backroom-figures", ThemeMode::light, size);
        shoot<PrintersScreen>(room, folder, "backroom-printers", ThemeMode::light, size);
    }
    // The X-report over the shift screen: the figures so far, the shift still open.
    {
        // The extra braces end this window before the count mode changes below.
        test::ThemedRoot root(ThemeMode::light);
        auto* screen = root.make<ShiftScreen>(room.services());
        root.resize(1280, 720);
        root.show();
        (void)QTest::qWaitForWindowExposed(&root);
        settle();
        // When the button or the dialog is not found, the picture is left out and the run goes on.
        if (auto* button = screen->findChild<QPushButton*>("xReportButton")) {
            QTest::mouseClick(button, Qt::LeftButton);
            settle();
            if (auto* dialog = screen->findChild<QDialog*>("xReportDialog")) {
                save(overlaid(root, dialog), folder, "backroom-x-report", root.size());
                dialog->reject();
            }
        }
    }
    // A blind count: before the count is entered, and after.
    CashUpModeController& mode = room.registry().use(cashUpModeHolder);
    (void)QTest::qWaitFor([&] { return mode.read().loaded; });
    // The wait above gives the mode time to finish loading before it is changed. The change is
    // made in the name of the staff member signed in at the station.
    test::runTask(mode.setBlind(true, room.station.holder.read().staff));
    for (QSize size : sizes) {
        shoot<ShiftScreen>(room, folder, "backroom-shift-blind", ThemeMode::light, size,
                           [](ShiftScreen* screen) {
                               if (auto* field = screen->findChild<QLineEdit*>("counted_cash"))
                                   QTest::keyClicks(field, "25,200");
                           });
    }
    // Puts the count in place directly instead of typing and confirming it. It is tied to the open
    // shift's id, and 2520000 kobo is the 25,200 typed above.
    mode.keepEntered({room.station.holder.read().shift->id,
                      {{"cash", 2520000}, {"transfer", 1250000}, {"card", 780000}}});
    for (QSize size : sizes)
        shoot<ShiftScreen>(room, folder, "backroom-shift-blind-entered", ThemeMode::light, size);
    // The mode lives in the room's registry and outlasts each window, so it is switched back
    // before the remaining pictures.
    test::runTask(mode.setBlind(false, room.station.holder.read().staff));

    shoot<SalesScreen>(room, folder, "backroom-sales-dark", ThemeMode::dark, {1280, 720});
    shoot<FiguresScreen>(room, folder, "backroom-figures-dark", ThemeMode::dark, {1280, 720});

    // The card menu of a sale of this counter, open over the list.
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        test::ThemedRoot root(mode);
        auto* screen = root.make<SalesScreen>(room.services());
        root.resize(1280, 720);
        root.show();
        (void)QTest::qWaitForWindowExposed(&root);
        settle();
        QMenu* menu = test::openSaleMenu(screen, "LEK-C1-0004");
        // No menu means no picture for this theme; the other one is still tried.
        if (menu == nullptr) continue;
        const auto [list, row] = test::saleRow(screen, "LEK-C1-0004");
        // The mark's rectangle is in the list viewport's coordinates, so its lower left corner is
        // mapped to the window's before the menu is drawn there.
        const QPoint at = list->viewport()->mapTo(&root, list->moreRect(row).bottomLeft());
        settle();
        QPixmap picture = root.grab();
        QPainter painter(&picture);
        // The menu is a popup window of its own and missing from the window's picture, so it is
        // grabbed while still open and painted on.
        const QPixmap over = menu->grab();
        // Keeps the menu inside the right edge: at x 1200 in a 1280 wide picture, a menu 200 wide
        // moves left to 1080. The outer max stops it going below 0.
        painter.drawPixmap(std::max(0, std::min(at.x(), picture.width() - over.width())), at.y(),
                           over);
        painter.end();
        menu->close();
        save(picture, folder,
             mode == ThemeMode::dark ? "backroom-sales-menu-dark" : "backroom-sales-menu",
             root.size());
    }
}

} // namespace
} // namespace movani

int main(int argc, char** argv) {
    // Must exist before any widget or pixmap is made, and takes Qt's own options out of the
    // arguments before they are counted.
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: ui_screenshots <folder>\n", stderr);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder itself along with missing parents, and does nothing when it is already
    // there.
    folder.mkpath(".");
    movani::PluginRegistrar plugins;
    using movani::ThemeMode;
    // The three flags after the size are drawer, message and confirm, so "false, true, true" shows
    // a message and asks a question. These names are used as they are, with no size added.
    const movani::Shot shots[] = {
        {"light-wide-1280x720", ThemeMode::light, {1280, 720}},
        {"dark-wide-1280x720", ThemeMode::dark, {1280, 720}},
        {"light-wide-1024x600", ThemeMode::light, {1024, 600}, false, true, true},
        {"dark-wide-1024x600", ThemeMode::dark, {1024, 600}, false, true, true},
        {"light-narrow-720x600", ThemeMode::light, {720, 600}},
        {"dark-narrow-720x600", ThemeMode::dark, {720, 600}},
        {"light-narrow-drawer", ThemeMode::light, {720, 600}, true},
        {"dark-narrow-drawer", ThemeMode::dark, {720, 600}, true},
    };
    for (const movani::Shot& shot : shots)
        movani::take(shot, folder, plugins);
    // Runs after the app shots with a room of its own; the plugins are shared by both.
    movani::backRoom(folder, plugins);
    return 0;
}
