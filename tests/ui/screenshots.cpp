// Draws the frame in both themes, wide and narrow, into PNG files for review:
//   ui_screenshots <folder>     (run under Xvfb, in a network namespace)
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QToolButton>

#include "data/memory_store.h"
#include "state/app_services.h"
#include "ui/fake_station.h"
#include "ui/station_app.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/confirm_dialog.h"

namespace movani {
namespace {

struct Shot {
    const char* name;
    ThemeMode mode;
    QSize size;
    bool drawer = false;
    bool message = false;
    bool confirm = false;
};

void take(const Shot& shot, const QDir& folder, const PluginRegistrar& plugins) {
    AppServices services(std::string(themeModeWord(shot.mode)), createPlatformSecretStore(plugins),
                         std::make_unique<MemoryStore>(), std::nullopt, plugins);
    HolderRegistry registry(services);
    auto owned = std::make_unique<test::FakeStation>();
    test::FakeStation* station = owned.get();
    StationApp app(registry, std::move(owned));
    app.resize(shot.size);
    app.show();
    (void)QTest::qWaitForWindowExposed(&app);
    station->sell(2, "The back office sent a new price list; it is in use from now on.");
    QTest::qWait(50);
    if (shot.drawer) QTest::mouseClick(app.findChild<QToolButton*>("navMenu"), Qt::LeftButton);
    if (shot.message)
        showMessage(registry, &app, "The receipt printer did not answer. The sale is saved.", true);
    QTest::qWait(100);
    app.grab().save(folder.filePath(QString(shot.name) + ".png"));
    if (shot.confirm) {
        auto answer = confirm(registry, &app, "Void this sale?",
                              "The sale stays in the log, marked void, and its stock comes back.",
                              "Void sale", true);
        QTest::qWait(100);
        if (auto* dialog = app.findChild<ConfirmDialog*>("confirmDialog")) {
            dialog->grab().save(folder.filePath(QString(shot.name) + "-dialog.png"));
            dialog->reject();
        }
        QTest::qWait(10);
    }
}

} // namespace
} // namespace movani

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: ui_screenshots <folder>\n", stderr);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(".");
    movani::PluginRegistrar plugins;
    using movani::ThemeMode;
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
    return 0;
}
