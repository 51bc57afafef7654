// Lists of records read one by one, so that a malformed record is named in the error sentence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace movani {

// "Product 3 ("p-tea") of the price book": records counted from 1, with the id when the record is
// positional and holds a text at position 0. `where` is appended as given (" of the price book").
std::string describeRecord(std::string_view kind, std::size_t index, const Json& record,
                           std::string_view where = {});

// Calls `read(record)` for each element of the array `list`, in order; a FormatError it raises
// comes back with the record described in front.
template <class Read>
void readEach(const Json& list, std::string_view kind, std::string_view where, Read&& read) {
    std::size_t index = 0;
    for (const Json& record : list) {
        try {
            read(record);
        } catch (const FormatError& error) {
            throw inContext(describeRecord(kind, index, record, where), error);
        }
        ++index;
    }
}

// Each element of the array `list` made into a T by `read(record)`, in order; errors as for
// readEach.
template <class T, class Read>
std::vector<T> readAll(const Json& list, std::string_view kind, std::string_view where,
                       Read&& read) {
    std::vector<T> records;
    records.reserve(list.size());
    readEach(list, kind, where, [&](const Json& record) { records.push_back(read(record)); });
    return records;
}

} // namespace movani
