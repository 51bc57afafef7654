// The price book of a roster pack: reading either builds the whole book or raises a FormatError,
// and reading the canonical form of what was accepted (the signed bytes) builds an equal book.
#include "data/price_book.h"
#include "core/canonical_json.h"
#include "core/text.h"
#include "fuzz_support.h"

using namespace movani;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> read = fuzz::jsonOf(data, size);
    if (!read) return 0;
    const Json& stored = *read;
    std::shared_ptr<const PriceBook> book;
    try {
        book = PriceBook::from(stored);
    } catch (const FormatError&) {
        return 0;
    }
    fuzz::require(book != nullptr, "an accepted price book is missing");

    std::string canonical;
    try {
        canonical = canonicalString(stored);
    } catch (const std::invalid_argument&) {
        return 0; // nothing that cannot be signed ever arrives in a verified pack
    }
    std::shared_ptr<const PriceBook> again;
    try {
        again = PriceBook::from(parseJson(canonical));
    } catch (const FormatError& error) {
        fuzz::require(false, std::string("the canonical form does not read: ") + error.what());
    }
    fuzz::require(fuzz::samePriceBook(*book, *again), "the canonical form reads differently");

    // Every record the book hands out is found again by its id and its codes.
    for (const Product& product : book->products()) {
        const auto found = book->productById(product.id);
        fuzz::require(found != nullptr, "a product is not found by its id");
        for (const std::string& groupId : product.groupIds)
            book->groupById(groupId);
        if (!product.barcode.empty() && trimmed(product.barcode) == product.barcode) {
            fuzz::require(book->byCode(product.barcode).has_value(),
                          "a product's barcode finds nothing");
        }
        book->basePrice(product, nullptr, std::nullopt);
        for (const Variant& variant : product.variants)
            book->basePrice(product, &variant, std::string_view("trade"));
        book->sellable(product, CivilTime{});
    }
    return 0;
}
