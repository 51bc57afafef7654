/*
 * Draws bytes from OpenSSL's generator and shapes them into identifiers and codes. A failed draw
 * throws, so no caller receives the zero-filled buffer it started from.
 */
#include "core/ids.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include <openssl/rand.h>

namespace movani {
namespace {

template <std::size_t N> std::array<std::uint8_t, N> randomBytes() {
    std::array<std::uint8_t, N> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(N)) != 1) {
        throw std::runtime_error("The secure random source is not available.");
    }
    return bytes;
}

} // namespace

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // A count of zero returns an empty vector without asking the generator.
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("The secure random source is not available.");
    }
    return bytes;
}

std::string newId() {
    auto bytes = randomBytes<16>();
    // The top four bits become the version, 4, and below the top two bits of byte 8 become the
    // variant, 10. 0xAB turns into 0x4B here, and 0xFF into 0xBF there.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    static constexpr std::string_view hex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes go before these bytes, giving 32 digits and 4 dashes.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0x0f];
    }
    return out;
}

std::string randomCode() {
    static constexpr std::string_view alphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    auto bytes = randomBytes<12>();
    std::string out;
    out.reserve(bytes.size());
    // 256 is a multiple of 32, so the low five bits of a uniform byte are uniform.
    for (auto byte : bytes)
        out += alphabet[byte & 0x1f];
    return out;
}

} // namespace movani
