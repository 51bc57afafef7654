/*
 * Turns names, addresses and records into DNS message bytes and reads such bytes back. Both kinds
 * of answer run through withRecords, which appends the same records after a finished header,
 * marked for the group or for a one-shot asker. Reading goes through Reader, a cursor that starts
 * behind the header and throws FormatError at the first thing that does not read; legacyAnswer
 * turns that into an empty result, while readDnsResponse lets it reach the caller.
 */
#include "sync/peer/mdns_codec.h"

#include <algorithm>
#include <cctype>

#include "core/json.h"

namespace movani {
namespace {

constexpr std::uint16_t kClassIn = 1;
constexpr std::uint16_t kCacheFlushIn = 0x8001;
constexpr std::uint32_t kTtl = 120;
constexpr std::uint32_t kLegacyTtl = 10;
constexpr std::size_t kHeader = 12;
// More records than any answer about a few counters; the rest of a message is not read.
constexpr std::size_t kMaxRecords = 256;

// High byte first, as DNS wants it: kPeerPort 47810 is 0xBAC2 and goes out as BA, then C2.
void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value >> 16));
    put16(out, static_cast<std::uint16_t>(value));
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// How the records are marked: for the group (cache-flush bit on the unique ones, 120 seconds), or
// for a one-shot asker (plain class IN, 10 seconds).
struct Marking {
    std::uint16_t uniqueClass;
    std::uint32_t ttl;
};
constexpr Marking kForGroup{kCacheFlushIn, kTtl};
constexpr Marking kForOneShot{kClassIn, kLegacyTtl};

// The data must be complete before the call, because its length is written ahead of it. Names
// inside it are uncompressed, so that length does not depend on where the record lands in the
// message.
void record(Bytes& out, std::string_view owner, std::uint16_t type, std::uint16_t klass,
            std::uint32_t ttl, const Bytes& data) {
    append(out, encodeDnsName(owner));
    put16(out, type);
    put16(out, klass);
    put32(out, ttl);
    put16(out, static_cast<std::uint16_t>(data.size()));
    append(out, data);
}

void txtString(Bytes& out, const std::string& text) {
    // A TXT string has a single length byte, so text past 255 bytes is cut rather than written
    // with a wrong length.
    std::size_t size = std::min<std::size_t>(text.size(), 255);
    out.push_back(static_cast<std::uint8_t>(size));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes header(std::uint16_t id, std::uint16_t flags, std::uint16_t questions,
             std::uint16_t answers) {
    Bytes out;
    put16(out, id);
    put16(out, flags);
    put16(out, questions);
    put16(out, answers);
    put16(out, 0);
    put16(out, 0);
    return out;
}

// Keeps a reference to the message, not a copy, so the message must outlive it. Reads check the
// bounds before they move the cursor.
class Reader {
public:
    explicit Reader(const Bytes& message) : _m(message) {}

    std::size_t at() const { return _at; }
    void skip(std::size_t count) {
        need(count);
        _at += count;
    }
    std::uint16_t u16() {
        need(2);
        std::uint16_t value = static_cast<std::uint16_t>(_m[_at] << 8 | _m[_at + 1]);
        _at += 2;
        return value;
    }
    std::uint32_t u32() {
        // The high half is read in its own statement because C++ does not fix which operand of |
        // is evaluated first.
        std::uint32_t high = u16();
        return high << 16 | u16();
    }
    // A name, following compression pointers (each only backwards, at most a few of them).
    std::string name() {
        std::string out;
        std::size_t at = _at;
        bool jumped = false;
        int jumps = 0;
        for (;;) {
            if (at >= _m.size()) throw FormatError("A DNS name runs past the message.");
            std::uint8_t length = _m[at];
            if ((length & 0xC0) == 0xC0) {
                if (at + 1 >= _m.size()) throw FormatError("A DNS name runs past the message.");
                std::size_t target = static_cast<std::size_t>((length & 0x3F) << 8 | _m[at + 1]);
                // Only the first pointer sets the cursor: for the caller the name ends there, two
                // bytes on, wherever the rest of it is read from.
                if (!jumped) _at = at + 2;
                // Going backwards is not enough to end the walk: a pointer at 20 to a 7-byte label
                // at 12 leads on to 20 again, so the jumps are counted too and the 17th fails.
                if (target >= at || ++jumps > 16) throw FormatError("A DNS name loops.");
                // Names live after the header; a reply copying this one would point at its own.
                if (target < kHeader) throw FormatError("A DNS name points into the header.");
                jumped = true;
                at = target;
                continue;
            }
            if ((length & 0xC0) != 0) throw FormatError("A DNS label has an unknown form.");
            if (length == 0) {
                if (!jumped) _at = at + 1;
                return out;
            }
            if (at + 1 + length > _m.size()) throw FormatError("A DNS name runs past the message.");
            if (!out.empty()) out += '.';
            out.append(reinterpret_cast<const char*>(&_m[at + 1]), length);
            if (out.size() > 255) throw FormatError("A DNS name is too long.");
            at += 1 + length;
        }
    }

private:
    void need(std::size_t count) const {
        if (_at + count > _m.size()) throw FormatError("A DNS message is cut short.");
    }
    const Bytes& _m;
    std::size_t _at = kHeader;
};

} // namespace

std::string instanceName(std::string_view stationId) {
    return std::string(stationId) + "." + kServiceType;
}

std::string hostName(std::string_view code, std::string_view stationId) {
    std::string lower(code);
    // The lambda takes unsigned char because tolower is undefined for a negative char other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "movani-" + lower + "-" + std::string(stationId.substr(0, 8)) + ".local";
}

Bytes encodeDnsName(std::string_view name) {
    Bytes out;
    std::size_t start = 0;
    // The step past the last label puts start beyond name.size(), which ends the loop. "a.local"
    // becomes 1, a, 5, local, 0, and an empty name just the zero byte.
    while (start <= name.size()) {
        std::size_t end = name.find('.', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view label = name.substr(start, std::min<std::size_t>(end - start, 63));
        if (!label.empty()) {
            out.push_back(static_cast<std::uint8_t>(label.size()));
            out.insert(out.end(), label.begin(), label.end());
        }
        start = end + 1;
    }
    out.push_back(0);
    return out;
}

bool asksForUs(const Bytes& datagram) {
    if (datagram.size() < kHeader || (datagram[2] & 0x80) != 0) return false;
    // Encoded once and kept. The closing zero byte is part of the search, so the type must end a
    // name; an instance name under it matches as well.
    static const Bytes wanted = encodeDnsName(kServiceType);
    return std::search(datagram.begin() + kHeader, datagram.end(), wanted.begin(), wanted.end()) !=
           datagram.end();
}

namespace {

// The four records after `head` (a header whose answer count is 4, and any questions).
Bytes withRecords(Bytes out, const Advertised& us, std::uint32_t address, Marking marking) {
    std::string instance = instanceName(us.stationId);
    std::string host = hostName(us.code, us.stationId);
    auto unique = marking.uniqueClass;

    // PTR keeps plain class IN under both markings: other counters have records under the same
    // service name, and a flush bit would make caches drop theirs.
    record(out, kServiceType, DnsType::ptr, kClassIn, marking.ttl, encodeDnsName(instance));

    Bytes srv;
    put16(srv, 0);
    put16(srv, 0);
    put16(srv, kPeerPort);
    append(srv, encodeDnsName(host));
    record(out, instance, DnsType::srv, unique, marking.ttl, srv);

    Bytes txt;
    txtString(txt, "station=" + us.stationId);
    txtString(txt, "tenant=" + us.tenantId);
    txtString(txt, "code=" + us.code);
    record(out, instance, DnsType::txt, unique, marking.ttl, txt);

    Bytes a;
    put32(a, address);
    record(out, host, DnsType::a, unique, marking.ttl, a);
    return out;
}

} // namespace

Bytes mdnsAnswer(const Advertised& us, std::uint32_t address) {
    // 0x8400 is the response bit with the authoritative bit; the 4 must match the number of
    // records withRecords adds.
    return withRecords(header(0, 0x8400, 0, 4), us, address, kForGroup);
}

namespace {

// Where the questions of `message` end, if they all read.
std::optional<std::size_t> questionsEnd(const Bytes& message, std::uint16_t questions) {
    Reader reader(message);
    try {
        // A count larger than the message holds ends in FormatError, as each question takes at
        // least 5 bytes: one for the shortest name and 4 for type and class.
        for (int q = 0; q < questions; ++q) {
            reader.name();
            reader.skip(4); // type, class
        }
    } catch (const FormatError&) {
        return std::nullopt;
    }
    return reader.at();
}

} // namespace

std::optional<Bytes> legacyAnswer(const Advertised& us, std::uint32_t address, const Bytes& query) {
    if (query.size() < kHeader) return std::nullopt;
    auto questions = static_cast<std::uint16_t>(query[4] << 8 | query[5]);
    if (questions == 0) return std::nullopt;
    std::optional<std::size_t> end = questionsEnd(query, questions);
    if (!end) return std::nullopt;
    // Copied as they stand: a compressed name in them points at the same offsets in the reply.
    // A name that jumps back and then reads on past the questions would meet our records there,
    // so the questions must read on their own as well.
    Bytes asked(query.begin(), query.begin() + static_cast<std::ptrdiff_t>(*end));
    // Reading the cut copy must stop at the same offset; a failed read gives an empty optional,
    // which differs from end too.
    if (questionsEnd(asked, questions) != end) return std::nullopt;
    auto id = static_cast<std::uint16_t>(query[0] << 8 | query[1]);
    Bytes head = header(id, 0x8400, questions, 4);
    // The new header is as long as the old one, so the questions keep their offsets.
    head.insert(head.end(), asked.begin() + kHeader, asked.end());
    return withRecords(std::move(head), us, address, kForOneShot);
}

Bytes dnsQuery(std::string_view name, std::uint16_t type) {
    Bytes out = header(0, 0, 1, 0);
    append(out, encodeDnsName(name));
    put16(out, type);
    put16(out, kClassIn);
    return out;
}

std::vector<DnsRecord> readDnsResponse(const Bytes& message) {
    if (message.size() < kHeader) throw FormatError("A DNS message is cut short.");
    if ((message[2] & 0x80) == 0) throw FormatError("The DNS message is a query.");
    Reader reader(message);
    auto count = [&](std::size_t at) {
        return static_cast<std::size_t>(message[at] << 8 | message[at + 1]);
    };
    for (std::size_t q = count(4); q > 0; --q) {
        reader.name();
        reader.skip(4);
    }
    std::size_t records = std::min(count(6) + count(8) + count(10), kMaxRecords);
    std::vector<DnsRecord> out;
    for (std::size_t i = 0; i < records; ++i) {
        DnsRecord rec;
        rec.owner = reader.name();
        rec.type = reader.u16();
        reader.skip(6); // class, time to live
        std::size_t length = reader.u16();
        std::size_t end = reader.at() + length;
        if (end > message.size()) throw FormatError("A DNS record runs past the message.");
        switch (rec.type) {
        case DnsType::ptr:
            // A pointer may lead outside the record's data; only the cursor, left behind the
            // pointer, is held against end.
            rec.target = reader.name();
            break;
        case DnsType::srv:
            reader.skip(4); // priority, weight
            rec.port = reader.u16();
            rec.target = reader.name();
            break;
        case DnsType::a:
            if (length != 4) throw FormatError("An A record is not 4 bytes long.");
            rec.address = reader.u32();
            break;
        default:
            break;
        }
        // Must come before the skip: with the cursor past end, the unsigned end - reader.at()
        // would wrap to a huge count.
        if (reader.at() > end) throw FormatError("A DNS record runs past its length.");
        // Passes over what was not read, which is the whole data for TXT and unknown types, so the
        // next record starts at the right byte.
        reader.skip(end - reader.at());
        if (rec.type == DnsType::ptr || rec.type == DnsType::srv || rec.type == DnsType::a)
            out.push_back(std::move(rec));
    }
    return out;
}

} // namespace movani
