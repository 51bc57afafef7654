// Dates and times from outside (a peer's entry, the back office's lease): a text parseIso accepts
// is an instant that the writer puts back into a text parseIso reads as the same instant.
#include "core/clock.h"
#include "fuzz_support.h"

using namespace movani;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    const std::optional<Instant> instant = parseIso(text);
    if (!instant) return 0;
    const std::string written = isoUtc(*instant);
    const std::optional<Instant> back = parseIso(written);
    fuzz::require(back.has_value(), "the written form of an accepted time is refused: " + written);
    fuzz::require(*back == *instant, "the written form reads as another instant: " + written);
    fuzz::require(isoUtc(*back) == written, "writing the instant twice differs: " + written);
    return 0;
}
