// The counter's own P-256 key pair: the public half goes to the back office for a certificate,
// the private half stays in the protected store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QCoroTask>

#include "crypto/base64.h"
#include "crypto/secret_store.h"

namespace movani {

struct DeviceKey {
    std::string publicPem;
    bool privateInProtectedStore = true;
    std::string note = "The device key is kept in this computer's protected store.";
};

// Makes a new key pair, writes the private PEM under "device_private_pem" (replacing any earlier
// key) and returns the public PEM. Fails with a UserError: the protected store's own, or
// kDeviceKeyFailed when no key could be made.
QCoro::Task<DeviceKey> createDeviceKey(DeviceSecretStore& store);
[[nodiscard]] QCoro::Task<std::optional<std::string>> devicePrivatePem(DeviceSecretStore& store);

inline constexpr const char* kDeviceKeyFailed =
    "This computer could not make a key for the counter, so it was not set up. Try again; if it "
    "happens again, tell the business owner.";

// The DER and PEM builders below raise std::invalid_argument for inputs of the wrong size: a
// fault in the caller, never something staff can act on.
// SubjectPublicKeyInfo (91 bytes) for a 65-byte uncompressed point.
Bytes p256PublicDer(const Bytes& point);
// PKCS#8 PrivateKeyInfo holding an ECPrivateKey (138 bytes).
Bytes p256PrivatePkcs8(const Bytes& scalar, const Bytes& point);
// RFC 7468 text: Base64 in lines of 64, every line ending with a line feed.
std::string pem(std::string_view label, const Bytes& der);
// The scalar as exactly 32 big-endian bytes (leading zeros kept); `d` is big-endian, any length
// up to 32 significant bytes.
Bytes bigIntBytes(const Bytes& d);

} // namespace movani
