/*
 * Makes a P-256 key pair, wraps both halves in DER and PEM, and puts the private one in the store.
 * createDeviceKey drives the rest: generate gives the raw scalar and point, the two DER builders
 * put fixed headers around them, and pem writes the text. The headers contain lengths, so the
 * builders accept only a 32-byte scalar and a 65-byte point.
 */
#include "crypto/device_key.h"

#include <memory>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "core/errors.h"

namespace movani {
namespace {

// These 21 bytes go into both encodings and are counted in the lengths there.
const Bytes kAlgorithm{0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01,
                       0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};

void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
void append(Bytes& out, const Bytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Looks at the size and the leading 4 only, not at whether the point lies on the curve.
void checkPoint(const Bytes& point) {
    if (point.size() != 65 || point[0] != 4) {
        throw std::invalid_argument("Expected an uncompressed P-256 point");
    }
}

struct KeyPair {
    Bytes scalar;
    Bytes point;
};

// The operating system's secure source feeds OpenSSL's generator directly.
KeyPair generate() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    if (!key) throw std::runtime_error("The device key could not be made.");
    BIGNUM* d = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) {
        throw std::runtime_error("The device key could not be read.");
    }
    KeyPair pair{Bytes(32), Bytes(65)};
    // Pads with leading zeros, so a scalar with a small value still fills 32 bytes; anything but
    // 32 means failure.
    int written = BN_bn2binpad(d, pair.scalar.data(), 32);
    // Freed before the checks below, so that a throw does not leak it; the clearing variant also
    // wipes the private value.
    BN_clear_free(d);
    std::size_t length = 0;
    if (written != 32 ||
        EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, pair.point.data(),
                                        pair.point.size(), &length) != 1 ||
        length != 65) {
        throw std::runtime_error("The device key could not be read.");
    }
    checkPoint(pair.point);
    return pair;
}

} // namespace

Bytes p256PublicDer(const Bytes& point) {
    checkPoint(point);
    // 0x59 is 89, the bytes that follow: 21 + 3 + 65.
    Bytes out{0x30, 0x59};
    append(out, kAlgorithm);
    append(out, {0x03, 0x42, 0x00});
    append(out, point);
    return out;
}

Bytes p256PrivatePkcs8(const Bytes& scalar, const Bytes& point) {
    if (scalar.size() != 32) throw std::invalid_argument("Expected a 32-byte private scalar");
    checkPoint(point);
    // 0x87 is 135, the bytes after the first three: 3 + 21 + 9 + 32 + 5 + 65.
    Bytes out{0x30, 0x81, 0x87, 0x02, 0x01, 0x00};
    append(out, kAlgorithm);
    append(out, {0x04, 0x6D, 0x30, 0x6B, 0x02, 0x01, 0x01, 0x04, 0x20});
    append(out, scalar);
    append(out, {0xA1, 0x44, 0x03, 0x42, 0x00});
    append(out, point);
    return out;
}

std::string pem(std::string_view label, const Bytes& der) {
    std::string base64 = base64Encode(der);
    std::string out = "-----BEGIN " + std::string(label) + "-----\n";
    // substr shortens the last line by itself: 91 bytes make 124 characters, in lines of 64 and
    // 60.
    for (std::size_t i = 0; i < base64.size(); i += 64)
        out += base64.substr(i, 64) + "\n";
    out += "-----END " + std::string(label) + "-----\n";
    return out;
}

Bytes bigIntBytes(const Bytes& d) {
    std::size_t first = 0;
    while (first < d.size() && d[first] == 0)
        ++first;
    if (d.size() - first > 32) throw std::invalid_argument("Expected a 32-byte private scalar");
    // A 31-byte input gets one zero in front, and 33 bytes with a leading zero lose it. Empty
    // input gives 32 zeros.
    Bytes out(32 - (d.size() - first), 0);
    out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(first), d.end());
    return out;
}

QCoro::Task<DeviceKey> createDeviceKey(DeviceSecretStore& store) {
    KeyPair pair;
    try {
        pair = generate();
    } catch (const std::exception& error) {
        throw UserError(kDeviceKeyFailed, error.what());
    }
    std::string privatePem =
        pem("PRIVATE KEY", p256PrivatePkcs8(bigIntBytes(pair.scalar), pair.point));
    // Awaited before the public half is returned: if the write throws, no public key goes out
    // without its private half stored. The store must outlive this task, which holds only a
    // reference.
    co_await store.write(SecretKeys::devicePrivatePem, std::move(privatePem));
    co_return DeviceKey{pem("PUBLIC KEY", p256PublicDer(pair.point))};
}

QCoro::Task<std::optional<std::string>> devicePrivatePem(DeviceSecretStore& store) {
    co_return co_await store.read(SecretKeys::devicePrivatePem);
}

} // namespace movani
