#include "ui/station_app.h"

#include <QLabel>
#include <gtest/gtest.h>

#include "data/memory_store.h"
#include "state/app_services.h"
#include "state/holders.h"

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
        StationApp root(registry);
        auto* banner = root.findChild<QLabel*>("storeWarning");
        EXPECT_NE(root.findChild<QWidget*>("loadingIndicator"), nullptr);
        if (!warned) {
            EXPECT_EQ(banner, nullptr);
            continue;
        }
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->text().toStdString(), *warning);
    }
}

// A store that lets the test say when its file is found damaged.
class DamageableStore : public MemoryStore {
public:
    void watchDamage(std::function<void(const std::string&)> onDamage) override {
        report = std::move(onDamage);
    }
    std::function<void(const std::string&)> report;
};

TEST(StationAppTest, AStoreFoundDamagedLaterPutsTheWarningUp) {
    PluginRegistrar plugins;
    auto store = std::make_unique<DamageableStore>();
    DamageableStore* damageable = store.get();
    AppServices services(std::nullopt, createPlatformSecretStore(plugins), std::move(store),
                         std::nullopt, plugins);
    HolderRegistry registry(services);
    StationApp root(registry);
    EXPECT_EQ(root.findChild<QLabel*>("storeWarning"), nullptr);

    ASSERT_TRUE(damageable->report);
    damageable->report("database disk image is malformed");
    auto* banner = root.findChild<QLabel*>("storeWarning");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text().toStdString(),
              "The local database is damaged (database disk image is malformed). Keep its file, "
              "which still holds the sales stored so far, and ask for support.");
}

} // namespace
} // namespace movani
