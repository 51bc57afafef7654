// What anyone on the LAN sends to the multicast DNS port: read as an answer to the browse and
// taken into a browse's book, or answered as a one-shot query. A message that does not read is
// refused with a sentence; what the book keeps stays within its limits and never names this
// counter; a reply to a one-shot query reads back as this counter's own records.
//
// Input: datagrams, each a two-byte length (big-endian) then its bytes.
#include "sync/peer/mdns_codec.h"
#include <map>

#include "core/errors.h"
#include "fuzz_support.h"
#include "sync/peer/browse_book.h"

using namespace movani;

namespace {

const Advertised kUs{"st-own-1", "t-mama", "C1"};
constexpr std::uint32_t kAddress = 0x0A000001; // 10.0.0.1
constexpr BrowseLimits kLimits{.instances = 4, .hosts = 4, .addressesPerHost = 2};

// The records the group answer carries, which a one-shot reply must carry as well.
std::vector<DnsRecord> ours() {
    static const std::vector<DnsRecord> records = readDnsResponse(mdnsAnswer(kUs, kAddress));
    return records;
}

bool sameRecords(const std::vector<DnsRecord>& a, const std::vector<DnsRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const DnsRecord& x, const DnsRecord& y) {
                          return x.owner == y.owner && x.type == y.type && x.target == y.target &&
                                 x.port == y.port && x.address == y.address;
                      });
}

void answerAsResponder(const Bytes& query) {
    (void)asksForUs(query);
    const std::optional<Bytes> reply = legacyAnswer(kUs, kAddress, query);
    if (!reply) return;
    fuzz::require((*reply)[0] == query[0] && (*reply)[1] == query[1],
                  "a one-shot reply under another id than its query's");
    std::vector<DnsRecord> records;
    try {
        records = readDnsResponse(*reply);
    } catch (const FormatError& error) {
        fuzz::require(false, std::string("a one-shot reply that does not read: ") + error.what());
    }
    fuzz::require(sameRecords(records, ours()), "a one-shot reply with other records than ours");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BrowseBook book(kUs.stationId, kLimits);
    std::map<std::string, std::vector<std::uint32_t>> reported;
    book.hear(DnsRecord{
        .owner = kServiceType, .type = DnsType::ptr, .target = instanceName(kUs.stationId)});
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::size_t length =
            std::min<std::size_t>(data[at] << 8 | data[at + 1], size - at - 2);
        const Bytes datagram(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        answerAsResponder(datagram);
        std::vector<DnsRecord> records;
        try {
            records = readDnsResponse(datagram);
        } catch (const FormatError&) {
            continue;
        }
        fuzz::require(records.size() <= 256, "more records taken than a message may carry");
        for (const DnsRecord& record : records) {
            fuzz::require(record.owner.size() <= 255 && record.target.size() <= 255,
                          "a name longer than DNS allows");
            book.hear(record);
        }
        const BrowseBook::Step step = book.step();
        for (const auto& found : step.found) {
            fuzz::require(found.first != kUs.stationId, "this counter found as its own peer");
            // The book remembers the last few addresses it reported per counter, so one comes
            // again only after that many others.
            std::vector<std::uint32_t>& seen = reported[found.first];
            const auto recent =
                seen.end() - static_cast<long>(std::min(seen.size(), kLimits.addressesPerHost));
            fuzz::require(std::find(recent, seen.end(), found.second) == seen.end(),
                          "a counter's address reported again at once");
            seen.push_back(found.second);
        }
        fuzz::require(book.instanceCount() <= kLimits.instances &&
                          book.hostCount() <= kLimits.hosts &&
                          book.addressCount() <= kLimits.hosts * kLimits.addressesPerHost,
                      "the browse keeps more than its limits");
    }
    return 0;
}
