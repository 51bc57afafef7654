// The two themes and the stored theme mode.
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/keys.h"
#include "data/memory_store.h"
#include "state/app_services.h"
#include "state/open_store.h"
#include "state/theme_mode.h"
#include "support/run_task.h"
#include "sync/background_work.h"
#include "ui/station_app.h"
#include "ui/theme.h"

namespace movani {
namespace {

using test::runTask;

TEST(ThemeTest, EachBrightnessHasItsSeedAndStatusColours) {
    // Colours are compared with QColor::name(), which gives #rrggbb in lower case, so new values
    // must be written that way.
    struct Case {
        ThemeMode mode;
        const char* primary;
        const char* good;
        const char* offline;
    };
    const Case cases[] = {{ThemeMode::light, "#b4441c", "#1e7b45", "#8a5a00"},
                          {ThemeMode::dark, "#e8825c", "#7fd19b", "#f2c66d"}};
    for (const Case& c : cases) {
        const Theme theme = buildTheme(c.mode);
        EXPECT_EQ(theme.colors.primary.name(), c.primary);
        EXPECT_EQ(theme.colors.good.name(), c.good);
        EXPECT_EQ(theme.colors.offline.name(), c.offline);
        // The palette must carry the same colours as the theme's own set, or widgets drawn from
        // the palette would differ from those styled with the set.
        EXPECT_EQ(theme.palette.color(QPalette::Window), theme.colors.surface);
        EXPECT_EQ(theme.palette.color(QPalette::Highlight), theme.colors.primary);
        // Every colour word of the sheet was filled in.
        EXPECT_FALSE(theme.styleSheet.contains('@')) << themeModeWord(c.mode);
        EXPECT_TRUE(theme.styleSheet.contains("min-height: 48px"));
        EXPECT_TRUE(theme.styleSheet.contains("min-width: 64px"));
    }
    // Dark surfaces are dark and light ones light, text the other way round.
    EXPECT_GT(buildTheme(ThemeMode::light).colors.surface.lightness(), 200);
    EXPECT_LT(buildTheme(ThemeMode::dark).colors.surface.lightness(), 50);
    EXPECT_LT(buildTheme(ThemeMode::light).colors.onSurface.lightness(), 50);
}

TEST(ThemeTest, PublicSansIsBuiltIn) {
    EXPECT_EQ(themeFontFamily(), "Public Sans");
    EXPECT_EQ(buildTheme(ThemeMode::light).font.family(), "Public Sans");
}

// Without a stored word the controller starts in light. The watcher hears changes only: two
// toggles give dark and light, with no first call for the mode already in force.
TEST(ThemeModeControllerTest, TogglingTwiceStoresLightAgain) {
    MemoryStore store;
    ThemeModeController themes(store, std::nullopt);
    EXPECT_EQ(themes.read(), ThemeMode::light);
    std::vector<ThemeMode> seen;
    QObject context;
    themes.watch(&context, [&seen](ThemeMode mode) { seen.push_back(mode); });
    runTask(themes.toggle());
    // Read back from the store itself, so this shows that the word was written and not merely held
    // by the controller.
    EXPECT_EQ(runTask(store.getValue(std::string(Keys::themeMode))), "dark");
    runTask(themes.toggle());
    EXPECT_EQ(runTask(store.getValue(std::string(Keys::themeMode))), "light");
    EXPECT_EQ(seen, (std::vector<ThemeMode>{ThemeMode::dark, ThemeMode::light}));
}

// The folder outlives the loop, so three runs share one store. The first finds it empty and starts
// light, then stores dark; the second starts dark and stores light; the third starts light again.
TEST(ThemeModeControllerTest, TheThemeSurvivesARestart) {
    QTemporaryDir dir;
    PluginRegistrar plugins;
    for (const char* expected : {"light", "dark", "light"}) {
        // Everything from here on is local to one round and is destroyed at its end, so the store
        // is let go before the next round opens the same folder.
        OpenedStore opened = runTask(openStore(dir.path().toStdString()));
        AppServices services(std::move(opened.theme), createPlatformSecretStore(plugins),
                             std::move(opened.store), std::move(opened.warning), plugins);
        HolderRegistry registry(services);
        startBackgroundWork(registry);
        StationApp root(registry);
        EXPECT_EQ(root.property("themeMode").toString(), expected);
        EXPECT_EQ(root.palette().color(QPalette::Window),
                  buildTheme(initialThemeMode(expected)).colors.surface);
        // Flip it once before this run ends; the next run starts the other way.
        runTask(registry.use(themeModeHolder).toggle());
        EXPECT_NE(root.property("themeMode").toString(), expected);
    }
}

} // namespace
} // namespace movani
