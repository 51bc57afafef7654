// The cost of trust: verifying a ~2 MB signed pack body (canonical bytes + Ed25519), and one PIN
// check at the back office's usual cost (m = 19456 KiB, t = 2, p = 1).
#include <benchmark/benchmark.h>

#include "core/canonical_json.h"
#include "crypto/base64.h"
#include "crypto/pin_verifier.h"
#include "crypto/signatures.h"
#include "support/signing.h"

using namespace movani;

namespace {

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

void BM_VerifyPack(benchmark::State& state) {
    test::TestAuthority authority;
    const Json body = bigBody();
    const std::string signature = authority.sign(body);
    const auto bytes = canonicalBytes(body).size();
    for (auto _ : state) {
        if (!verifySignedNow(body, authority.publicKey(), signature))
            state.SkipWithError("refused");
    }
    state.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_VerifyPack)->Unit(benchmark::kMillisecond);

void BM_CheckPin(benchmark::State& state) {
    // printf 0000 | argon2 longer-salt-value-here -id -t 2 -k 19456 -p 1 -l 32 -r
    const Json verifier{{"alg", "argon2id"},
                        {"v", 19},
                        {"m", 19456},
                        {"t", 2},
                        {"p", 1},
                        {"len", 32},
                        {"salt", base64Encode(bytesOf("longer-salt-value-here"))},
                        {"hash", "ndQqy5x99bB4wDEWjz4j+gJBGE2nfMTBYrP5mtHLloY="}};
    for (auto _ : state) {
        if (!checkPinNow("0000", verifier)) state.SkipWithError("no match");
    }
}
BENCHMARK(BM_CheckPin)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
