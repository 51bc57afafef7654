/*
 * Builds the services in the order the class declares them, so the store is there before whatever
 * borrows it, and keeps the one warning about that store. Damage the store reports and numbers
 * lost from this counter's log both end up in that warning.
 */
#include "state/app_services.h"

#include "state/open_store.h"
#include "update/windows_updater.h"

namespace movani {

AppServices::AppServices(std::optional<std::string> savedTheme, DeviceSecretStore secrets,
                         std::unique_ptr<LocalStore> store, std::optional<std::string> storeWarning,
                         const PluginRegistrar& plugins, ServiceParts parts)
    : _store(std::move(store)), _secrets(std::move(secrets)), _vault(_secrets), _pins(*_store),
      _storeWarning(std::move(storeWarning)), _savedTheme(std::move(savedTheme)), _plugins(plugins),
      _peers(std::move(parts.peers)), _printer(std::move(parts.printer)),
      _signEntries(parts.signEntries),
      _updater(parts.updater ? std::move(parts.updater) : createUpdater(plugins)),
      _packs(*_store, _vault) {
    QObject::connect(&_store->events(), &StoreEvents::damaged, &_watching,
                     [this](const std::string& detail) {
                         // The first warning stays: it already tells staff the store is not to be
                         // relied on.
                         if (!_storeWarning.read())
                             _storeWarning.set(storeDamagedWarningFor(detail));
                     });
}

void AppServices::warnLostNumbers(std::int64_t head) {
    // Taken once, at the first loss. Later calls start again from this text, so heads 40 and then
    // 55 leave a single note, for 55, behind the earlier warning.
    if (!_warningBeforeLoss) _warningBeforeLoss = _storeWarning.read().value_or("");
    std::string note = lostNumbersWarningFor(head);
    _storeWarning.set(_warningBeforeLoss->empty() ? note : *_warningBeforeLoss + " " + note);
}

} // namespace movani
