// Ed25519 signatures by the back office over the canonical bytes of a JSON value.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <QCoroTask>

#include "core/json.h"

namespace movani {

// True only when `signature` (standard Base64, 64 bytes) is a valid Ed25519 signature by
// `publicKey` (standard Base64, 32 bytes) over canonicalBytes(body). Any failure gives false.
[[nodiscard]] bool verifySignedNow(const Json& body, const std::string& publicKey,
                                   const std::string& signature);

// The same, off the event loop: a large pack takes milliseconds to serialise.
[[nodiscard]] QCoro::Task<bool> verifySigned(Json body, std::string publicKey,
                                             std::string signature);

// The key is one of the points of small order, however its sign bit is set.
[[nodiscard]] bool isSmallOrderKey(std::span<const std::uint8_t> publicKey);

// Raw Ed25519 verification (RFC 8032, pure). False for wrong key or signature lengths, and for a
// key of small order, under which signatures can be made without a secret.
[[nodiscard]] bool ed25519Verify(std::span<const std::uint8_t> publicKey,
                                 std::span<const std::uint8_t> message,
                                 std::span<const std::uint8_t> signature);

} // namespace movani
