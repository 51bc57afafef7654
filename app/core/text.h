// Text helpers shared by every layer.
#pragma once

#include <string_view>

namespace movani {

// `text` without leading and trailing white space. Typed text reaches us from
// QString::toStdString, so white space is what QString::trimmed takes: ASCII tab to carriage
// return and space, U+0085, and the Unicode space, line and paragraph separators, in UTF-8.
std::string_view trimmed(std::string_view text);

} // namespace movani
