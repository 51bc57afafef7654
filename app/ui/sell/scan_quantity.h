// How many before the scan: "6*" typed ahead of a code (or a search) means six of what follows.
// The prefix is read off the search text; the rest is what is looked up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace movani {

// More than this in one go is a slip of the finger (or a scan typed into the count), not a sale.
inline constexpr std::int64_t kMaxScanQuantity = 9999;

struct ScanQuantity {
    // The count typed before "*"; nothing when the text has no prefix.
    std::optional<std::int64_t> quantity = {};
    // Where the code or search starts in the text (0 without a prefix), in bytes.
    std::size_t restFrom = 0;
    // The code or search after the prefix.
    std::string rest = {};
    // The sentence for a count that is 0 or too large; `quantity` is then nothing.
    std::optional<std::string> error = {};
    bool operator==(const ScanQuantity&) const = default;
};

// "6*6151100000035" gives 6 and the code; "6*" gives 6 and an empty rest; "0*x" and "99999*x"
// give the sentence; text that does not start with digits and "*" is all rest.
ScanQuantity splitScanQuantity(std::string_view text);

} // namespace movani
