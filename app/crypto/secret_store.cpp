/*
 * Turns each store operation into one message on the secure-storage channel and awaits the answer
 * through asUserError, which gives failures the kSecretStoreFailed message. Nothing is cached
 * here.
 */
#include "crypto/secret_store.h"

#include "core/as_user_error.h"

namespace movani {

QCoro::Task<std::optional<std::string>> DeviceSecretStore::read(std::string key) {
    Json arguments{{"key", key}};
    QCoro::Task<Json> pending =
        _channel.invokeMethod(SecureStorageMethods::read, std::move(arguments));
    Json answer = co_await asUserError(std::move(pending), kSecretStoreFailed);
    const Json* value = member(answer, "value");
    // Absent and unreadable must stay apart: Vault makes and writes a new storage key when it gets
    // nothing, but not when this throws.
    if (value == nullptr || value->is_null()) co_return std::nullopt;
    if (!value->is_string()) {
        throw UserError(kSecretStoreFailed, "The protected store gave an unreadable answer.");
    }
    co_return value->get<std::string>();
}

QCoro::Task<> DeviceSecretStore::write(std::string key, std::string value) {
    Json arguments{{"key", key}, {"value", value}};
    QCoro::Task<Json> pending =
        _channel.invokeMethod(SecureStorageMethods::write, std::move(arguments));
    co_await asUserError(std::move(pending), kSecretStoreFailed);
}

// A Vault on this store keeps its cached key until forgetKey is called; without that it would go
// on sealing under a key no longer stored.
QCoro::Task<> DeviceSecretStore::deleteAll() {
    QCoro::Task<Json> pending = _channel.invokeMethod(SecureStorageMethods::deleteAll);
    co_await asUserError(std::move(pending), kSecretStoreFailed);
}

DeviceSecretStore createPlatformSecretStore(const PluginRegistrar& plugins) {
    return DeviceSecretStore(MessageChannel(plugins, Channels::secureStorage));
}

} // namespace movani
