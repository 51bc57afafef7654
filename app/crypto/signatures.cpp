#include "crypto/signatures.h"

#include <memory>

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <openssl/evp.h>

#include "core/canonical_json.h"
#include "crypto/base64.h"

namespace movani {

bool ed25519Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

bool verifySignedNow(const Json& body, const std::string& publicKey, const std::string& signature) {
    try {
        auto key = base64Decode(publicKey);
        auto sig = base64Decode(signature);
        if (!key || !sig) return false;
        return ed25519Verify(*key, canonicalBytes(body), *sig);
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> verifySigned(Json body, std::string publicKey, std::string signature) {
    auto shared = std::make_shared<const Json>(std::move(body));
    auto check = [shared, publicKey, signature] {
        return verifySignedNow(*shared, publicKey, signature);
    };
    QFuture<bool> future = QtConcurrent::run(std::move(check));
    co_return co_await std::move(future);
}

} // namespace movani
