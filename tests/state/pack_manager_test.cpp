/*
 * Checks how signed packs and leases are taken from a delivery, stored, and restored at the next
 * start. A test authority signs bodies into envelopes, the fixture wraps these into deliveries,
 * and accept judges them against an identity that holds the authority's public key and key id. The
 * pack goes through the vault before it reaches the store, while the lease is stored unsealed. A
 * second PackManager on the same store and vault plays the restarted program and has nothing until
 * load is called. Stores and secrets that fail or answer late bring about the error and overlap
 * cases.
 */
#include "state/pack_manager.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/canonical_json.h"
#include "core/errors.h"
#include "support/failing_store.h"
#include "support/fake_clock.h"
#include "support/memory_secrets.h"
#include "support/pack_fixture.h"
#include "support/run_task.h"
#include "support/signing.h"

namespace movani {
namespace {

using test::runTask;

// Builds an identity the way enrolment does, from a server answer. The station id, device id and
// authority key given here are what packs and leases are later checked against, so a test changes
// one of them to get a mismatch.
Identity identityFor(const std::string& stationId, const std::string& publicKey,
                     const std::string& keyId, const std::string& deviceId = "d-1") {
    Json answer = Json::parse(R"({"station":{"code":"C1"},"certificate":null})");
    answer["station"]["id"] = stationId;
    answer["device_id"] = deviceId;
    answer["authority"] = Json{{"public_key", publicKey}, {"key_id", keyId}};
    return Identity::fromEnrollment(answer, "http://127.0.0.1:8000", "mama",
                                    "2024-05-01T00:00:00Z");
}

// Only the body of a lease; it counts for nothing until leaseEnvelope signs it.
Json leaseFor(const std::string& stationId, const std::string& deviceId,
              const std::string& until = "2024-05-08T00:00:00Z") {
    return Json{{"station_id", stationId}, {"device_id", deviceId}, {"valid_until", until}};
}

// Gives each test its own authority, secrets, store and manager. The members depend on those above
// them: identity takes its key from authority, and packs works on store and vault, so the order of
// declaration matters.
class PackManagerTest : public testing::Test {
protected:
    // The etag is the same every time, so a test that sends a second pack sets pack_etag itself.
    // Without a lease the member is left out altogether and is not null.
    Json delivery(const Json& pack, std::optional<Json> lease = std::nullopt) {
        Json out{{"pack", pack}, {"pack_etag", "etag-1"}};
        if (lease) out["lease"] = *lease;
        return out;
    }
    // True means a new pack was taken. A delivery with only a lease gives false even when the
    // lease is taken.
    bool accept(const Json& d) { return runTask(packs.accept(identity, d)); }
    // Gives the refusal's sentence, or "(taken)" when nothing was thrown, so a pack accepted by
    // mistake shows up as a plain mismatch. Other exceptions pass through and fail the test.
    std::string rejection(const Json& d) {
        try {
            accept(d);
        } catch (const PackRejected& e) {
            return e.what();
        }
        return "(taken)";
    }

    test::TestAuthority authority;
    Identity identity = identityFor("st-lek-1", authority.publicKey(), authority.keyId());
    PluginRegistrar plugins;
    std::shared_ptr<test::MemorySecrets> secrets = test::registerMemorySecrets(plugins);
    // Must come after registerMemorySecrets, so that the registrar already has the in-memory
    // secrets when the platform store is made from it.
    DeviceSecretStore secretStore = createPlatformSecretStore(plugins);
    Vault vault{secretStore};
    // Behaves as a store until a key is named in failingWrites or failingReads.
    test::FailingStore store;
    PackManager packs{store, vault};
};

TEST_F(PackManagerTest, AGoodPackAndLeaseAreBothTakenAndStored) {
    EXPECT_TRUE(accept(delivery(authority.packEnvelope(test::packBody()),
                                authority.leaseEnvelope(leaseFor("st-lek-1", "d-1")))));
    ASSERT_TRUE(packs.pack());
    EXPECT_EQ(packs.pack()->branchCode(), "LEK");
    EXPECT_EQ(packs.etag(), "etag-1");
    ASSERT_TRUE(packs.lease());
    EXPECT_EQ(isoUtc(packs.lease()->validUntil()), "2024-05-08T00:00:00.000Z");
    // Sealed on disk, never in the clear.
    auto sealed = runTask(store.getValue("pack_sealed"));
    ASSERT_TRUE(sealed);
    // (Long texts: a three-letter code turns up in random ciphertext now and then.)
    EXPECT_EQ(sealed->find("Lekki Phase 1"), std::string::npos);
    EXPECT_EQ(sealed->find("12 Admiralty Way"), std::string::npos);
    EXPECT_TRUE(runTask(store.getValue("lease")));
}

TEST_F(PackManagerTest, ALeaseAloneIsTakenAndThePackStays) {
    accept(delivery(authority.packEnvelope(test::packBody())));
    auto before = packs.pack();
    // False because no pack came with it; the lease is checked separately below.
    EXPECT_FALSE(accept(Json{{"lease", authority.leaseEnvelope(leaseFor("st-lek-1", "d-1"))}}));
    EXPECT_EQ(packs.pack(), before);
    EXPECT_EQ(packs.etag(), "etag-1");
    EXPECT_TRUE(packs.lease());
}

TEST_F(PackManagerTest, RefusedPacksChangeNothing) {
    const Json goodLease = authority.leaseEnvelope(leaseFor("st-lek-1", "d-1"));
    accept(delivery(authority.packEnvelope(test::packBody())));
    auto inForce = packs.pack();
    // The sealed text itself, compared at the end to show that no refused pack was written over
    // it.
    auto storedBefore = runTask(store.getValue("pack_sealed"));

    const std::string signatureMessage =
        "The staff and price list from the server did not pass the signature check. It was not "
        "used. Tell the business owner.";
    Json tampered = authority.packEnvelope(test::packBody());
    // Changed after signing, so the signature no longer fits the body.
    tampered["body"]["price_book"]["products"][0][6] = 1; // one price changed
    Json otherKeyId = test::TestAuthority("k-other").packEnvelope(test::packBody());
    Json wrongAlg = authority.packEnvelope(test::packBody());
    wrongAlg["alg"] = "RS256";
    Json unsigned_ = authority.packEnvelope(test::packBody());
    unsigned_.erase("signature");
    Json otherStation = test::packBody();
    // Changed before signing, so the signature is good and it is the station check that refuses.
    // The same goes for the body without a station, which is treated as another station's.
    otherStation["station"]["id"] = "st-lek-2";
    Json noStation = test::packBody();
    noStation.erase("station");
    Json unreadable = test::packBody();
    // Signed and for the right station, but the products are a text where a list belongs, so it
    // gets past both checks and fails when read.
    unreadable["price_book"]["products"] = "lots";

    const std::pair<Json, std::string> cases[] = {
        {tampered, signatureMessage},
        {otherKeyId, signatureMessage},
        {wrongAlg, signatureMessage},
        {unsigned_, signatureMessage},
        {authority.packEnvelope(otherStation), "That staff list is for another station."},
        {authority.packEnvelope(noStation), "That staff list is for another station."},
    };
    for (const auto& [pack, message] : cases) {
        // Each refused pack comes with a good lease, which gives the check for a missing lease at
        // the end its meaning.
        EXPECT_EQ(rejection(delivery(pack, goodLease)), message) << pack.dump().substr(0, 80);
    }
    EXPECT_NE(rejection(delivery(authority.packEnvelope(unreadable))).find("could not be read"),
              std::string::npos);
    EXPECT_EQ(packs.pack(), inForce);
    EXPECT_EQ(runTask(store.getValue("pack_sealed")), storedBefore);
    EXPECT_FALSE(packs.lease()); // the lease of a refused delivery is not looked at
}

TEST_F(PackManagerTest, APackThatCannotBeSavedIsNotUsed) {
    accept(delivery(authority.packEnvelope(test::packBody())));
    const auto inForce = packs.pack();
    const auto storedBefore = runTask(store.getValue("pack_sealed"));
    Json newer = test::packBody();
    newer["pack_version"] = 43;
    Json newDelivery = delivery(authority.packEnvelope(newer));
    newDelivery["pack_etag"] = "etag-2";

    // Only the sealed pack fails to write. The new pack must not come into force in memory either,
    // or a restart would bring back a different one from the one in use.
    store.failingWrites = {"pack_sealed"};
    try {
        accept(newDelivery);
        ADD_FAILURE() << "taken without being saved";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), kDeliveryNotSaved);
        EXPECT_EQ(error.detail(), "disk I/O error");
    }
    EXPECT_EQ(packs.pack(), inForce);
    EXPECT_EQ(packs.etag(), "etag-1");
    EXPECT_EQ(runTask(store.getValue("pack_sealed")), storedBefore);

    // The same when the vault cannot seal: the protected store does not answer.
    store.failingWrites.clear();
    PluginRegistrar none;
    DeviceSecretStore missing = createPlatformSecretStore(none);
    Vault lockedOut(missing);
    // Shares the store with packs but has loaded nothing, so it must stay empty, and the pack
    // sealed earlier must still be there.
    PackManager orphan(store, lockedOut);
    EXPECT_THROW(runTask(orphan.accept(identity, newDelivery)), UserError);
    EXPECT_FALSE(orphan.pack());
    EXPECT_EQ(orphan.etag(), "");
    EXPECT_EQ(runTask(store.getValue("pack_sealed")), storedBefore);
}

TEST_F(PackManagerTest, WhatReachesTheCallerIsASentenceWithTheCauseBehindIt) {
    // A signed pack that does not read: the sentence alone, the reader's text behind it.
    Json unreadable = test::packBody();
    // The first entry of the list; the message counts from one, so it says "Staff entry 1".
    unreadable["staff"][0].erase("user_id");
    try {
        accept(delivery(authority.packEnvelope(unreadable)));
        ADD_FAILURE() << "an unreadable pack was taken";
    } catch (const UserError& error) { // PackRejected is one
        // Caught by reference to its base, so the cast can still tell the refusal from other user
        // errors.
        EXPECT_NE(dynamic_cast<const PackRejected*>(&error), nullptr);
        EXPECT_STREQ(error.what(), kPackUnreadable);
        EXPECT_EQ(error.detail(),
                  "Staff entry 1 of the roster pack: the member \"user_id\" is missing.");
    }

    // A store that cannot be read at start.
    store.failingReads = {"pack_sealed"};
    // A failed read is thrown to the caller, unlike the damaged values further down, which load
    // passes over without a word.
    PackManager restarted(store, vault);
    try {
        runTask(restarted.load(identity));
        ADD_FAILURE() << "loaded from a store that cannot be read";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), kStoredPackUnreadable);
        EXPECT_EQ(error.detail(), "database disk image is malformed");
    }

    // Stored values that no longer read are simply not loaded, whatever they hold.
    store.failingReads.clear();
    runTask(store.setValue("pack_sealed", "not sealed"));
    // Well-formed but nested 500 deep, and no lease. Load must come back without throwing.
    runTask(store.setValue("lease", std::string(500, '[') + std::string(500, ']')));
    PackManager damaged(store, vault);
    runTask(damaged.load(identity));
    EXPECT_FALSE(damaged.pack());
    EXPECT_FALSE(damaged.lease());
    // JSON that breaks off in the middle, tried on the same manager.
    runTask(store.setValue("lease", "{\"lease\": "));
    runTask(damaged.load(identity));
    EXPECT_FALSE(damaged.lease());
}

TEST_F(PackManagerTest, OverlappingDeliveriesLeaveThePackInForceStored) {
    // With the secrets answering late, the second accept begins while the first has not finished
    // sealing.
    secrets->deferred = true;
    Json second = test::packBody();
    second["pack_version"] = 43;
    Json laterDelivery = delivery(authority.packEnvelope(second));
    laterDelivery["pack_etag"] = "etag-2";
    QCoro::Task<bool> first =
        packs.accept(identity, delivery(authority.packEnvelope(test::packBody())));
    QCoro::Task<bool> later = packs.accept(identity, laterDelivery);
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(later)));
    EXPECT_EQ(packs.pack()->version(), 43);
    EXPECT_EQ(packs.etag(), "etag-2");
    // Memory showing 43 is not enough. If the first delivery had been written last, the restart
    // would bring the older pack back, so the stored one is checked too.
    PackManager restarted(store, vault);
    runTask(restarted.load(identity));
    ASSERT_TRUE(restarted.pack());
    EXPECT_EQ(restarted.pack()->version(), 43);
    EXPECT_EQ(restarted.etag(), "etag-2");
}

TEST_F(PackManagerTest, LeasesThatFailTheirCheckAreIgnored) {
    accept(Json{{"lease", authority.leaseEnvelope(leaseFor("st-lek-1", "d-1"))}});
    const Json kept = packs.lease()->json();
    // Valid until 2030, later than the lease in force, so it cannot be passed over merely for
    // being older.
    Json unsigned_ = authority.leaseEnvelope(leaseFor("st-lek-1", "d-1", "2030-01-01T00:00:00Z"));
    unsigned_.erase("signature");
    // The same key id with a different key: only the signature check can tell it apart.
    Json otherKey = test::TestAuthority("k-test", std::string(64, '2'))
                        .leaseEnvelope(leaseFor("st-lek-1", "d-1", "2030-01-01T00:00:00Z"));
    // In order: another device, another station, another key id, no signature, another key, no end
    // date, and a value that is no envelope at all.
    const Json cases[] = {
        authority.leaseEnvelope(leaseFor("st-lek-1", "d-other")),
        authority.leaseEnvelope(leaseFor("st-lek-2", "d-1")),
        test::TestAuthority("k-2").leaseEnvelope(leaseFor("st-lek-1", "d-1")),
        unsigned_,
        otherKey,
        authority.leaseEnvelope(Json{{"station_id", "st-lek-1"}, {"device_id", "d-1"}}),
        Json{{"lease", "soon"}, {"key_id", "k-test"}},
    };
    for (const auto& lease : cases) {
        // False says nothing here, as a good lease alone gives it too. The comparison with the
        // kept lease is the real check.
        EXPECT_FALSE(accept(Json{{"lease", lease}}));
        EXPECT_EQ(packs.lease()->json(), kept) << lease.dump();
    }
}

TEST_F(PackManagerTest, ARestartRestoresOnlyWhatStillVerifies) {
    accept(delivery(authority.packEnvelope(test::packBody()),
                    authority.leaseEnvelope(leaseFor("st-lek-1", "d-1"))));
    {
        PackManager restarted(store, vault);
        runTask(restarted.load(identity));
        ASSERT_TRUE(restarted.pack());
        EXPECT_EQ(restarted.pack()->body(), packs.pack()->body());
        EXPECT_EQ(restarted.etag(), "etag-1");
        EXPECT_TRUE(restarted.lease());
    }
    {
        test::TestAuthority newAuthority("k-new", std::string(64, '3'));
        PackManager reenrolled(store, vault);
        // The vault can still open the sealed pack, but neither pack nor lease verifies under the
        // new authority's key, so nothing is loaded.
        runTask(reenrolled.load(identityFor("st-lek-1", newAuthority.publicKey(), "k-new")));
        EXPECT_FALSE(reenrolled.pack());
        EXPECT_EQ(reenrolled.etag(), "");
        EXPECT_FALSE(reenrolled.lease());
        EXPECT_TRUE(runTask(store.getValue("pack_sealed"))); // left for the caller to clear
    }
    {
        runTask(secretStore.deleteAll()); // the storage key is gone
        // A new vault, as after a restart, has to ask the secret store for the key that was just
        // deleted.
        Vault fresh(secretStore);
        PackManager lostKey(store, fresh);
        runTask(lostKey.load(identity));
        EXPECT_FALSE(lostKey.pack());
        EXPECT_TRUE(lostKey.lease()); // not sealed, still verifies
    }
    packs.forget();
    EXPECT_FALSE(packs.pack());
    EXPECT_EQ(packs.etag(), "");
    EXPECT_FALSE(packs.lease());
}

// Read as binary so the bytes can be compared exactly. A missing file gives an empty string and no
// error.
std::string readFile(const std::string& name) {
    std::ifstream file(std::string(MOVANI_FIXTURES) + "/trust/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(PackManagerTest, APackSignedOutsideTheProgramIsAccepted) {
    const Json body = Json::parse(readFile("pack_body.json"));
    const std::string canonical = readFile("pack_body.canonical");
    const Bytes ours = canonicalBytes(body);
    // Compared before the signature is tried, so that a difference in the canonical form shows as
    // such and not as a failed signature.
    ASSERT_EQ(std::string(ours.begin(), ours.end()), canonical);

    Identity fixtureIdentity = identityFor("st-fix-1", readFile("authority_public.b64"), "k-fix");
    Json envelope{{"alg", "Ed25519"},
                  {"key_id", "k-fix"},
                  {"body", body},
                  {"signature", readFile("pack_signature.b64")}};
    // The delivery has neither etag nor lease; the pack is taken all the same.
    EXPECT_TRUE(runTask(packs.accept(fixtureIdentity, Json{{"pack", envelope}})));
    EXPECT_EQ(packs.pack()->branchCode(), "IKJ");
}

} // namespace
} // namespace movani
