// Entries carry their maker's signature between counters: what a counter takes, what it refuses
// and counts as a clash, and what it passes on unchanged.
#include <functional>

#include <gtest/gtest.h>

#include "backoffice/authority.h"
#include "crypto/entry_signing.h"
#include "data/memory_store.h"
#include "support/entries.h"
#include "support/run_task.h"
#include "sync/peer/memory_link.h"
#include "sync/peer/peer_conversation.h"
#include "sync/peer/peer_counters.h"

namespace movani {
namespace {

using test::runTask;

// These four ids are the same four the fixture makes, so a refused entry in these tests is never
// refused for coming from a counter outside this set.
const std::set<std::string> kTrusted{"A", "B", "C", "D"};

// One counter of the branch as the tests play it: its id, its key pair, the certificate issued for
// that key and the signer made from it. The signer reads the private key while the struct is being
// built, so the key has to stay declared above it. The certificate is filled in later by the
// fixture.
struct Maker {
    std::string id;
    test::KeyPair key = test::newP256();
    backoffice::IssuedCertificate cert;
    std::shared_ptr<const EntrySigningKey> signer = EntrySigningKey::fromPem(key.privatePem);

    // Signs whatever entry it is given, without comparing the entry's counter with its own id. The
    // tests rely on that: A's maker signs an entry that names C to plant it. The entry is a copy,
    // so the caller's stays unsigned.
    LogEntry sign(LogEntry entry) const {
        entry.signature = signer->sign(entry.signedText());
        return entry;
    }
    LogEntry entry(std::int64_t seq) const { return sign(test::entry(id, seq)); }
    // The form a command log takes its signer in. The lambda holds its own share of the key, so it
    // stays usable even when the maker it came from is gone.
    EntrySigner signing() const {
        return [key = signer](const LogEntry& e) { return key->sign(e.signedText()); };
    }
};

// Every test starts with a new authority and four counters enrolled with it. The tests build
// packs, vouchings and messages from these and change one thing at a time, so that a refusal
// points to the thing changed.
class EntrySignaturesTest : public testing::Test {
protected:
    EntrySignaturesTest() {
        for (const char* id : {"A", "B", "C", "D"}) {
            Maker maker;
            maker.id = id;
            maker.cert = authority.issue(maker.key.publicPem, id, "Mama");
            makers.emplace(id, std::move(maker));
        }
    }

    const Maker& of(const std::string& id) const { return makers.at(id); }

    // The pack every counter holds: all four, pinned by their certificates' fingerprints.
    std::shared_ptr<const RosterPack> pack(std::vector<std::string> revoked = {},
                                           std::map<std::string, std::string> pinned = {}) const {
        Json peers = Json::array();
        for (const auto& [id, maker] : makers) {
            // A pin given by the caller replaces the fingerprint of that counter alone. Its serial
            // stays that of the real certificate, and the other counters keep their true pins.
            auto pin = pinned.find(id);
            peers.push_back(
                {{"station_id", id},
                 {"code", id},
                 {"name", "Till " + id},
                 {"cert_serial", maker.cert.serial},
                 {"cert_fingerprint", pin == pinned.end() ? maker.cert.fingerprint : pin->second}});
        }
        Json body = Json::object();
        body["tenant"] = {{"id", "t1"}, {"name", "Mama"}};
        body["authority"] = {{"ca_cert_pem", authority.caCertPem()}};
        body["peers"] = peers;
        body["revoked_serials"] = revoked;
        return std::make_shared<const RosterPack>(body);
    }

    // What the exchange of one counter checks entries against: the authority's certificate, its
    // own id and certificate, and the pack. Without a pack given it uses the plain one, where
    // nothing is revoked and every pin is true.
    EntryVouching vouching(const std::string& self,
                           std::shared_ptr<const RosterPack> holding = nullptr) const {
        EntryVouching out;
        out.authorityPem = authority.caCertPem();
        out.ownStation = self;
        out.ownCertPem = of(self).cert.certPem;
        out.pack = holding ? holding : pack();
        return out;
    }

    backoffice::Authority authority = backoffice::Authority::create("Branch CA");
    std::map<std::string, Maker> makers;
};

// Builds the message that hands entries over, as the only and last batch. The certificates are
// taken as any JSON, not as a map, so that a test can also send them in a shape the exchange does
// not expect.
Json entriesMessage(const std::vector<LogEntry>& entries, Json certificates) {
    Json list = Json::array();
    for (const auto& e : entries)
        list.push_back(e.toSignedCommand());
    Json message{{"t", "entries"}, {"entries", list}, {"more", false}};
    // Null leaves the field out altogether, which is how a counter hands over entries without
    // sending certificates.
    if (!certificates.is_null()) message["certificates"] = std::move(certificates);
    return message;
}

// B is handed entries of C by A; the hostile cases beside the friendly ones.
TEST_F(EntrySignaturesTest, AnEntryIsTakenOnlyWithItsMakersSignature) {
    const Maker& c = of("C");
    const Json cCert{{"C", c.cert.certPem}};
    // This authority bears the same name as the branch's own, so a check that compared issuer
    // names alone would let its certificates through.
    backoffice::Authority foreign = backoffice::Authority::create("Branch CA");
    const std::string foreignCert = foreign.issue(c.key.publicPem, "C", "Mama").certPem;
    struct Case {
        const char* what;
        std::function<Json()> message;
        // How many of the entries handed over are to be stored. The loop below expects each of the
        // others to be counted as a clash.
        std::int64_t taken;
        // C's certificate is already kept: C is known to sign.
        bool knownSigner = false;
        std::vector<std::string> revoked = {};
    };
    const Case cases[] = {
        {"signed by its maker, its certificate sent",
         [&] {
             // The base case. Most of the signed cases below differ from it in one respect, so it
             // shows that the entries and the certificate are good in themselves.
             return entriesMessage({c.entry(1), c.entry(2)}, cCert);
         },
         2},
        {"signed, its certificate kept from before",
         [&] { return entriesMessage({c.entry(1)}, nullptr); }, 1, true},
        {"the signature of another entry",
         [&] {
             LogEntry e = c.entry(1);
             e.signature = c.entry(2).signature;
             return entriesMessage({e}, cCert);
         },
         0},
        {"a payload changed after signing",
         [&] {
             // Only the first entry is changed after signing; the second is intact. One taken and
             // one clash show that entries are judged one by one and that a bad one does not take
             // the rest of the message down with it.
             LogEntry e = c.entry(1);
             e.payload["total_kobo"] = 1;
             return entriesMessage({e, c.entry(2)}, cCert);
         },
         1},
        {"planted: signed by the counter handing it over, its certificate named as the maker's",
         [&] {
             return entriesMessage({of("A").sign(test::entry("C", 1))},
                                   Json{{"C", of("A").cert.certPem}});
         },
         0},
        {"planted: signed by the hander, the maker's real certificate sent",
         [&] { return entriesMessage({of("A").sign(test::entry("C", 1))}, cCert); }, 0},
        {"a certificate for the maker's key from another authority",
         [&] {
             // The certificate carries C's real key, so the entry's signature does match it. It
             // fails on its issuer and also on the pin, as its fingerprint is not the one in the
             // pack; the next test sets the pin right to try the issuer alone.
             return entriesMessage({c.entry(1)}, Json{{"C", foreignCert}});
         },
         0},
        {"the maker's certificate revoked in the pack",
         [&] { return entriesMessage({c.entry(1)}, cCert); },
         0,
         false,
         {c.cert.serial}},
        {"signed, no certificate sent or kept",
         [&] { return entriesMessage({c.entry(1)}, nullptr); }, 0},
        {"a signature that is not Base64",
         [&] {
             LogEntry e = c.entry(1);
             e.signature = "not base64!";
             return entriesMessage({e}, cCert);
         },
         0},
        {"a certificate that is not PEM",
         [&] {
             return entriesMessage({c.entry(1)}, Json{{"C", "-----BEGIN CERTIFICATE-----\nAA\n"}});
         },
         0},
        {"unsigned, of a counter known to sign",
         [&] { return entriesMessage({test::entry("C", 1)}, nullptr); }, 0, true},
        {"unsigned, of a counter never seen signing",
         [&] {
             // Nothing in the store says that C signs, so unsigned entries are still taken. The
             // case before sends one like them with C's certificate kept, and there it is refused.
             return entriesMessage({test::entry("C", 1), test::entry("C", 2)}, nullptr);
         },
         2},
        {"certificates as a list",
         [&] {
             // A list does not say whose certificate it holds, so C's goes unused and the entry is
             // refused. With the certificate kept from before, the next case takes the same
             // message.
             Json message = entriesMessage({c.entry(1)}, Json::array({c.cert.certPem}));
             return message;
         },
         0},
        {"certificates as a list, C's kept from before",
         [&] { return entriesMessage({c.entry(1)}, Json::array({c.cert.certPem})); }, 1, true},
        {"more certificates than any branch has",
         [&] {
             Json many = Json::object();
             // 65 fillers and C's own make 66 certificates. C's is good, yet the entry is refused,
             // so the number alone decides.
             for (int i = 0; i < 65; ++i)
                 many["X" + std::to_string(i)] = "x";
             many["C"] = c.cert.certPem;
             return entriesMessage({c.entry(1)}, many);
         },
         0},
        {"a certificate far too long",
         [&] {
             return entriesMessage({c.entry(1)},
                                   Json{{"C", c.cert.certPem + std::string(10'000, 'A')}});
         },
         0},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        // Each case has a store of its own, as a certificate kept in one case would make C a known
        // signer in the next.
        MemoryStore store;
        if (one.knownSigner) runTask(store.keepSignerCertificates({{"C", c.cert.certPem}}));
        PeerExchange b(CommandLog(store, "B"), "t1", kTrusted);
        b.vouch(vouching("B", pack(one.revoked)));
        const Json message = one.message();
        const auto handed = static_cast<std::int64_t>(message["entries"].size());
        EXPECT_EQ(runTask(b.take(message)), one.taken);
        // The changed payload case hands over two entries and has one taken, so it must count 2 -
        // 1 = 1 clash.
        EXPECT_EQ(b.clashes(), handed - one.taken);
        EXPECT_EQ(static_cast<std::int64_t>(runTask(store.entriesAfter({}, 100)).size()),
                  one.taken);
        // Only a certificate that checked out marks its counter as one that signs.
        EXPECT_EQ(runTask(store.signerCertificates()).contains("C"),
                  one.knownSigner ||
                      (one.taken > 0 && message["entries"][0].contains("signature")));
    }
}

// The pin in the pack is not enough: the certificate must also be the branch authority's.
TEST_F(EntrySignaturesTest, ACertificatePinnedInThePackButNotIssuedByTheAuthorityIsRefused) {
    const Maker& c = of("C");
    backoffice::Authority foreign = backoffice::Authority::create("Branch CA");
    backoffice::IssuedCertificate forged = foreign.issue(c.key.publicPem, "C", "Mama");
    MemoryStore store;
    PeerExchange b(CommandLog(store, "B"), "t1", kTrusted);
    // The forged certificate is for C's real key and its fingerprint is the one pinned, so the
    // signature and the pin both hold. The issuer is all that is left to refuse it.
    b.vouch(vouching("B", pack({}, {{"C", forged.fingerprint}})));
    EXPECT_EQ(runTask(b.take(entriesMessage({c.entry(1)}, Json{{"C", forged.certPem}}))), 0);
    EXPECT_EQ(b.clashes(), 1);
}

// A counter that lost its log learns where its numbering stands from its own entries handed
// back, but only from those it signed: planted ones in its name could push its numbers on.
TEST_F(EntrySignaturesTest, OnlyItsOwnSignedEntriesTellACounterWhereItsNumberingStands) {
    const Maker& b = of("B");
    MemoryStore store;
    PeerExchange exchange(CommandLog(store, "B", b.signing()), "t1", kTrusted);
    exchange.vouch(vouching("B"));
    // Entry 5 carries the signature B made for entry 6: made with the right key, but over another
    // text.
    LogEntry forged = b.entry(5);
    forged.signature = b.entry(6).signature;
    runTask(exchange.take(
        entriesMessage({b.entry(1), b.entry(2), b.entry(3), of("A").sign(test::entry("B", 4)),
                        forged, test::entry("B", 6)},
                       Json{{"B", of("A").cert.certPem}})));
    // Entries 1 to 3 carry B's own signatures. Entry 4 is signed by A, 5 has the signature of 6,
    // and 6 has none, which makes the three clashes below. The message names A's certificate as
    // B's, and that changes nothing: B's own entries 1 to 3 still count and A's does not.
    EXPECT_EQ(exchange.ownHeadSeen(), 3);
    EXPECT_EQ(exchange.clashes(), 3);
    // Own entries handed back only tell the head; none of them is stored, not even the three that
    // checked out.
    EXPECT_TRUE(runTask(store.vector()).empty());

    // A counter that does not sign learns as before.
    PeerExchange unsignedOne(CommandLog(store, "B"), "t1", kTrusted);
    // The vouching is the same as for the signing counter. The log made without a signer is what
    // lets the unsigned entries count here.
    unsignedOne.vouch(vouching("B"));
    runTask(unsignedOne.take(entriesMessage({test::entry("B", 1), test::entry("B", 2)}, nullptr)));
    EXPECT_EQ(unsignedOne.ownHeadSeen(), 2);
}

// A connects to B over a link in memory and they swap what each lacks.
void converse(PeerExchange& a, PeerExchange& b, const std::string& aId) {
    // Both links are declared before the accepting task that uses them, so they outlive it.
    test::MemoryLink linkA, linkB;
    test::MemoryLink::join(linkA, linkB);
    auto accepting = converseAsAccepting(b, linkB, aId, [](std::int64_t) {});
    runTask(converseAsConnecting(a, linkA));
    // The connecting side is through by now. Hanging up ends the link for the accepting side, so
    // that waiting for its task below does not wait for a message that never comes.
    linkB.hangUp();
    runTask(std::move(accepting));
}

// A and C sign, D runs a program that does not; B relays between them. Every counter ends with
// every entry, and the signatures arrive byte for byte as their makers made them.
TEST_F(EntrySignaturesTest, ABranchOfSigningAndUnsignedCountersConvergesThroughARelay) {
    std::map<std::string, std::unique_ptr<MemoryStore>> stores;
    for (const char* id : {"A", "B", "C", "D"})
        stores[id] = std::make_unique<MemoryStore>();
    // A new exchange for each conversation, over the counter's lasting store. What one
    // conversation leaves for the next has to be in the store, and the clash counts start at
    // nought each time.
    auto exchange = [&](const std::string& id) {
        PeerExchange out(CommandLog(*stores[id], id), "t1", kTrusted);
        out.vouch(vouching(id));
        return out;
    };
    auto record = [&](const std::string& id, int count, bool signs) {
        CommandLog log(*stores[id], id, signs ? of(id).signing() : EntrySigner{});
        for (int i = 0; i < count; ++i)
            runTask(log.record("sale", Json{{"total_kobo", 100 * (i + 1)}}, "etag", "u-1"));
    };
    record("A", 3, true);
    record("C", 2, true);
    record("D", 4, false);
    // A, C and D never talk to each other, only to B. Each swap goes both ways, so after the first
    // three B holds all 3 + 2 + 4 = 9 entries and D does too. A still lacks the 6 of C and D, and
    // C the 4 of D; the calls B makes afterwards bring them.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"A", "B"}, {"C", "B"}, {"D", "B"}, {"B", "A"}, {"B", "C"}, {"B", "D"}}) {
        PeerExchange connecting = exchange(from);
        PeerExchange accepting = exchange(to);
        converse(connecting, accepting, from);
        EXPECT_EQ(connecting.clashes() + accepting.clashes(), 0) << from << " to " << to;
    }
    const Vector all{{"A", 3}, {"C", 2}, {"D", 4}};
    for (const auto& [id, store] : stores) {
        EXPECT_EQ(runTask(store->vector()), all) << id;
        // What each holds of A and C is what A and C recorded, signature and all.
        for (const char* maker : {"A", "C"}) {
            auto mine = runTask(stores[maker]->entriesAfter({}, 100));
            auto theirs = runTask(store->entriesAfter({}, 100));
            for (const LogEntry& original : mine) {
                // By now the maker's store holds the entries of the others as well, and only those
                // it recorded itself are compared.
                if (original.stationId != maker) continue;
                auto held = std::find_if(theirs.begin(), theirs.end(),
                                         [&](const LogEntry& e) { return e.id == original.id; });
                ASSERT_NE(held, theirs.end());
                // Without this, two missing signatures would compare as equal below and the test
                // would pass with nothing signed.
                EXPECT_FALSE(original.signature.empty());
                EXPECT_EQ(held->signature, original.signature) << id;
            }
        }
    }
    // D never signed, so no one takes it for a counter that does.
    EXPECT_FALSE(runTask(stores["B"]->signerCertificates()).contains("D"));
    // D does not sign, yet it keeps A's certificate, which reached it through B. Not signing does
    // not stop a counter from checking those that do.
    EXPECT_EQ(runTask(stores["D"]->signerCertificates()).count("A"), 1u);

    // Once A is known to sign, C cannot pass off an unsigned entry in A's name.
    PeerExchange c = exchange("C");
    PeerExchange d = exchange("D");
    // Put straight into C's store, past the checks an exchange would make. Number 4 follows the 3
    // that D holds of A, so C has something to offer that D lacks.
    runTask(stores["C"]->insertMany({test::entry("A", 4)}));
    converse(c, d, "C");
    EXPECT_EQ(runTask(stores["D"]->vector())["A"], 3);
    EXPECT_EQ(d.clashes(), 1);
}

} // namespace
} // namespace movani
