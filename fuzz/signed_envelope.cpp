// Signatures over packs and leases: a body never verifies with a key or signature that came from
// anywhere but the authority, while the authority's own signature over the same body does, and
// stops doing so once the body changes.
//
// Input: 32 bytes of public key, 64 bytes of signature, then the body as JSON text.
#include "crypto/base64.h"
#include "crypto/signatures.h"
#include "fuzz_support.h"
#include "support/signing.h"

using namespace movani;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kKey = 32;
    constexpr std::size_t kSignature = 64;
    if (size < kKey + kSignature) return 0;
    const std::span<const std::uint8_t> key(data, kKey);
    const std::span<const std::uint8_t> signature(data + kKey, kSignature);
    const std::optional<Json> read =
        fuzz::jsonOf(data + kKey + kSignature, size - kKey - kSignature);
    if (!read) return 0;
    const Json& body = *read;
    static const test::TestAuthority authority;
    const std::string randomKey = base64Encode(key);
    const std::string randomSignature = base64Encode(signature);

    fuzz::require(!verifySignedNow(body, randomKey, randomSignature),
                  "a random key and signature verify");
    fuzz::require(!verifySignedNow(body, authority.publicKey(), randomSignature),
                  "a random signature verifies under the authority's key");
    // The same bytes taken as texts: Base64 that is not well formed never verifies either.
    const std::string keyText(reinterpret_cast<const char*>(key.data()), key.size());
    const std::string signatureText(reinterpret_cast<const char*>(signature.data()),
                                    signature.size());
    fuzz::require(!verifySignedNow(body, keyText, signatureText),
                  "texts that are not Base64 verify");
    fuzz::require(!verifySignedNow(body, authority.publicKey(), signatureText),
                  "a signature text that is not Base64 verifies");

    std::string good;
    try {
        good = authority.sign(body);
    } catch (const std::exception&) {
        return 0; // not signable (the writer refuses it); nothing more to compare
    }
    fuzz::require(verifySignedNow(body, authority.publicKey(), good),
                  "the authority's signature does not verify");
    fuzz::require(!verifySignedNow(body, randomKey, good),
                  "the authority's signature verifies under a random key");
    Json changed = Json::object();
    changed["signed"] = body;
    fuzz::require(!verifySignedNow(changed, authority.publicKey(), good),
                  "a signature verifies over another body");
    return 0;
}
