// Words of a sync answer's per-entry result beyond "id" and "status", read by the counter and
// written by the back office.
#pragma once

#include <string_view>

namespace movani::SyncResultWords {

// Why an entry was refused, as a word a program reads (the "detail" sentence is for people).
inline constexpr std::string_view code = "code";
// The entry's (counter, number) is already held under another id.
inline constexpr std::string_view seqTaken = "seq_taken";
// With seqTaken: the highest number the back office holds of that counter.
inline constexpr std::string_view head = "head";

} // namespace movani::SyncResultWords
