/*
 * Trims white space, checks UTF-8 and words counts, working on bytes throughout. trimmed strips
 * one whole encoded space at a time from each end, using the two helpers until they report 0.
 * isUtf8 steps over ASCII itself and hands every other lead byte to utf8SequenceLength.
 */
#include "core/text.h"

#include <array>
#include <string_view>

namespace movani {
namespace {

// No entry is the beginning or the end of another, so the order of the list does not matter.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    " ",
    "\t",
    "\n",
    "\v",
    "\f",
    "\r",
    "\xC2\x85",     // U+0085 next line
    "\xC2\xA0",     // U+00A0 no-break space
    "\xE1\x9A\x80", // U+1680 ogham space mark
    "\xE2\x80\x80", // U+2000 .. U+200A: the typographic spaces
    "\xE2\x80\x81",
    "\xE2\x80\x82",
    "\xE2\x80\x83",
    "\xE2\x80\x84",
    "\xE2\x80\x85",
    "\xE2\x80\x86",
    "\xE2\x80\x87",
    "\xE2\x80\x88",
    "\xE2\x80\x89",
    "\xE2\x80\x8A",
    "\xE2\x80\xA8", // U+2028 line separator
    "\xE2\x80\xA9", // U+2029 paragraph separator
    "\xE2\x80\xAF", // U+202F narrow no-break space
    "\xE2\x81\x9F", // U+205F medium mathematical space
    "\xE3\x80\x80", // U+3000 ideographic space
};

std::size_t leadingSpace(std::string_view text) {
    for (std::string_view space : kWhiteSpace) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

std::size_t trailingSpace(std::string_view text) {
    for (std::string_view space : kWhiteSpace) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

} // namespace

// The result points into the caller's buffer and is valid only as long as that is. Text of nothing
// but spaces comes back empty.
std::string_view trimmed(std::string_view text) {
    while (std::size_t n = leadingSpace(text))
        text.remove_prefix(n);
    while (std::size_t n = trailingSpace(text))
        text.remove_suffix(n);
    return text;
}

std::size_t utf8SequenceLength(const unsigned char* p, std::size_t left) {
    const unsigned char lead = p[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF; // allowed range of the second byte
    // 0x80 to 0xC1 cannot lead: they are continuation bytes or would start an overlong form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte needs a narrower range. E0 80 80 would be an overlong zero: low is
        // A0, so 80 is refused.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first so that p[1] is not read past the end.
    if (left < length || p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
    }
    return length;
}

bool isUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(p + i, text.size() - i);
        // Must stop here: a length of 0 would leave i where it is for ever.
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

} // namespace movani
