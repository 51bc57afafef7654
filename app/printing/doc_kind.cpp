/*
 * Maps document kinds to their stored words and printed titles, and stored words back to kinds. A
 * new kind needs a case in both switches and a place in kDocKinds, which the reverse lookup is
 * given.
 */
#include "printing/doc_kind.h"

#include "core/wire_words.h"

namespace movani {

std::string_view wireName(DocKind kind) {
    switch (kind) {
    case DocKind::receipt:
        return "receipt";
    case DocKind::invoice:
        return "invoice";
    case DocKind::kitchenTicket:
        return "kitchen_ticket";
    case DocKind::cashup:
        return "cashup";
    case DocKind::test:
        return "test";
    }
    // Reached only by a value outside the enumerators, which gets an empty word.
    return {};
}

std::optional<DocKind> docKindFrom(std::string_view wire) {
    return fromWire(kDocKinds, wire);
}

std::string_view title(DocKind kind) {
    switch (kind) {
    case DocKind::receipt:
        return "Receipt";
    case DocKind::invoice:
        return "VAT invoice";
    case DocKind::kitchenTicket:
        return "Kitchen";
    case DocKind::cashup:
        return "Cash-up";
    case DocKind::test:
        return "Test page";
    }
    return {};
}

} // namespace movani
