// Standard Base64 (RFC 4648, "+/" alphabet, "=" padding).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace movani {

std::string base64Encode(std::span<const std::uint8_t> bytes);
// Nothing for any text that is not padded standard Base64 (no white space, no other alphabet, no
// stray bits under the padding): each byte string has exactly one accepted spelling.
[[nodiscard]] std::optional<Bytes> base64Decode(std::string_view text);

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace movani
