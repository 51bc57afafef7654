// A roster pack body as the back office signs it: reading it (every getter) either succeeds or
// raises a FormatError, and the canonical form of an accepted body reads to the same values.
#include "data/roster_pack.h"
#include "core/canonical_json.h"
#include "fuzz_support.h"

using namespace movani;

namespace {

// The pack with every getter read, or nothing when any part of it is refused.
std::optional<RosterPack> readPack(const Json& body) {
    try {
        RosterPack pack(body);
        fuzz::readWholePack(pack);
        return pack;
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> read = fuzz::jsonOf(data, size);
    if (!read) return 0;
    const Json& body = *read;
    const std::optional<RosterPack> pack = readPack(body);
    if (!pack) return 0;

    std::string canonical;
    try {
        canonical = canonicalString(body);
    } catch (const std::invalid_argument&) {
        return 0; // nothing that cannot be signed ever arrives as a verified pack
    }
    const std::optional<RosterPack> again = readPack(parseJson(canonical));
    fuzz::require(again.has_value(), "the canonical form of an accepted pack is refused");
    const std::string differs = fuzz::packDifference(*pack, *again);
    fuzz::require(differs.empty(), "the canonical form reads differently: " + differs);
    return 0;
}
