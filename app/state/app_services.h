// The one bundle of long-lived services, made once at start-up and only borrowed by the rest.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api/station_api.h"
#include "auth/pin_gate.h"
#include "core/plugin_channels.h"
#include "crypto/secret_store.h"
#include "crypto/vault.h"
#include "data/local_store.h"
#include "printing/print_service.h"
#include "state/holders.h"
#include "state/pack_manager.h"
#include "state/peer_service.h"
#include "update/updater.h"

namespace movani {

// The services made outside this layer, handed over to the bundle, which owns them.
struct ServiceParts {
    // Counter-to-counter sync; none leaves it out (the station controller then skips peer work).
    std::unique_ptr<PeerService> peers;
    // Printing; none leaves it out (test pages the back office asks for are then skipped).
    std::unique_ptr<PrintService> printer;
    // Self-update; none gives the one over the host's auto-update plug-in.
    std::unique_ptr<Updater> updater;
    // False records entries unsigned, as counters did before they signed them: a branch where
    // some counters still run such a program must keep working, and tests show it does.
    bool signEntries = true;
};

class AppServices {
public:
    AppServices(std::optional<std::string> savedTheme, DeviceSecretStore secrets,
                std::unique_ptr<LocalStore> store, std::optional<std::string> storeWarning,
                const PluginRegistrar& plugins, ServiceParts parts = {});
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    LocalStore& store() const { return *_store; }
    DeviceSecretStore& secrets() { return _secrets; }
    Vault& vault() { return _vault; }
    PinGate& pins() { return _pins; }
    PackManager& packs() { return _packs; }
    ApiClient& client() { return _client; }
    // Borrowed by the controllers; peers and printer may be none (see ServiceParts).
    PeerService* peers() const { return _peers.get(); }
    PrintService* printer() const { return _printer.get(); }
    bool signEntries() const { return _signEntries; }
    Updater& updater() const { return *_updater; }
    // A new stateless view on the shared client for every use.
    StationApi api() { return StationApi(_client); }
    // The warning shown above every screen: set at start when the store fell back to memory, or
    // later when the database is found damaged.
    const std::optional<std::string>& storeWarning() const { return _storeWarning.read(); }
    // Runs `onChange` with each new warning until `context` is destroyed.
    void watchStoreWarning(QObject* context,
                           std::function<void(const std::optional<std::string>&)> onChange) {
        _storeWarning.watch(context, std::move(onChange));
    }
    // Adds to the warning that this counter's log had lost its own sales up to `head`, which
    // other counters hold; a later, higher head replaces the number.
    void warnLostNumbers(std::int64_t head);
    const std::optional<std::string>& savedTheme() const { return _savedTheme; }
    // The host's plug-ins, reached only through named channels.
    const PluginRegistrar& plugins() const { return _plugins; }

private:
    std::unique_ptr<LocalStore> _store;
    // Context of the store's damage signal.
    QObject _watching;
    DeviceSecretStore _secrets;
    Vault _vault;
    PinGate _pins;
    Holder<std::optional<std::string>> _storeWarning;
    // The warning as it stood before lost numbers were first added to it.
    std::optional<std::string> _warningBeforeLoss;
    std::optional<std::string> _savedTheme;
    const PluginRegistrar& _plugins;
    std::unique_ptr<PeerService> _peers;
    std::unique_ptr<PrintService> _printer;
    bool _signEntries = true;
    std::unique_ptr<Updater> _updater;
    // A development address on this machine until an identity or set-up gives the real one.
    ApiClient _client{"http://127.0.0.1:8000"};
    // Last: it borrows the store and the vault.
    PackManager _packs;
};

} // namespace movani
