// Seals larger data (the roster pack) with AES-256-GCM under a random key kept in the protected
// store. Sealed text: Base64 of nonce (12 bytes) + ciphertext + tag (16 bytes).
#pragma once

#include <optional>
#include <string>

#include <QCoroTask>

#include "core/serial_queue.h"
#include "crypto/base64.h"
#include "crypto/secret_store.h"

namespace movani {

class Vault {
public:
    // `secrets` must outlive the vault.
    explicit Vault(DeviceSecretStore& secrets) : _secrets(&secrets) {}

    // Fails with a UserError: the protected store's own (kSecretStoreFailed), or kSealFailed for
    // a damaged key or a cipher failure, with the cause as its detail.
    [[nodiscard]] QCoro::Task<std::string> seal(std::string text);
    // Never throws: anything that does not open cleanly gives nothing.
    [[nodiscard]] QCoro::Task<std::optional<std::string>> open(std::string sealed);

    // Forgets the cached key (after the protected store was emptied).
    void forgetKey() { _key.reset(); }

private:
    QCoro::Task<Bytes> _storageKey();

    DeviceSecretStore* _secrets;
    std::optional<Bytes> _key;
    // Making the key is one step: two first uses must not each make (and store) their own.
    SerialQueue _keyQueue;
};

inline constexpr const char* kSealFailed =
    "This computer's protected store could not be used, so the data was not saved. Restart the "
    "program; if it happens again, tell the business owner.";

// The AES-256-GCM steps, exposed for tests: key 32 bytes, nonce 12 bytes.
Bytes sealBytes(const Bytes& key, const Bytes& nonce, std::string_view plaintext);
[[nodiscard]] std::optional<std::string> openBytes(const Bytes& key, const Bytes& sealed);

} // namespace movani
