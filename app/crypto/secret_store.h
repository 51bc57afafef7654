// The user's protected store for small secrets, reached through the host's secure-storage plug-in.
#pragma once

#include <optional>
#include <string>

#include <QCoroTask>

#include "core/plugin_channels.h"

namespace movani {

namespace SecretKeys {
inline constexpr const char* deviceToken = "device_token";
inline constexpr const char* deviceTokenExpires = "device_token_expires";
inline constexpr const char* devicePrivatePem = "device_private_pem";
inline constexpr const char* storageKey = "storage_key";
// This counter's highest sequence number and the day's order counter, also kept here so that a
// database file put back from an older copy cannot give them out again (state/number_mark.h).
inline constexpr const char* ownNumbers = "own_numbers";
} // namespace SecretKeys

// On the channel Channels::secureStorage, with its SecureStorageMethods (core/plugin_channels.h).
// A failure of the plug-in (or no plug-in) is a UserError (kSecretStoreFailed) with the plug-in's
// own text as its detail.
class DeviceSecretStore {
public:
    explicit DeviceSecretStore(MessageChannel channel) : _channel(std::move(channel)) {}
    virtual ~DeviceSecretStore() = default;

    [[nodiscard]] virtual QCoro::Task<std::optional<std::string>> read(std::string key);
    virtual QCoro::Task<> write(std::string key, std::string value);
    virtual QCoro::Task<> deleteAll();

private:
    MessageChannel _channel;
};

inline constexpr const char* kSecretStoreFailed =
    "This computer's protected store could not be used. Restart the program; if it happens "
    "again, tell the business owner.";

// The store on the host's plug-in, with that plug-in's default options.
DeviceSecretStore createPlatformSecretStore(const PluginRegistrar& plugins);

} // namespace movani
