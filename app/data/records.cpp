/*
 * Words the description that readEach puts before an error: index 2 of kind "Product" gives
 * "Product 3", then any text id.
 */
#include "data/records.h"

namespace movani {

std::string describeRecord(std::string_view kind, std::size_t index, const Json& record,
                           std::string_view where) {
    std::string text = std::string(kind) + " " + std::to_string(index + 1);
    const Json* id = element(record, 0);
    if (id != nullptr && id->is_string()) text += " (\"" + id->get<std::string>() + "\")";
    return text + std::string(where);
}

} // namespace movani
