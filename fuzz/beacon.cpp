// The broadcast beacon as any sender on the LAN may make it: read against this counter's
// business, it names another counter of the same business or nothing, never this counter; and
// every beacon a counter sends reads back as the counter that sent it.
//
// Input: the datagram as received. Its first three lines, when there are three, are also taken
// as the tenant, counter id and code of a beacon to send.
#include "sync/peer/beacon.h"
#include "core/text.h"
#include "fuzz_support.h"

using namespace movani;

namespace {

const std::string kTenant = "t-mama";
const std::string kOwn = "st-own-1";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view datagram = fuzz::textOf(data, size);
    if (const auto station = readBeacon(datagram, kTenant, kOwn)) {
        fuzz::require(*station != kOwn, "this counter's own beacon taken as another's");
        fuzz::require(readBeacon(datagram, "t-other", kOwn) == std::nullopt,
                      "a beacon taken for two businesses");
    }

    std::vector<std::string> parts;
    std::size_t from = 0;
    while (parts.size() < 3) {
        const std::size_t end = datagram.find('\n', from);
        if (end == std::string_view::npos) break;
        parts.emplace_back(datagram.substr(from, end - from));
        from = end + 1;
    }
    if (parts.size() < 3) return 0;
    const std::string& tenant = parts[0];
    const std::string& station = parts[1];
    const std::string& code = parts[2];
    const std::string sent = beaconPayload(tenant, station, code);
    fuzz::require(isUtf8(sent), "a beacon that is not UTF-8");
    const auto read = readBeacon(sent, tenant, kOwn);
    if (isUtf8(tenant) && isUtf8(station) && station != kOwn) {
        fuzz::require(read == station, "a counter's beacon does not read back as that counter");
    }
    fuzz::require(!read || *read != kOwn, "this counter's own beacon taken as another's");
    return 0;
}
