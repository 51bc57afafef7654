#include "domain/shift_report.h"

#include "data/command_kind.h"

namespace movani {

ShiftReport shiftReport(std::string_view shiftId, Kobo openingFloatKobo,
                        const std::vector<LogEntry>& entries) {
    std::vector<LogEntry> ofShift;
    for (const LogEntry& entry : entries) {
        const std::string* id = textIf(entry.payload, "shift_id");
        // A void counts only beside its sale, so every void may come along.
        if ((id && *id == shiftId) || commandKindFrom(entry.kind) == CommandKind::saleVoided)
            ofShift.push_back(entry);
    }
    return {.figures = dayFigures(ofShift, [](const std::string&) { return std::string(); }),
            .expected = expectedForShift(shiftId, openingFloatKobo, entries)};
}

} // namespace movani
