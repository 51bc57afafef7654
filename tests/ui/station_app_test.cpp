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

} // namespace
} // namespace movani
