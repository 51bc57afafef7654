// What a customer still owes on a sale taken on account, and the sentence that refuses a later
// payment above it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/money.h"
#include "data/log_entry.h"

namespace movani {

// Whether any counter recorded in `day` that the sale was voided.
[[nodiscard]] bool voidedIn(const LogEntry& sale, const std::vector<LogEntry>& day);

// The sale's total less the money taken with it (every payment but on account) and the later
// payments any counter recorded against its order in `day`; never below 0, and 0 once voided.
[[nodiscard]] Kobo owedOn(const LogEntry& sale, const std::vector<LogEntry>& day);

// Nothing when `amount` may be taken against `owed`; otherwise the sentence that refuses it.
[[nodiscard]] std::optional<std::string> laterPaymentRefusal(const std::string& number, Kobo owed,
                                                             Kobo amount);

} // namespace movani
