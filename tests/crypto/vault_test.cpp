#include "crypto/vault.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/memory_secrets.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;

class VaultTest : public testing::Test {
protected:
    PluginRegistrar plugins;
    std::shared_ptr<test::MemorySecrets> state = test::registerMemorySecrets(plugins);
    DeviceSecretStore secrets = createPlatformSecretStore(plugins);
    Vault vault{secrets};
};

TEST_F(VaultTest, OpensWhatItSealedWithAFreshNonceEachTime) {
    for (std::string text : {std::string(), std::string("pack"), std::string("₦1,500 — Ọ̀yọ́ 🍺"),
                             std::string(100000, 'x')}) {
        std::string sealed = runTask(vault.seal(text));
        EXPECT_EQ(runTask(vault.open(sealed)), text);
        EXPECT_EQ(base64Decode(sealed)->size(), 12 + text.size() + 16);
    }
    EXPECT_NE(runTask(vault.seal("same")), runTask(vault.seal("same")));
    EXPECT_EQ(base64Decode(state->values.at("storage_key"))->size(), 32u);
}

TEST_F(VaultTest, AnyFlippedBitOrShortInputOpensAsNothing) {
    Bytes sealed = *base64Decode(runTask(vault.seal("staff and prices")));
    for (std::size_t bit = 0; bit < sealed.size() * 8; ++bit) {
        Bytes spoiled = sealed;
        spoiled[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        ASSERT_EQ(runTask(vault.open(base64Encode(spoiled))), std::nullopt) << bit;
    }
    EXPECT_EQ(runTask(vault.open(base64Encode(Bytes(27, 0)))), std::nullopt);
    EXPECT_EQ(runTask(vault.open("not base64")), std::nullopt);
    // Exactly nonce and tag: an empty text, but only if the tag matches.
    EXPECT_EQ(runTask(vault.open(base64Encode(Bytes(28, 0)))), std::nullopt);
}

TEST(VaultBytes, InvalidUtf8InsideOpensAsNothing) {
    Bytes key(32, 7), nonce(12, 1);
    EXPECT_EQ(openBytes(key, sealBytes(key, nonce, "ok")), "ok");
    EXPECT_EQ(openBytes(key, sealBytes(key, nonce, "\xC3\x28")), std::nullopt);
    EXPECT_EQ(openBytes(Bytes(32, 8), sealBytes(key, nonce, "ok")), std::nullopt);
}

TEST_F(VaultTest, AfterDeleteAllOldSealsAreLostAndANewKeyIsMade) {
    std::string old = runTask(vault.seal("before"));
    std::string oldKey = state->values.at("storage_key");
    runTask(secrets.deleteAll());
    Vault fresh(secrets); // the next program start: nothing cached
    std::string sealed = runTask(fresh.seal("after"));
    EXPECT_NE(state->values.at("storage_key"), oldKey);
    EXPECT_EQ(runTask(fresh.open(old)), std::nullopt);
    EXPECT_EQ(runTask(fresh.open(sealed)), "after");
}

TEST_F(VaultTest, TwoOverlappingFirstSealsShareOneKey) {
    state->deferred = true; // the protected store answers later, so both seals find no key
    QCoro::Task<std::string> first = vault.seal("first");
    QCoro::Task<std::string> second = vault.seal("second");
    const std::string a = runTask(std::move(first));
    const std::string b = runTask(std::move(second));
    Vault restarted(secrets); // the next program start reads the stored key
    EXPECT_EQ(runTask(restarted.open(a)), "first");
    EXPECT_EQ(runTask(restarted.open(b)), "second");
    EXPECT_EQ(runTask(vault.open(a)), "first");
}

TEST_F(VaultTest, AnUnreadableStoreOpensAsNothingAndFailsToSeal) {
    PluginRegistrar empty; // no plug-in answers
    DeviceSecretStore missing = createPlatformSecretStore(empty);
    Vault orphan(missing);
    EXPECT_EQ(runTask(orphan.open(runTask(vault.seal("x")))), std::nullopt);
    // A sentence for staff; the plug-in's own text is kept behind it.
    try {
        runTask(orphan.seal("x"));
        ADD_FAILURE() << "sealed without a protected store";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), kSecretStoreFailed);
        EXPECT_NE(error.detail().find("movani/secure_storage"), std::string::npos);
    }
    // A damaged key is a sentence too, never the cipher's or the decoder's own text.
    state->values["storage_key"] = "not a key";
    Vault damaged(secrets);
    try {
        runTask(damaged.seal("x"));
        ADD_FAILURE() << "sealed under a damaged key";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), kSealFailed);
        EXPECT_FALSE(error.detail().empty());
    }
}

} // namespace
} // namespace movani
