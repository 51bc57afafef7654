// Amounts people type: an amount parseNaira accepts, written back by formatKobo (with and without
// the naira sign and the thousands commas), reads as the same number of kobo.
#include "core/money.h"
#include "fuzz_support.h"

using namespace movani;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Kobo> amount = parseNaira(fuzz::textOf(data, size));
    if (!amount) return 0;
    fuzz::require(*amount >= 0, "a typed amount came out negative");
    for (const bool symbol : {true, false}) {
        const std::string written = formatKobo(*amount, true, symbol);
        const std::optional<Kobo> back = parseNaira(written);
        fuzz::require(back.has_value(), "the written amount is refused: " + written);
        fuzz::require(*back == *amount, "the written amount reads differently: " + written);
    }
    return 0;
}
