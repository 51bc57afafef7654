/*
 * Builds the root window over in-memory stores and checks how the store warning and the theme
 * reach the screen. Each test sets up the same chain: services that own the store, a holder
 * registry over them, background work, then the root. The order matters because each step is built
 * on the earlier ones, and the locals are destroyed in reverse, root first. A warning can be
 * handed over at construction or raised by the store's damaged signal while the root is up; both
 * end in the storeWarning label. The theme test switches through the registry's controller and
 * watches the palette and the fade.
 */
#include "ui/station_app.h"

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "data/memory_store.h"
#include "state/app_services.h"
#include "state/holders.h"
#include "state/theme_mode.h"
#include "support/run_task.h"
#include "sync/background_work.h"
#include "ui/theme_fade.h"

namespace movani {
namespace {

TEST(StationAppTest, ShowsTheStoreWarningAboveTheLoadingPhase) {
    PluginRegistrar plugins;
    for (bool warned : {false, true}) {
        std::optional<std::string> warning;
        if (warned)
            warning = "The local database could not be opened (disk I/O error). Sales are "
                      "kept in memory only until the app closes.";
        AppServices services(std::nullopt, createPlatformSecretStore(plugins),
                             std::make_unique<MemoryStore>(), warning, plugins);
        HolderRegistry registry(services);
        startBackgroundWork(registry);
        StationApp root(registry);
        auto* banner = root.findChild<QLabel*>("storeWarning");
        // Checked in both rounds: the warning is added to the loading phase and does not take its
        // place.
        EXPECT_NE(root.findChild<QWidget*>("loadingIndicator"), nullptr);
        if (!warned) {
            // Without a warning the label is not created at all, so an empty or hidden one would
            // fail here.
            EXPECT_EQ(banner, nullptr);
            continue;
        }
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->text().toStdString(), *warning);
    }
}

TEST(StationAppTest, AStoreFoundDamagedLaterPutsTheWarningUp) {
    PluginRegistrar plugins;
    auto store = std::make_unique<MemoryStore>();
    // Taken before the move, since the store pointer is empty afterwards. The object itself stays
    // where it is and lives as long as the services.
    MemoryStore* damageable = store.get();
    AppServices services(std::nullopt, createPlatformSecretStore(plugins), std::move(store),
                         std::nullopt, plugins);
    HolderRegistry registry(services);
    startBackgroundWork(registry);
    StationApp root(registry);
    EXPECT_EQ(root.findChild<QLabel*>("storeWarning"), nullptr);

    // The label is looked up with no event loop run in between, so the root has to put it up
    // within the signal call itself.
    emit damageable->events().damaged("database disk image is malformed");
    auto* banner = root.findChild<QLabel*>("storeWarning");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text().toStdString(),
              "The local database is damaged (database disk image is malformed). Keep its file, "
              "which still holds the sales stored so far, and ask for support.");
}

TEST(StationAppTest, ASwitchOfThemeShowsTheNewOneAtOnceAndFadesTheOldPictureOut) {
    PluginRegistrar plugins;
    AppServices services(std::string("dark"), createPlatformSecretStore(plugins),
                         std::make_unique<MemoryStore>(), std::nullopt, plugins);
    HolderRegistry registry(services);
    startBackgroundWork(registry);
    StationApp root(registry);
    root.resize(800, 600);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // The saved theme is simply there at start-up.
    EXPECT_EQ(root.palette().color(QPalette::Window),
              buildTheme(ThemeMode::dark).palette.color(QPalette::Window));
    EXPECT_EQ(root.findChild<ThemeFade*>("themeFade"), nullptr);

    ThemeModeController& themes = registry.use(themeModeHolder);
    // The task is kept and finished further down, so the checks in between see the window as it is
    // right after the call: already light, with the fade on top.
    QCoro::Task<> switched = themes.toggle();
    EXPECT_EQ(root.palette().color(QPalette::Window),
              buildTheme(ThemeMode::light).palette.color(QPalette::Window));
    auto* fade = root.findChild<ThemeFade*>("themeFade");
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->isVisible());
    // The old picture covers the whole root at full opacity, so the eye sees no jump although the
    // palette beneath has already changed.
    EXPECT_EQ(fade->geometry(), root.rect());
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(fade->graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    EXPECT_DOUBLE_EQ(opacity->opacity(), 1.0);
    test::runTask(std::move(switched));

    // Switching again before the fade ends starts over from what is shown: one fade at a time.
    test::runTask(themes.toggle());
    EXPECT_EQ(root.findChildren<ThemeFade*>().size(), 1);
    EXPECT_EQ(root.palette().color(QPalette::Window),
              buildTheme(ThemeMode::dark).palette.color(QPalette::Window));
    // Ends as soon as the fade is gone; the ten seconds are only the upper limit for a slow
    // machine.
    EXPECT_TRUE(QTest::qWaitFor(
        [&root] { return root.findChild<ThemeFade*>("themeFade") == nullptr; }, 10000));

    // A window of its own (a dialog on the host's window, a menu) wears the theme too.
    QDialog loose;
    // Settles the style and palette without showing the dialog. It has no parent to inherit from,
    // so the theme must have been set for the whole application and not just on the root.
    loose.ensurePolished();
    EXPECT_EQ(loose.palette().color(QPalette::Window),
              buildTheme(ThemeMode::dark).palette.color(QPalette::Window));
    EXPECT_EQ(loose.font().family(), buildTheme(ThemeMode::dark).font.family());
}

} // namespace
} // namespace movani
