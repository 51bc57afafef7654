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
#include "state/holders.h"
#include "state/pack_manager.h"

namespace movani {

class AppServices {
public:
    AppServices(std::optional<std::string> savedTheme, DeviceSecretStore secrets,
                std::unique_ptr<LocalStore> store, std::optional<std::string> storeWarning,
                const PluginRegistrar& plugins);
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    LocalStore& store() const { return *_store; }
    DeviceSecretStore& secrets() { return _secrets; }
    Vault& vault() { return _vault; }
    PinGate& pins() { return _pins; }
    PackManager& packs() { return _packs; }
    ApiClient& client() { return _client; }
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
    const std::optional<std::string>& savedTheme() const { return _savedTheme; }
    // The host's plug-ins, reached only through named channels.
    const PluginRegistrar& plugins() const { return _plugins; }

private:
    std::unique_ptr<LocalStore> _store;
    DeviceSecretStore _secrets;
    Vault _vault;
    PinGate _pins;
    Holder<std::optional<std::string>> _storeWarning;
    std::optional<std::string> _savedTheme;
    const PluginRegistrar& _plugins;
    // A development address on this machine until an identity or set-up gives the real one.
    ApiClient _client{"http://127.0.0.1:8000"};
    // Last: it borrows the store and the vault.
    PackManager _packs;
};

} // namespace movani
