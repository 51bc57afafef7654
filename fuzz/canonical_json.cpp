// The canonical writer that signatures are made over: its text parses back to an equal value
// (member order aside: the writer sorts members), and writing that value again gives the same
// bytes, so counter and back office always agree on what was signed.
#include "core/canonical_json.h"
#include "fuzz_support.h"

using namespace movani;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> read = fuzz::jsonOf(data, size);
    if (!read) return 0;
    const Json& value = *read;
    std::string canonical;
    try {
        canonical = canonicalString(value);
    } catch (const std::invalid_argument&) {
        return 0; // what cannot be signed is refused with its reason
    }
    fuzz::require(canonicalBytes(value) ==
                      std::vector<std::uint8_t>(canonical.begin(), canonical.end()),
                  "the canonical bytes are not the canonical text");
    Json back;
    try {
        back = parseJson(canonical);
    } catch (const FormatError& error) {
        fuzz::require(false, std::string("the canonical text does not parse: ") + error.what());
    }
    // Compared without member order, which the canonical form deliberately changes.
    fuzz::require(nlohmann::json(back) == nlohmann::json(value),
                  "the canonical text parses to another value");
    fuzz::require(canonicalString(back) == canonical, "canonicalising twice changes the text");
    return 0;
}
