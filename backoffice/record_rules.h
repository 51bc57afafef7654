// The back office's own checks of a record it is sent, beyond the command form: the id, and the
// payload of each kind it knows. A record that fails is answered "invalid" with the sentence.
#pragma once

#include <cstdint>

#include "data/log_entry.h"

namespace movani::backoffice {

// No amount of a shop's record comes near a trillion naira.
inline constexpr std::int64_t kMaxAmountKobo = 100'000'000'000'000;

// Throws FormatError with one sentence when the record cannot be taken. Kinds the back office
// does not know yet are not looked into (they are held for a person).
void checkRecord(const LogEntry& entry);

} // namespace movani::backoffice
