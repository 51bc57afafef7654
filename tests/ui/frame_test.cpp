// The frame driven as a cashier would: phases, the rail and the drawer, Ctrl+L, the idle lock and
// the theme switch.
#include <QApplication>
#include <QCoroTask>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "data/keys.h"
#include "data/memory_store.h"
#include "state/app_services.h"
#include "state/identity.h"
#include "state/open_store.h"
#include "state/station_controller.h"
#include "support/fake_clock.h"
#include "support/fake_station.h"
#include "support/memory_secrets.h"
#include "support/run_task.h"
#include "sync/background_work.h"
#include "sync/sync_controller.h"
#include "ui/root.h"
#include "ui/shell/idle_lock.h"
#include "ui/shell/shell.h"
#include "ui/station_app.h"
#include "ui/widgets/asker.h"

namespace movani {
namespace {

using namespace std::chrono_literals;

// A StationApp on a fake station, shown as the program's window.
struct Frame {
    explicit Frame(HolderRegistry& registry, QSize size = QSize(1280, 720)) {
        // The program's entry point starts the upload loop; the status bar borrows it.
        registry.use(syncHolder);
        auto owned = std::make_unique<test::FakeStation>();
        station = owned.get();
        app = std::make_unique<StationApp>(registry, std::move(owned));
        app->resize(size);
        app->show();
        app->activateWindow();
        (void)QTest::qWaitForWindowActive(app.get());
    }
    QString page() const {
        auto* root = app->findChild<RootScreen*>("root");
        return root->page() != nullptr ? root->page()->objectName() : QString();
    }
    Shell* shell() const { return app->findChild<Shell*>("shell"); }
    template <typename T = QWidget> T* find(const char* name) const {
        return app->findChild<T*>(name);
    }
    void resize(int width, int height = 720) {
        app->resize(width, height);
        QTest::qWait(1);
    }

    test::FakeStation* station;
    std::unique_ptr<StationApp> app;
};

class FrameTest : public ::testing::Test {
protected:
    PluginRegistrar plugins;
    std::optional<std::string> warning;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<HolderRegistry> registry;

    HolderRegistry& start(std::optional<std::string> storeWarning = std::nullopt) {
        services =
            std::make_unique<AppServices>(std::nullopt, createPlatformSecretStore(plugins),
                                          std::make_unique<MemoryStore>(), storeWarning, plugins);
        registry = std::make_unique<HolderRegistry>(*services);
        return *registry;
    }
    void TearDown() override {
        registry.reset();
        services.reset();
    }
};

TEST_F(FrameTest, TheRootShowsTheScreenOfEachPhase) {
    Frame frame(start());
    const std::pair<Phase, const char*> steps[] = {
        {Phase::loading, "loadingPage"}, {Phase::setup, "setupScreen"},
        {Phase::locked, "lockPage"},     {Phase::selling, "shell"},
        {Phase::locked, "lockPage"},     {Phase::retired, "retiredScreen"},
    };
    for (const auto& [phase, page] : steps) {
        if (phase == Phase::selling)
            frame.station->sell();
        else
            frame.station->enter(phase);
        EXPECT_EQ(frame.page(), page);
        EXPECT_EQ(frame.shell() != nullptr, phase == Phase::selling) << page;
    }
}

TEST_F(FrameTest, TheRetiredScreenLeadsWithTheNotice) {
    // A counter the back office retired: its identity stays, its token is gone.
    auto secrets = test::registerMemorySecrets(plugins);
    HolderRegistry& registry = start();
    const Json answer = Json::parse(R"({"station":{"id":"st-lek-1","code":"C1"},"device_id":"d-1",
        "certificate":null,"authority":{"public_key":"k","key_id":"k1"}})");
    const Identity identity =
        Identity::fromEnrollment(answer, "http://127.0.0.1:8000", "mama", "2024-05-01T00:00:00Z");
    test::runTask(services->store().setValue(std::string(Keys::identity), identity.encode()));
    test::runTask(services->store().setValue(std::string(Keys::retiredByServer), "retire"));
    startBackgroundWork(registry);
    StationApp app(registry);
    auto* root = app.findChild<RootScreen*>("root");
    for (int i = 0; i < 200 && root->page()->objectName() != "retiredScreen"; ++i)
        QTest::qWait(5);
    ASSERT_EQ(root->page()->objectName(), "retiredScreen");
    auto* text = app.findChild<QLabel*>("retiredHeadline");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), kRetiredNotice);
    // The upload loop runs from here on, so records still waiting can leave.
    EXPECT_TRUE(registry.has(syncHolder));
}

// A registered counter whose protected store fails at start must not look like a new computer:
// the sentence and "Try again" show, never the set-up screen, and trying again goes on.
TEST_F(FrameTest, AProtectedStoreFailingAtStartOffersTryAgainNeverSetUp) {
    auto secrets = test::registerMemorySecrets(plugins);
    secrets->failure = "the data-protection service is not running";
    HolderRegistry& registry = start();
    const Json answer = Json::parse(R"({"station":{"id":"st-lek-1","code":"C1"},"device_id":"d-1",
        "certificate":null,"authority":{"public_key":"k","key_id":"k1"}})");
    const Identity identity =
        Identity::fromEnrollment(answer, "http://127.0.0.1:8000", "mama", "2024-05-01T00:00:00Z");
    test::runTask(services->store().setValue(std::string(Keys::identity), identity.encode()));
    startBackgroundWork(registry);
    StationApp app(registry);
    test::runTask(registry.use(stationHolder).whenStarted());
    QTest::qWait(1);
    auto* root = app.findChild<RootScreen*>("root");
    EXPECT_EQ(root->page()->objectName(), "loadingPage");
    EXPECT_EQ(app.findChild<QWidget*>("setupScreen"), nullptr);
    auto* sentence = app.findChild<QLabel*>("startProblem");
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(sentence->text().toStdString(), kSecretStoreFailed);
    EXPECT_EQ(sentence->textFormat(), Qt::PlainText);
    auto* retry = app.findChild<QPushButton*>("retryStart");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), "Try again");

    // The store answers again (no token on this Windows user): the start goes on to its phase.
    secrets->failure.reset();
    QTest::mouseClick(retry, Qt::LeftButton);
    for (int i = 0; i < 200 && root->page()->objectName() != "retiredScreen"; ++i)
        QTest::qWait(5);
    EXPECT_EQ(root->page()->objectName(), "retiredScreen");
    EXPECT_EQ(registry.use(stationHolder).read().notice, kKeyLostNotice);
}

TEST_F(FrameTest, TheStoreWarningSitsAboveTheShellAndTheNoticeInsideIt) {
    Frame frame(start("The local database could not be opened (disk full). Sales are kept in "
                      "memory only until the app closes."));
    frame.station->sell(2, "A new price list arrives at midnight.");
    auto* banner = frame.find<QLabel>("storeWarning");
    auto* strip = frame.find("noticeStrip");
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(frame.shell()->isAncestorOf(strip));
    EXPECT_FALSE(frame.shell()->isAncestorOf(banner));
    EXPECT_LT(banner->mapTo(frame.app.get(), QPoint(0, 0)).y(),
              frame.shell()->mapTo(frame.app.get(), QPoint(0, 0)).y());
    EXPECT_EQ(frame.find<QLabel>("noticeText")->text(), "A new price list arrives at midnight.");
    // Without a notice the strip goes.
    StationChange change;
    change.clearNotice = true;
    frame.station->holder.set(frame.station->state().copyWith(change));
    EXPECT_FALSE(strip->isVisible());
    // The counter and the person signed in are in the status bar.
    EXPECT_EQ(frame.find<QLabel>("statusCounter")->text(), "LEK counter C1");
    EXPECT_EQ(frame.find<QLabel>("statusStaff")->text(), "Adaeze Okafor");
}

TEST_F(FrameTest, CrossingSevenHundredSixtyPixelsKeepsTheDestination) {
    Frame frame(start());
    frame.station->sell();
    ASSERT_TRUE(frame.shell()->isWide());
    QTest::mouseClick(frame.find<QToolButton>("rail_today"), Qt::LeftButton);
    EXPECT_EQ(frame.shell()->destination(), 4);
    EXPECT_EQ(frame.find<QStackedWidget>("shellPages")->currentWidget()->objectName(),
              "page_today");

    frame.resize(759);
    EXPECT_FALSE(frame.shell()->isWide());
    EXPECT_FALSE(frame.find("navRail")->isVisible());
    EXPECT_TRUE(frame.find("topBar")->isVisible());
    EXPECT_EQ(frame.find<QLabel>("topBarTitle")->text(), "Today");
    EXPECT_EQ(frame.shell()->destination(), 4);

    // The drawer opens from the menu, shows the same pick, and closes on a new one.
    EXPECT_FALSE(frame.find("navDrawer")->isVisible());
    QTest::mouseClick(frame.find<QToolButton>("navMenu"), Qt::LeftButton);
    ASSERT_TRUE(frame.find("navDrawer")->isVisible());
    EXPECT_TRUE(frame.find<QPushButton>("drawer_today")->isChecked());
    // Escape, or a tap beside it, closes it without a new pick.
    QTest::keyClick(frame.find<QPushButton>("drawer_today"), Qt::Key_Escape);
    EXPECT_FALSE(frame.find("navDrawer")->isVisible());
    QTest::mouseClick(frame.find<QToolButton>("navMenu"), Qt::LeftButton);
    QTest::mouseClick(frame.find("drawerScrim"), Qt::LeftButton, {}, QPoint(600, 300));
    EXPECT_FALSE(frame.find("navDrawer")->isVisible());
    EXPECT_EQ(frame.shell()->destination(), 4);
    QTest::mouseClick(frame.find<QToolButton>("navMenu"), Qt::LeftButton);
    ASSERT_TRUE(frame.find("navDrawer")->isVisible());
    QTest::mouseClick(frame.find<QPushButton>("drawer_printers"), Qt::LeftButton);
    EXPECT_FALSE(frame.find("navDrawer")->isVisible());
    EXPECT_EQ(frame.find<QLabel>("topBarTitle")->text(), "Printers");

    frame.resize(760);
    EXPECT_TRUE(frame.shell()->isWide());
    EXPECT_TRUE(frame.find("navRail")->isVisible());
    EXPECT_FALSE(frame.find("topBar")->isVisible());
    EXPECT_TRUE(frame.find<QToolButton>("rail_printers")->isChecked());
    EXPECT_FALSE(frame.find<QToolButton>("rail_today")->isChecked());
    EXPECT_EQ(frame.shell()->destination(), 5);

    // The pick outlives the shell: after a lock and a new sign-in the cashier is back on it.
    frame.station->lock();
    frame.station->sell();
    EXPECT_EQ(frame.shell()->destination(), 5);
}

TEST_F(FrameTest, CtrlLLocksOnlyInTheShell) {
    Frame frame(start());
    for (Phase phase : {Phase::loading, Phase::setup, Phase::locked, Phase::retired}) {
        frame.station->enter(phase);
        QTest::keyClick(frame.app.get(), Qt::Key_L, Qt::ControlModifier);
    }
    EXPECT_EQ(frame.station->lockCalls, 0);

    frame.station->sell();
    QTest::keyClick(frame.find<QStackedWidget>("shellPages"), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(frame.station->lockCalls, 1);
    EXPECT_EQ(frame.page(), "lockPage");
    EXPECT_FALSE(frame.station->state().staff.has_value());
    QTest::keyClick(frame.app.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(frame.station->lockCalls, 1);

    // "Switch user" does the same, on the rail and in the narrow top bar.
    frame.station->sell();
    QTest::mouseClick(frame.find<QToolButton>("switchUser"), Qt::LeftButton);
    EXPECT_EQ(frame.station->lockCalls, 2);
    EXPECT_EQ(frame.page(), "lockPage");
    frame.resize(700);
    frame.station->sell();
    QTest::mouseClick(frame.find<QPushButton>("switchUserButton"), Qt::LeftButton);
    EXPECT_EQ(frame.station->lockCalls, 3);
    EXPECT_EQ(frame.page(), "lockPage");
}

// Runs the idle check every 15 seconds of fake time, as its timer would, until the counter locks
// or `limit` passes; gives how long after `activity` it locked.
std::optional<std::chrono::seconds> lockAfter(Frame& frame, test::FakeClock& clock, Instant opened,
                                              Instant activity, std::chrono::seconds limit) {
    for (auto at = opened + 15s; at <= opened + limit; at += 15s) {
        clock.set(at);
        Shell* shell = frame.shell();
        if (shell == nullptr) return std::nullopt;
        shell->idleLock().tick();
        if (frame.station->state().phase == Phase::locked)
            return std::chrono::duration_cast<std::chrono::seconds>(at - activity);
    }
    return std::nullopt;
}

TEST_F(FrameTest, TheIdleLockFollowsThePacksMinutes) {
    test::FakeClock clock("2024-05-01T09:00:00Z");
    Frame frame(start());

    // 0: never, not even after ten hours.
    Instant opened = clock.read();
    frame.station->sell(0);
    EXPECT_EQ(frame.shell()->idleLock().timer().interval(), 15000);
    EXPECT_TRUE(frame.shell()->idleLock().timer().isActive());
    EXPECT_EQ(lockAfter(frame, clock, opened, opened, 10h), std::nullopt);
    EXPECT_EQ(frame.station->lockCalls, 0);

    // 1: a key 5 s in; locked on the check between 60 and 75 s after it.
    frame.station->enter(Phase::locked);
    opened = clock.read();
    frame.station->sell(1);
    clock.set(opened + 5s);
    QTest::keyClick(frame.app.get(), Qt::Key_5);
    EXPECT_EQ(frame.shell()->idleLock().lastActivity(), opened + 5s);
    auto after = lockAfter(frame, clock, opened, opened + 5s, 10min);
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(*after, 60s);
    EXPECT_LE(*after, 75s);
    EXPECT_EQ(frame.page(), "lockPage");

    // A press inside the shell counts as activity too.
    opened = clock.read();
    frame.station->sell(1);
    clock.set(opened + 40s);
    QTest::mouseClick(frame.find("shellPages"), Qt::LeftButton);
    EXPECT_EQ(frame.shell()->idleLock().lastActivity(), opened + 40s);
    after = lockAfter(frame, clock, opened, opened + 40s, 10min);
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(*after, 60s);
    EXPECT_LE(*after, 75s);

    // Without a pack the limit is 5 minutes.
    opened = clock.read();
    frame.station->sell(std::nullopt);
    after = lockAfter(frame, clock, opened, opened, 1h);
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(*after, 300s);
    EXPECT_LE(*after, 315s);
}

// A dialog of the shell (here a confirmation of the sales screen) is a window of its own: a tap in
// it is activity, and a lock, however it comes, closes it with the shell, answering no.
TEST_F(FrameTest, APressInADialogIsActivityAndLockingClosesTheShellsDialogs) {
    test::FakeClock clock("2024-05-01T09:00:00Z");
    Frame frame(start());
    frame.station->sell(1);
    const Instant opened = clock.read();
    std::optional<bool> answer;
    QCoro::connect(confirm(*registry, frame.find("page_sales"), "Void?", "Sure?", "Void"),
                   frame.app.get(), [&](bool yes) { answer = yes; });
    QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "confirmDialog");

    clock.set(opened + 50s);
    QTest::mousePress(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(frame.shell()->idleLock().lastActivity(), opened + 50s);

    frame.station->lock();
    EXPECT_EQ(frame.page(), "lockPage");
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 1000));
    EXPECT_FALSE(*answer);
}

TEST(IdleTest, MoreThanTheLimitAndNeverAtZeroOrBelow) {
    const Instant last{};
    struct Case {
        std::chrono::seconds idle;
        std::int64_t minutes;
        bool locks;
    };
    const Case cases[] = {{60s, 1, false},  {61s, 1, true},   {10h, 0, false},
                          {10h, -3, false}, {299s, 5, false}, {301s, 5, true}};
    for (const Case& c : cases)
        EXPECT_EQ(idleTooLong(last, last + c.idle, c.minutes), c.locks)
            << c.idle.count() << "s at " << c.minutes;
}

TEST_F(FrameTest, TheThemeSwitchSurvivesARestart) {
    QTemporaryDir dir;
    const auto run = [&](const char* expectedMode, int clicks) {
        OpenedStore opened = test::runTask(openStore(dir.path().toStdString()));
        AppServices bundle(std::move(opened.theme), createPlatformSecretStore(plugins),
                           std::move(opened.store), std::move(opened.warning), plugins);
        HolderRegistry holders(bundle);
        Frame frame(holders);
        frame.station->sell();
        EXPECT_EQ(frame.app->property("themeMode").toString(), expectedMode);
        auto* toggle = frame.find<QToolButton>("themeSwitch");
        EXPECT_EQ(toggle->text(), QString(expectedMode) == "dark" ? "Light mode" : "Dark mode");
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(toggle, Qt::LeftButton);
        // The last write reaches the file before this run ends.
        const auto stored = test::runTask(bundle.store().getValue(std::string(Keys::themeMode)));
        return stored;
    };
    EXPECT_EQ(run("light", 2), "light");
    EXPECT_EQ(run("light", 1), "dark");
    EXPECT_EQ(run("dark", 1), "light");
    EXPECT_EQ(run("light", 0), "light");
}

TEST(StationAppTest, TheRealControllerMovesAFreshCounterToSetUp) {
    PluginRegistrar plugins;
    AppServices services(std::nullopt, createPlatformSecretStore(plugins),
                         std::make_unique<MemoryStore>(), std::nullopt, plugins);
    HolderRegistry registry(services);
    startBackgroundWork(registry);
    StationApp app(registry);
    auto* root = app.findChild<RootScreen*>("root");
    EXPECT_EQ(root->page()->objectName(), "loadingPage");
    for (int i = 0; i < 200 && root->page()->objectName() != "setupScreen"; ++i)
        QTest::qWait(5);
    EXPECT_EQ(root->page()->objectName(), "setupScreen");
    // Set-up alone does not start the upload loop.
    EXPECT_FALSE(registry.has(syncHolder));
}

} // namespace
} // namespace movani
