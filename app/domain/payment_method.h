// The ways a sale is paid, with their wire names (stored in payments, printed through labels):
// the one place those words are written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace movani {

enum class PaymentMethod {
    cash,
    transfer,
    card,
    // On account: credit to a known customer.
    credit,
};

inline constexpr PaymentMethod kPaymentMethods[] = {
    PaymentMethod::cash,
    PaymentMethod::transfer,
    PaymentMethod::card,
    PaymentMethod::credit,
};

// "cash", "transfer", "card", "credit".
[[nodiscard]] std::string_view wireName(PaymentMethod method);
// The method a wire name stands for; nothing for a word that names no method.
[[nodiscard]] std::optional<PaymentMethod> paymentMethodFrom(std::string_view wire);
// Whether a stored word is exactly the wire name of `method`.
[[nodiscard]] inline bool isMethod(std::string_view wire, PaymentMethod method) {
    return paymentMethodFrom(wire) == method;
}

// What screens and documents show: "Cash", "Bank transfer", "Card", "On account".
[[nodiscard]] std::string_view label(PaymentMethod method);
// The label of a stored method word; a word that names no method is shown as itself.
[[nodiscard]] std::string paymentLabel(std::string_view wire);

} // namespace movani
