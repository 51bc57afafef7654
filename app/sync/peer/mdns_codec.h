// The few DNS messages multicast DNS discovery needs: the names, the one answer a counter gives,
// the queries of the browse, and a bounded reader of the answers other responders send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace movani {

inline constexpr std::uint16_t kPeerPort = 47810;
inline constexpr const char* kServiceType = "_movani._tcp.local";

namespace DnsType {
inline constexpr std::uint16_t a = 1;
inline constexpr std::uint16_t ptr = 12;
inline constexpr std::uint16_t txt = 16;
inline constexpr std::uint16_t srv = 33;
} // namespace DnsType

// "<counter id>._movani._tcp.local"
std::string instanceName(std::string_view stationId);
// "movani-<code in lower case>-<first 8 characters of the id>.local"
std::string hostName(std::string_view code, std::string_view stationId);

// Labels as length and bytes, then a zero byte; empty labels are left out; never compressed. A
// label longer than 63 bytes is cut to 63, so the name stays a DNS name.
Bytes encodeDnsName(std::string_view name);

// A query (at least a header, QR bit clear) that mentions the service type anywhere after the
// header.
bool asksForUs(const Bytes& datagram);

struct Advertised {
    std::string stationId;
    std::string tenantId;
    std::string code;
};
// The four-record answer (PTR, SRV, TXT, A) sent to the group, for `address` (host order).
Bytes mdnsAnswer(const Advertised& us, std::uint32_t address);

// A query from a port other than 5353 comes from a one-shot asker (dig, a plain resolver) that
// hears only a conventional DNS reply sent back to its own address and port (RFC 6762 6.7): the
// same records, after the query's id and its questions, without the cache-flush bit (which such
// an asker would read as another class) and with a time to live of 10 seconds. None when the
// query has no question or its questions do not read.
std::optional<Bytes> legacyAnswer(const Advertised& us, std::uint32_t address, const Bytes& query);

// A one-question query (id 0, class IN).
Bytes dnsQuery(std::string_view name, std::uint16_t type);

struct DnsRecord {
    std::string owner;
    std::uint16_t type = 0;
    // PTR and SRV: the target name; A: empty.
    std::string target;
    // SRV: the port.
    std::uint16_t port = 0;
    // A: the address in host order.
    std::uint32_t address = 0;
};
// Every PTR, SRV and A record of a response (answers, authority and additional sections); other
// types are skipped. A query, or a message that does not read (cut short, looping or overlong
// names, counts beyond the message), is a FormatError. Names are compared without case by
// the caller; they are returned as written, labels joined with ".".
std::vector<DnsRecord> readDnsResponse(const Bytes& message);

} // namespace movani
