// The cost of trust, each beside its plain physical operation in the same iterations: verifying a
// ~2 MB signed pack body (canonical bytes + Ed25519) against OpenSSL verifying the same signature
// over bytes made once; and one PIN check at the back office's usual cost (m = 19456 KiB, t = 2,
// p = 1) against libargon2 hashing the same PIN with the same salt.
#include <memory>

#include <argon2.h>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "core/canonical_json.h"
#include "crypto/base64.h"
#include "crypto/pin_verifier.h"
#include "crypto/signatures.h"
#include "interleaved.h"
#include "support/signing.h"

using namespace movani;
using bench::check;

namespace {

// Builds the body that BM_VerifyPack signs, changes and verifies. Rows vary only through i, so
// each run gets the same content; the 40 category ids repeat, product 41 being in c-1 again.
Json bigBody() {
    Json products = Json::array();
    for (int i = 0; i < 9000; ++i) {
        std::string id = "p-" + std::to_string(i);
        products.push_back(Json::array(
            {id, "Product " + id + " — Ọ̀yọ́ special", "c-" + std::to_string(i % 40), "single",
             "SKU" + std::to_string(i), "6150000" + std::to_string(i), 150000 + i, nullptr, nullptr,
             nullptr, true, nullptr,
             Json::array({Json::array({id + "-s", "Small", "", "", 100000 + i, nullptr, nullptr}),
                          Json::array({id + "-l", "Large", "", "", 200000 + i, nullptr, nullptr})}),
             Json::array({"g-1", "g-2"})}));
    }
    return Json{{"station", Json{{"id", "st-1"}}}, {"price_book", Json{{"products", products}}}};
}

// OpenSSL's Ed25519 verification of `message`, nothing of ours around it.
bool opensslVerifies(const Bytes& key, const Bytes& message, const Bytes& signature) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // A null key or context ends the chain before OpenSSL is handed it. Ed25519 hashes internally,
    // hence the null digest, and it needs the one-shot EVP_DigestVerify. Failures may be 0 or
    // negative, so only 1 counts as verified.
    return pkey && ctx &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

void BM_VerifyPack(benchmark::State& state) {
    test::TestAuthority authority;
    const Json body = bigBody();
    const std::string signature = authority.sign(body);
    // Made once, outside the timed pair: the anchor gets these ready bytes with the decoded key
    // and signature, while verifySignedNow is handed the body and the base64 texts on each call.
    const Bytes bytes = canonicalBytes(body);
    const std::optional<Bytes> key = base64Decode(authority.publicKey());
    const std::optional<Bytes> raw = base64Decode(signature);
    check(key && raw, "the key and signature decode");
    // One changed character, st-1 to st-2, under the old signature must be refused before timing
    // starts; a verifier that accepted everything would otherwise pass the checks below.
    Json tampered = body;
    tampered["station"]["id"] = "st-2";
    check(!verifySignedNow(tampered, authority.publicKey(), signature), "a changed body refused");
    bench::alternate(
        state,
        [&] { check(verifySignedNow(body, authority.publicKey(), signature), "pack verified"); },
        [&] { check(opensslVerifies(*key, bytes, *raw), "anchor verified"); });
    state.counters["body_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_VerifyPack)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_CheckPin(benchmark::State& state) {
    // printf 0000 | argon2 longer-salt-value-here -id -t 2 -k 19456 -p 1 -l 32 -r
    const std::string hash = "ndQqy5x99bB4wDEWjz4j+gJBGE2nfMTBYrP5mtHLloY=";
    const std::string salt = "longer-salt-value-here";
    // m, t, p and len repeat the arguments given to libargon2 below, and the salt is the same 22
    // bytes in base64. Changing one side alone makes its hash miss the expected one.
    const Json verifier{{"alg", "argon2id"},
                        {"v", 19},
                        {"m", 19456},
                        {"t", 2},
                        {"p", 1},
                        {"len", 32},
                        {"salt", base64Encode(bytesOf(salt))},
                        {"hash", hash}};
    const std::optional<Bytes> expected = base64Decode(hash);
    // Checked first because the anchor dereferences expected and compares it with a 32-byte
    // buffer.
    check(expected && expected->size() == 32, "the hash decodes");
    check(!checkPinNow("0001", verifier), "a wrong PIN refused");
    bench::alternate(
        state, [&] { check(checkPinNow("0000", verifier), "PIN matched"); },
        [&] {
            // A new zeroed buffer for each call, so a match cannot be left over from an earlier
            // one. libargon2 takes t before m, the reverse of the verifier, and 4 is the PIN's
            // length without its terminator.
            Bytes out(32);
            check(argon2id_hash_raw(2, 19456, 1, "0000", 4, salt.data(), salt.size(), out.data(),
                                    out.size()) == ARGON2_OK &&
                      out == *expected,
                  "anchor hash");
        });
}
BENCHMARK(BM_CheckPin)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
