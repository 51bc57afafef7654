/*
 * Maps command kinds to their wire words and back; the reverse lookup is given kCommandKinds, so a
 * new kind needs an entry there as well as a case here.
 */
#include "data/command_kind.h"

#include "core/wire_words.h"

namespace movani {

std::string_view wireName(CommandKind kind) {
    switch (kind) {
    case CommandKind::sale:
        return "sale";
    case CommandKind::creditSale:
        return "credit_sale";
    case CommandKind::payment:
        return "payment";
    case CommandKind::saleVoided:
        return "sale_voided";
    case CommandKind::expense:
        return "expense";
    case CommandKind::shiftOpen:
        return "shift_open";
    case CommandKind::shiftClose:
        return "shift_close";
    case CommandKind::pinLockout:
        return "pin_lockout";
    }
    // Reached only by a value outside the enum, which gives an empty name.
    return {};
}

std::optional<CommandKind> commandKindFrom(std::string_view wire) {
    return fromWire(kCommandKinds, wire);
}

} // namespace movani
