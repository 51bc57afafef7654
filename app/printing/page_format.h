// The page formats by paper text, in points (1 mm = 72 / 25.4 points): what the PDF is drawn on
// and what the print dialog and direct printing are given.
#pragma once

#include <optional>
#include <string_view>

#include "core/json.h"

namespace movani {

struct PageFormat {
    double widthPt = 0;
    // None for a roll: the page is as long as its content.
    std::optional<double> heightPt;
    // The same on all four sides.
    double marginPt = 0;

    bool roll() const { return !heightPt; }
    bool operator==(const PageFormat&) const = default;
};

[[nodiscard]] double mmToPt(double mm);

// "a5", "58mm", "80mm"; anything else (with "a4") is A4.
[[nodiscard]] PageFormat pageFormat(std::string_view paper);

// The form the print plug-in reads: {"width_pt", "height_pt" (null on a roll), "margin_pt"}.
[[nodiscard]] Json toJson(const PageFormat& format);

} // namespace movani
