/*
 * Counts repeated names and joins them into one line of text, using a list in order of first
 * appearance instead of a map, which would lose that order.
 */
#include "core/counted_names.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace movani {

std::string countedNames(const std::vector<std::string>& names) {
    // The views borrow from `names`, which outlives this list. The search is linear, so it suits
    // short lists.
    std::vector<std::pair<std::string_view, int>> counted;
    for (const std::string& name : names) {
        auto seen = std::find_if(counted.begin(), counted.end(),
                                 [&](const auto& entry) { return entry.first == name; });
        if (seen == counted.end())
            counted.emplace_back(name, 1);
        else
            ++seen->second;
    }
    std::string text;
    for (const auto& [name, count] : counted) {
        if (!text.empty()) text += ", ";
        text += name;
        if (count > 1) text += " ×" + std::to_string(count);
    }
    return text;
}

} // namespace movani
