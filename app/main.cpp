// The app's entry point: open the store, read the saved theme, build the services, start the
// root screen. Nothing else happens at start-up.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QWidget>

#include "host_api.h"
#include "printing/system_print_service.h"
#include "state/app_services.h"
#include "state/holders.h"
#include "state/open_store.h"
#include "sync/background_work.h"
#include "sync/peer/io_peer_service.h"
#include "ui/drawn_probe.h"
#include "ui/station_app.h"
#include "update/windows_updater.h"

namespace movani {
namespace {

// Lives as long as the application object: the lock, services, then the registry that borrows
// them. It starts the work behind the screens before any screen is made, and stops it (newest
// first) before the services go.
class Runtime : public QObject {
public:
    Runtime(std::vector<std::string> arguments, std::unique_ptr<StationLock> lock,
            std::unique_ptr<AppServices> services)
        : QObject(QCoreApplication::instance()), arguments(std::move(arguments)),
          lock(std::move(lock)), services(std::move(services)), registry(*this->services) {
        startBackgroundWork(registry);
    }

    std::vector<std::string> arguments;
    std::unique_ptr<StationLock> lock;
    std::unique_ptr<AppServices> services;
    HolderRegistry registry;
};

// A second program on the same account shows only this sentence and leaves the file alone.
void refuseSecondStart(QWidget* view) {
    std::fprintf(stderr, "%s\n", kAlreadyRunning);
    auto* sentence = new QLabel(QString::fromUtf8(kAlreadyRunning), view);
    sentence->setObjectName("alreadyRunning");
    sentence->setWordWrap(true);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setMargin(24);
    if (view->layout() != nullptr) view->layout()->addWidget(sentence);
}

QCoro::Task<> startApp(MovaniHostContext host, std::vector<std::string> arguments) {
    // 1. The plug-in channels are the host's, handed over before anything uses them.
    const PluginRegistrar& plugins = *host.plugins;
    QPointer<QWidget> view(host.view);
    std::string folder = documentsFolder();
    auto lock = std::make_unique<StationLock>(folder);
    if (lock->heldElsewhere()) {
        if (!view) co_return;
        refuseSecondStart(view);
        if (host.frameReady != nullptr) host.frameReady(host.user);
        co_return;
    }
    // 2 and 3. The store and the saved theme read from it, or memory with a warning.
    OpenedStore opened = co_await openStore(folder);
    if (!opened.warning && lock->problem()) opened.warning = lock->problem();
    // 4. The protected store, on the host's plug-in.
    DeviceSecretStore secrets = createPlatformSecretStore(plugins);
    // 5. The services bundle.
    ServiceParts parts;
    parts.updater = createUpdater(plugins);
    parts.peers = std::make_unique<IoPeerService>();
    parts.printer =
        std::make_unique<SystemPrintService>(MessageChannel(plugins, Channels::printing));
    auto services = std::make_unique<AppServices>(
        std::move(opened.theme), std::move(secrets), std::move(opened.store),
        std::move(opened.warning), plugins, std::move(parts));
    auto* runtime = new Runtime(std::move(arguments), std::move(lock), std::move(services));
    // 6. The root screen, inside the registry whose services holder is fixed to this bundle.
    if (!view) co_return;
    auto* root = new StationApp(runtime->registry, view);
    if (view->layout() != nullptr) view->layout()->addWidget(root);
    if (host.frameReady != nullptr) host.frameReady(host.user);
}

// Start-up runs on the event loop; a failure ends the program with one line on standard error.
QCoro::Task<> start(MovaniHostContext host, std::vector<std::string> arguments) {
    try {
        co_await startApp(host, std::move(arguments));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Movani Station could not start: %s\n", failure.what());
        QCoreApplication::exit(1);
    }
}

} // namespace
} // namespace movani

extern "C" Q_DECL_EXPORT int movani_app_main(const MovaniHostContext* host) {
    if (host == nullptr || host->plugins == nullptr || host->view == nullptr) {
        std::fputs("Movani Station: the host gave the app no window to start in.\n", stderr);
        return 1;
    }
    std::vector<std::string> arguments(host->argv, host->argv + host->argc);
    // For measuring start-up; nothing happens unless MOVANI_STARTUP_PROBE is set.
    movani::DrawnProbe::installIfAsked("lockScreen", "lock screen drawn");
    movani::start(*host, std::move(arguments));
    return 0;
}
