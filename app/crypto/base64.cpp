/*
 * Turns bytes into padded Base64 and back, three bytes to four characters, through a 24-bit
 * number. The decoder uses a table built at compile time from the encoder's alphabet, so the two
 * cannot disagree.
 */
#include "crypto/base64.h"

#include <array>

namespace movani {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 marks a character outside the alphabet. "=" is one of them, so padding in a wrong place fails
// the lookup.
constexpr std::array<int, 256> decodeTable() {
    std::array<int, 256> table{};
    for (auto& v : table)
        v = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        // Without the unsigned cast, a char above 0x7F could become a negative index.
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr auto kDecode = decodeTable();

} // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes are left. The single byte 0x41 gives n = 0x410000, whose top two groups are
    // both 16, so "QQ==".
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = bytes[i] << 16;
        if (rest == 2) n |= bytes[i + 1] << 8;
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pads = 0;
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            // "=" counts as padding only as the third or fourth character of the last group.
            if (c == '=' && last && j >= 2) {
                ++pads;
                n <<= 6;
                continue;
            }
            int v = kDecode[static_cast<unsigned char>(c)];
            // pads > 0 refuses a character after padding, as in "QQ=A".
            if (v < 0 || pads > 0) return std::nullopt;
            n = (n << 6) | static_cast<std::uint32_t>(v);
        }
        // The bits beyond the last byte must be zero: "QR==" is not a second spelling of "QQ==".
        if ((pads == 2 && (n & 0xFFFF) != 0) || (pads == 1 && (n & 0xFF) != 0)) {
            return std::nullopt;
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pads < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pads < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

} // namespace movani
