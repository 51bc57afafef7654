/*
 * Splits a leading count such as "6*" from search text in a single forward pass over spaces,
 * digits and the "*".
 */
#include "ui/sell/scan_quantity.h"

namespace movani {

ScanQuantity splitScanQuantity(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::size_t digitsFrom = i;
    std::int64_t count = 0;
    bool tooLarge = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Past the limit the digits still belong to the prefix but are not added up.
        if (!tooLarge) count = count * 10 + (text[i] - '0');
        // For 99999 the fifth digit sets the flag and later digits are skipped, so `count` never
        // exceeds 99999 and cannot overflow.
        tooLarge = tooLarge || count > kMaxScanQuantity;
    }
    // "6 *x" also ends here and comes back whole, leading spaces included.
    if (i == digitsFrom || i == text.size() || text[i] != '*') return {.rest = std::string(text)};
    ++i;
    ScanQuantity out{.restFrom = i, .rest = std::string(text.substr(i))};
    if (tooLarge || count < 1) {
        out.error = "Type a count from 1 to " + std::to_string(kMaxScanQuantity) +
                    " before the *, for example 6*.";
        return out;
    }
    out.quantity = count;
    return out;
}

} // namespace movani
