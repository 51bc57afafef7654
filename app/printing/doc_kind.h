// The kinds of printed document, with their wire names (the roster pack's layouts name them) and
// their titles: the one place those words are written.
#pragma once

#include <optional>
#include <string_view>

namespace movani {

enum class DocKind {
    receipt,
    invoice,
    kitchenTicket,
    cashup,
    test,
};

inline constexpr DocKind kDocKinds[] = {
    DocKind::receipt, DocKind::invoice, DocKind::kitchenTicket, DocKind::cashup, DocKind::test,
};

// "receipt", "invoice", "kitchen_ticket", "cashup", "test".
[[nodiscard]] std::string_view wireName(DocKind kind);
// The kind a wire name stands for; nothing for a word that names no kind.
[[nodiscard]] std::optional<DocKind> docKindFrom(std::string_view wire);
// The heading of the document-info block: "Receipt", "VAT invoice", "Kitchen", "Cash-up",
// "Test page".
[[nodiscard]] std::string_view title(DocKind kind);

} // namespace movani
