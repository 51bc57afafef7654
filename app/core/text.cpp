#include "core/text.h"

#include <array>
#include <string_view>

namespace movani {
namespace {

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

std::string_view trimmed(std::string_view text) {
    while (std::size_t n = leadingSpace(text))
        text.remove_prefix(n);
    while (std::size_t n = trailingSpace(text))
        text.remove_suffix(n);
    return text;
}

} // namespace movani
