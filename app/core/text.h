// Text helpers shared by every layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace movani {

// `text` without leading and trailing white space. Typed text reaches us from
// QString::toStdString, so white space is what QString::trimmed takes: ASCII tab to carriage
// return and space, U+0085, and the Unicode space, line and paragraph separators, in UTF-8.
std::string_view trimmed(std::string_view text);

// Length of the well-formed UTF-8 sequence at `p` (lead byte 0x80 or above; `left` bytes
// readable), or 0 if it is not one: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8SequenceLength(const unsigned char* p, std::size_t left);

// Whether `text` is well-formed UTF-8 throughout.
bool isUtf8(std::string_view text);

// "1 sale", "0 sales", "12 sales": the number and the word that goes with it.
std::string counted(std::int64_t n, std::string_view one, std::string_view many);

} // namespace movani
