// Discovery's messages without a network: names, the answer byte for byte, which queries are
// ours, the browse's reader, and beacons good and bad.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/json.h"
#include "sync/peer/beacon.h"
#include "sync/peer/browse_book.h"
#include "sync/peer/mdns_codec.h"

namespace movani {
namespace {

using namespace std::string_view_literals;

Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MdnsNamesTest, NamesAndTheirEncoding) {
    EXPECT_EQ(hostName("A1", "3f2b9c1d-7777-4000-8000-000000000000"), "movani-a1-3f2b9c1d.local");
    EXPECT_EQ(instanceName("s1"), "s1._movani._tcp.local");
    EXPECT_EQ(encodeDnsName("_movani._tcp.local"), bytes("\x07_movani\x04_tcp\x05local\0"sv));
    EXPECT_EQ(encodeDnsName("a..b."), bytes("\x01"
                                            "a\x01"
                                            "b\0"sv));
    EXPECT_EQ(encodeDnsName(""), Bytes{0});
    EXPECT_EQ(encodeDnsName(std::string(70, 'x')).size(), 1u + 63u + 1u);
}

TEST(MdnsAnswerTest, TheAnswerByteForByte) {
    Bytes expected = bytes("\0\0\x84\0\0\0\0\x04\0\0\0\0"sv) +
                     // PTR: service type -> instance
                     bytes("\x07_movani\x04_tcp\x05local\0"sv) +
                     bytes("\0\x0c\0\x01\0\0\0\x78\0\x17"sv) +
                     bytes("\x02s1\x07_movani\x04_tcp\x05local\0"sv) +
                     // SRV: instance -> port 47810 on the host
                     bytes("\x02s1\x07_movani\x04_tcp\x05local\0"sv) +
                     bytes("\0\x21\x80\x01\0\0\0\x78\0\x1a"sv) + bytes("\0\0\0\0\xba\xc2"sv) +
                     bytes("\x0cmovani-a1-s1\x05local\0"sv) +
                     // TXT: three strings
                     bytes("\x02s1\x07_movani\x04_tcp\x05local\0"sv) +
                     bytes("\0\x10\x80\x01\0\0\0\x78\0\x1d"sv) +
                     bytes("\x0astation=s1\x09tenant=t1\x07"
                           "code=A1"sv) +
                     // A: the address
                     bytes("\x0cmovani-a1-s1\x05local\0"sv) +
                     bytes("\0\x01\x80\x01\0\0\0\x78\0\x04"sv) + Bytes{192, 168, 1, 20};
    EXPECT_EQ(mdnsAnswer({"s1", "t1", "A1"}, 0xC0A80114), expected);
}

// A query as dig 9.18 sends it: id 0x7517, recursion desired, one question (PTR of the service
// type) and an EDNS record carrying a cookie.
const Bytes kDigQuery = bytes("\x75\x17\x01\x20\0\x01\0\0\0\0\0\x01"sv) +
                        bytes("\x07_movani\x04_tcp\x05local\0\0\x0c\0\x01"sv) +
                        bytes("\0\0\x29\x04\xd0\0\0\0\0\0\x0c"
                              "\0\x0a\0\x08\x3d\x23\x98\x3c\xdb\x3d\x4d\x03"sv);

TEST(MdnsAnswerTest, AOneShotAskerGetsAConventionalReply) {
    Bytes expected =
        bytes("\x75\x17\x84\0\0\x01\0\x04\0\0\0\0"sv) +
        // the question as asked (the EDNS record is not repeated)
        bytes("\x07_movani\x04_tcp\x05local\0\0\x0c\0\x01"sv) +
        // the four records, class IN without the cache-flush bit, 10 seconds
        bytes("\x07_movani\x04_tcp\x05local\0"sv) + bytes("\0\x0c\0\x01\0\0\0\x0a\0\x17"sv) +
        bytes("\x02s1\x07_movani\x04_tcp\x05local\0"sv) +
        bytes("\x02s1\x07_movani\x04_tcp\x05local\0"sv) + bytes("\0\x21\0\x01\0\0\0\x0a\0\x1a"sv) +
        bytes("\0\0\0\0\xba\xc2"sv) + bytes("\x0cmovani-a1-s1\x05local\0"sv) +
        bytes("\x02s1\x07_movani\x04_tcp\x05local\0"sv) + bytes("\0\x10\0\x01\0\0\0\x0a\0\x1d"sv) +
        bytes("\x0astation=s1\x09tenant=t1\x07"
              "code=A1"sv) +
        bytes("\x0cmovani-a1-s1\x05local\0"sv) + bytes("\0\x01\0\x01\0\0\0\x0a\0\x04"sv) +
        Bytes{192, 168, 1, 20};
    EXPECT_TRUE(asksForUs(kDigQuery));
    EXPECT_EQ(legacyAnswer({"s1", "t1", "A1"}, 0xC0A80114, kDigQuery), expected);
    // Past the header and the question, the records are the group's answer but for the class
    // and time to live.
    Bytes group = mdnsAnswer({"s1", "t1", "A1"}, 0xC0A80114);
    EXPECT_EQ(expected.size() - 12 - 24, group.size() - 12);

    // Two questions, the second naming the first by a pointer: copied as they stand, they
    // still read in the reply.
    Bytes twoQuestions = bytes("\0\x09\0\0\0\x02\0\0\0\0\0\0"sv) +
                         bytes("\x07_movani\x04_tcp\x05local\0\0\x0c\0\x01"sv) +
                         bytes("\x02s1\xc0\x0c\0\x21\0\x01"sv);
    auto reply = legacyAnswer({"s1", "t1", "A1"}, 1, twoQuestions);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Bytes(reply->begin() + 12, reply->begin() + 12 + 33),
              Bytes(twoQuestions.begin() + 12, twoQuestions.end()));
    EXPECT_EQ(readDnsResponse(*reply).size(), 3u); // PTR, SRV, A
}

TEST(MdnsAnswerTest, NoConventionalReplyToAQueryWhoseQuestionsDoNotRead) {
    Bytes noQuestion = kDigQuery;
    noQuestion[5] = 0;
    Bytes moreQuestionsThanSent = kDigQuery;
    moreQuestionsThanSent[5] = 9;
    Bytes loop = bytes("\0\x01\0\0\0\x01\0\0\0\0\0\0"sv) + bytes("\xc0\x0c\0\x0c\0\x01"sv);
    // Reads in the query (the flags as a one-byte label), but copied into the reply it would
    // point at the reply's own flags, which do not read.
    Bytes intoHeader = bytes("\0\x01\x01\0\0\x01\0\0\0\0\0\0"sv) + bytes("\xc0\x02\0\x01\0\x01"sv);
    // The second name jumps back to the first question's type (12, a label length) and reads on
    // past the questions into bytes the reply replaces with its records.
    Bytes readsOnPastTheQuestions = bytes("\0\x01\0\0\0\x02\0\0\0\0\0\0"sv) +
                                    bytes("\x01"
                                          "a\0\0\x0c\0\x01"sv) +
                                    bytes("\xc0\x10\0\x01\0\x01"sv) + Bytes(5, 0);
    struct Case {
        const char* what;
        Bytes query;
    } cases[] = {
        {"shorter than a header", Bytes(kDigQuery.begin(), kDigQuery.begin() + 11)},
        {"no question", noQuestion},
        {"the question cut inside its name", Bytes(kDigQuery.begin(), kDigQuery.begin() + 20)},
        {"the question without its type and class",
         Bytes(kDigQuery.begin(), kDigQuery.begin() + 32)},
        {"more questions counted than sent", moreQuestionsThanSent},
        {"a question name pointing at itself", loop},
        {"a question name pointing into the header", intoHeader},
        {"a question name reading on past the questions", readsOnPastTheQuestions},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(legacyAnswer({"s1", "t1", "A1"}, 1, c.query)) << c.what;
}

TEST(MdnsAnswerTest, WhichQueriesAreForUs) {
    Bytes ptr = dnsQuery(kServiceType, DnsType::ptr);
    Bytes srv = dnsQuery(instanceName("s1"), DnsType::srv);
    Bytes hostA = dnsQuery("movani-a1-s1.local", DnsType::a);
    Bytes response = ptr;
    response[2] |= 0x80;
    struct Case {
        const char* what;
        Bytes datagram;
        bool ours;
    } cases[] = {
        {"PTR of the service type", ptr, true},
        {"SRV of an instance", srv, true},
        {"A of the host", hostA, false},
        {"a response naming the type", response, false},
        {"shorter than a header", Bytes(ptr.begin(), ptr.begin() + 11), false},
        {"the name inside the header only", Bytes(12, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asksForUs(c.datagram), c.ours) << c.what;
}

TEST(DnsReaderTest, ReadsOurAnswerAndCompressedNames) {
    auto records = readDnsResponse(mdnsAnswer({"s1", "t1", "A1"}, 0x0A000002));
    ASSERT_EQ(records.size(), 3u); // PTR, SRV, A; TXT skipped
    EXPECT_EQ(records[0].target, "s1._movani._tcp.local");
    EXPECT_EQ(records[1].owner, "s1._movani._tcp.local");
    EXPECT_EQ(records[1].port, kPeerPort);
    EXPECT_EQ(records[1].target, "movani-a1-s1.local");
    EXPECT_EQ(records[2].address, 0x0A000002u);

    // One PTR whose target points back into the owner name, as other responders write.
    Bytes compressed = bytes("\0\0\x84\0\0\0\0\x01\0\0\0\0"sv) +
                       bytes("\x07_movani\x04_tcp\x05local\0"sv) +
                       bytes("\0\x0c\0\x01\0\0\0\x78\0\x05"sv) + bytes("\x02s2\xc0\x0c"sv);
    records = readDnsResponse(compressed);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "s2._movani._tcp.local");
}

TEST(DnsReaderTest, MalformedMessagesAreRefused) {
    Bytes good = mdnsAnswer({"s1", "t1", "A1"}, 1);
    Bytes loop = bytes("\0\0\x84\0\0\0\0\x01\0\0\0\0"sv) + bytes("\xc0\x0c"sv);
    Bytes forward = bytes("\0\0\x84\0\0\0\0\x01\0\0\0\0"sv) + bytes("\xc0\x20"sv);
    Bytes manyRecords = bytes("\0\0\x84\0\0\0\xff\xff\0\0\0\0"sv);
    Bytes longA = bytes("\0\0\x84\0\0\0\0\x01\0\0\0\0"sv) + bytes("\x01x\0"sv) +
                  bytes("\0\x01\0\x01\0\0\0\x78\0\x05\1\2\3\4\5"sv);
    for (const Bytes& bad : {Bytes(good.begin(), good.end() - 3), loop, forward, manyRecords, longA,
                             dnsQuery(kServiceType, DnsType::ptr), Bytes(5, 0)}) {
        EXPECT_THROW(readDnsResponse(bad), FormatError);
    }
}

TEST(BeaconTest, GoodAndBadBeacons) {
    std::string good = beaconPayload("t1", "s2", "B2");
    EXPECT_EQ(good, R"({"movani":1,"tenant":"t1","station":"s2","code":"B2","port":47810})");
    EXPECT_EQ(readBeacon(good, "t1", "s1"), "s2");
    struct Case {
        const char* what;
        std::string datagram;
    } cases[] = {
        {"another tenant", beaconPayload("t9", "s2", "B2")},
        {"our own beacon back", beaconPayload("t1", "s1", "A1")},
        {"no port", R"({"movani":1,"tenant":"t1","station":"s2"})"},
        {"port as text", R"({"movani":1,"tenant":"t1","station":"s2","port":"47810"})"},
        {"station not text", R"({"movani":1,"tenant":"t1","station":2,"port":1})"},
        {"another version", R"({"movani":2,"tenant":"t1","station":"s2","port":1})"},
        {"not JSON", "\xff\xfe"},
        {"a list", "[1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readBeacon(c.datagram, "t1", "s1"), std::nullopt) << c.what;
}

DnsRecord ptr(const std::string& instance) {
    return {kServiceType, DnsType::ptr, instance, 0, 0};
}
DnsRecord srv(const std::string& instance, const std::string& host) {
    return {instance, DnsType::srv, host, kPeerPort, 0};
}
DnsRecord a(const std::string& host, std::uint32_t address) {
    return {host, DnsType::a, "", 0, address};
}

TEST(BrowseBookTest, AsksAfterEachInstanceAndItsHostAndReportsEachAddressOnce) {
    BrowseBook book("own");
    book.hear(ptr(instanceName("own")));
    book.hear(ptr(instanceName("s2")));
    auto first = book.step();
    EXPECT_EQ(first.ask, (std::vector<std::pair<std::string, std::uint16_t>>{
                             {"s2._movani._tcp.local", DnsType::srv}}));
    EXPECT_TRUE(first.found.empty());
    // Upper case in the answer: names compare without case.
    EXPECT_TRUE(book.hear(srv("S2._movani._tcp.local", "Movani-B2-s2.local")));
    EXPECT_EQ(book.step().ask, (std::vector<std::pair<std::string, std::uint16_t>>{
                                   {"movani-b2-s2.local", DnsType::a}}));
    EXPECT_TRUE(book.hear(a("movani-b2-s2.local", 0x0A000002)));
    EXPECT_EQ(book.step().found,
              (std::vector<std::pair<std::string, std::uint32_t>>{{"s2", 0x0A000002}}));
    EXPECT_TRUE(book.step().found.empty());
    // A second address of the host is reported too: the peer service decides which answers.
    book.hear(a("movani-b2-s2.local", 0x0A000009));
    EXPECT_EQ(book.step().found,
              (std::vector<std::pair<std::string, std::uint32_t>>{{"s2", 0x0A000009}}));
}

// Anyone may answer a browse: made-up counters, hosts and addresses by the thousand stay
// within the bounds, records about names nobody asked after are not kept, and a real counter
// answering after the flood is still found.
TEST(BrowseBookTest, AFloodStaysWithinBoundsAndARealCounterIsStillFound) {
    BrowseBook book("own");
    for (std::uint32_t i = 0; i < 3000; ++i) {
        std::string instance = instanceName("fake-" + std::to_string(i));
        std::string host = "host-" + std::to_string(i) + ".local";
        book.hear(ptr(instance));
        book.hear(srv(instance, host));
        for (std::uint32_t k = 0; k < 10; ++k)
            book.hear(a(host, i * 16 + k));
        EXPECT_FALSE(book.hear(a("stray-" + std::to_string(i) + ".local", i)));
        EXPECT_FALSE(book.hear(srv("stray-" + std::to_string(i) + "._movani._tcp.local", host)));
        if (i % 100 == 0) book.step();
    }
    EXPECT_LE(book.instanceCount(), 64u);
    EXPECT_LE(book.hostCount(), 64u);
    EXPECT_LE(book.addressCount(), 64u * 4u);

    book.hear(ptr(instanceName("s2")));
    book.hear(srv(instanceName("s2"), "movani-b2-s2.local"));
    book.hear(a("movani-b2-s2.local", 0x0A000002));
    auto step = book.step();
    EXPECT_NE(std::find(step.found.begin(), step.found.end(),
                        std::pair<std::string, std::uint32_t>{"s2", 0x0A000002}),
              step.found.end());
}

} // namespace
} // namespace movani
