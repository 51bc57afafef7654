// Every key of the store's key/value table, in one place. Secrets never go here.
#pragma once

#include <string>
#include <string_view>

namespace movani::Keys {

inline constexpr std::string_view themeMode = "theme_mode";
inline constexpr std::string_view identity = "identity";
inline constexpr std::string_view openShift = "open_shift";
inline constexpr std::string_view retiredByServer = "retired_by_server";
inline constexpr std::string_view pinLockouts = "pin_lockouts";
inline constexpr std::string_view packSealed = "pack_sealed";
inline constexpr std::string_view lease = "lease";
inline constexpr std::string_view offlineSince = "offline_since";
inline constexpr std::string_view lastSyncAt = "last_sync_at";
// "on" when the cash-up is counted blind on this counter; a manager's choice.
inline constexpr std::string_view blindCashUp = "blind_cash_up";

// The last order number given out on a business day ("seq_order_240305").
inline std::string orderSeq(std::string_view yymmdd) {
    return "seq_order_" + std::string(yymmdd);
}

} // namespace movani::Keys
