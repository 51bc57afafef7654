// The app's entry point: open the store, read the saved theme, build the services, start the
// root screen. Nothing else happens at start-up.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QWidget>

#include "data/keys.h"
#include "host_api.h"
#include "state/app_services.h"
#include "state/holders.h"
#include "state/open_store.h"
#include "ui/station_app.h"

namespace movani {
namespace {

// Lives as long as the application object: services first, the registry that borrows them after.
class Runtime : public QObject {
public:
    Runtime(std::vector<std::string> arguments, std::unique_ptr<AppServices> services)
        : QObject(QCoreApplication::instance()), arguments(std::move(arguments)),
          services(std::move(services)), registry(*this->services) {}

    std::vector<std::string> arguments;
    std::unique_ptr<AppServices> services;
    HolderRegistry registry;
};

QCoro::Task<> startApp(MovaniHostContext host, std::vector<std::string> arguments) {
    // 1. The plug-in channels are the host's, handed over before anything uses them.
    const PluginRegistrar& plugins = *host.plugins;
    QPointer<QWidget> view(host.view);
    // 2. The store, or memory with a warning.
    OpenedStore opened = co_await openStore(documentsFolder());
    // 3. The saved theme.
    std::optional<std::string> theme =
        co_await opened.store->getValue(std::string(Keys::themeMode));
    // 4. The protected store, on the host's plug-in.
    DeviceSecretStore secrets = createPlatformSecretStore(plugins);
    // 5. The services bundle.
    auto services =
        std::make_unique<AppServices>(std::move(theme), std::move(secrets), std::move(opened.store),
                                      std::move(opened.warning), plugins);
    auto* runtime = new Runtime(std::move(arguments), std::move(services));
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
    movani::start(*host, std::move(arguments));
    return 0;
}
