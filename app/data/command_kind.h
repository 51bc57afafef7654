// The kinds of command the log holds, with their wire names: the one place those words are written.
#pragma once

#include <optional>
#include <string_view>

namespace movani {

enum class CommandKind {
    sale,
    creditSale,
    payment,
    saleVoided,
    expense,
    shiftOpen,
    shiftClose,
    pinLockout,
};

inline constexpr CommandKind kCommandKinds[] = {
    CommandKind::sale,    CommandKind::creditSale, CommandKind::payment,    CommandKind::saleVoided,
    CommandKind::expense, CommandKind::shiftOpen,  CommandKind::shiftClose, CommandKind::pinLockout,
};

// "sale", "credit_sale", "payment", "sale_voided", "expense", "shift_open", "shift_close",
// "pin_lockout".
std::string_view wireName(CommandKind kind);
// The kind a wire name stands for; nothing for a word that names no kind.
std::optional<CommandKind> commandKindFrom(std::string_view wire);

// A sale of either kind: paid now or on account.
inline bool isSale(std::string_view wire) {
    const auto kind = commandKindFrom(wire);
    return kind == CommandKind::sale || kind == CommandKind::creditSale;
}

} // namespace movani
