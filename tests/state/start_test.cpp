// Start-up: the store is opened (or memory with its warning) and the saved theme is read.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/command_log.h"
#include "data/drift_store.h"
#include "data/memory_store.h"
#include "state/app_services.h"
#include "state/open_store.h"
#include "state/theme_mode.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;

TEST(OpenStore, AWritableFolderGetsTheDatabaseFile) {
    QTemporaryDir dir;
    OpenedStore opened = runTask(openStore(dir.path().toStdString()));
    EXPECT_NE(dynamic_cast<DriftStore*>(opened.store.get()), nullptr);
    EXPECT_EQ(opened.warning, std::nullopt);
    EXPECT_TRUE(QFile::exists(dir.filePath("movani_station.sqlite")));
}

TEST(OpenStore, AnUnusableFolderFallsBackToMemoryWithTheWarning) {
    QTemporaryDir dir;
    // A plain file where the folder should be: no one, not even root, can create a file inside.
    QFile blocker(dir.filePath("Documents"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    OpenedStore opened = runTask(openStore(dir.filePath("Documents").toStdString()));
    EXPECT_NE(dynamic_cast<MemoryStore*>(opened.store.get()), nullptr);
    EXPECT_EQ(opened.warning, "The local database could not be opened (unable to open database "
                              "file). Sales are kept in memory only until the app closes.");

    // Selling still works until the program closes.
    CommandLog log(*opened.store, "own");
    EXPECT_EQ(runTask(log.record("sale", Json::object(), "", std::nullopt)).seq, 1);
    EXPECT_EQ(runTask(log.record("sale", Json::object(), "", std::nullopt)).seq, 2);
}

TEST(ThemeModeTest, OnlyExactlyDarkIsDark) {
    const std::pair<std::optional<std::string>, ThemeMode> cases[] = {
        {std::nullopt, ThemeMode::light}, {"", ThemeMode::light},      {"Dark", ThemeMode::light},
        {"dark ", ThemeMode::light},      {"light", ThemeMode::light}, {"dark", ThemeMode::dark},
    };
    for (const auto& [saved, mode] : cases) {
        EXPECT_EQ(initialThemeMode(saved), mode) << saved.value_or("(none)");
    }
}

} // namespace
} // namespace movani

namespace movani {
namespace {

TEST(AppServicesTest, EachApiReadIsANewViewOnTheOneClient) {
    PluginRegistrar plugins;
    AppServices services(std::nullopt, createPlatformSecretStore(plugins),
                         std::make_unique<MemoryStore>(), std::nullopt, plugins);
    StationApi first = services.api();
    StationApi second = services.api();
    EXPECT_NE(&first, &second);
    EXPECT_EQ(&first.client(), &second.client());
    services.client().setToken("later");
    EXPECT_EQ(first.client().token(), "later");
    EXPECT_EQ(second.client().token(), "later");
    EXPECT_EQ(services.client().base(), "http://127.0.0.1:8000");
}

} // namespace
} // namespace movani
