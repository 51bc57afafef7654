/*
 * Maps payment methods to their stored words and shown labels, and stored words back to methods.
 * paymentLabel joins the two directions, parsing the word first and then taking its label.
 */
#include "domain/payment_method.h"

#include "core/wire_words.h"

namespace movani {

std::string_view wireName(PaymentMethod method) {
    switch (method) {
    case PaymentMethod::cash:
        return "cash";
    case PaymentMethod::transfer:
        return "transfer";
    case PaymentMethod::card:
        return "card";
    case PaymentMethod::credit:
        return "credit";
    }
    return {};
}

std::optional<PaymentMethod> paymentMethodFrom(std::string_view wire) {
    return fromWire(kPaymentMethods, wire);
}

std::string_view label(PaymentMethod method) {
    switch (method) {
    case PaymentMethod::cash:
        return "Cash";
    case PaymentMethod::transfer:
        return "Bank transfer";
    case PaymentMethod::card:
        return "Card";
    case PaymentMethod::credit:
        return "On account";
    }
    return {};
}

std::string paymentLabel(std::string_view wire) {
    const auto method = paymentMethodFrom(wire);
    // An unknown word is returned unchanged. The copy into a string means the result does not
    // depend on how long the argument lives.
    return std::string(method ? label(*method) : wire);
}

} // namespace movani
