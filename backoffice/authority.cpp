/*
 * Keeps two private keys and works with them: an Ed25519 key signs canonical JSON, and a P-256 key
 * with its self-signed CA certificate issues certificates for counters. An Authority comes from
 * `create`, or from `load` with the fields that `stored` returned; both finish in `_derive`, which
 * fills in the public key and key id. The PEM texts are the lasting state, and `sign` and `issue`
 * parse them again on each call. The free functions cover random hex, SHA-256, Argon2id for PINs
 * and passwords, and time-based one-time codes. OpenSSL failures are mostly raised through
 * `check`, and owning pointers release the objects when it throws.
 */
#include "backoffice/authority.h"

#include "data/roster_pack.h"

#include <argon2.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

#include "core/canonical_json.h"
#include "core/ids.h"
#include "crypto/base64.h"

namespace movani::backoffice {
namespace {

// The free function is part of the type, so an owning pointer stores no deleter and cannot be
// paired with the wrong one at run time.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BigNum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using Name = std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>>;

// `what` finishes the sentence "OpenSSL failed to ...", so pass a verb phrase.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("OpenSSL failed to ") + what);
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the text must be copied out before the BIO is
    // freed.
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string privatePem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // With no cipher given the key is written unencrypted: the returned text is as secret as the
    // key itself.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "write a private key");
    return bioText(bio.get());
}

std::string certPem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "write a certificate");
    return bioText(bio.get());
}

Key readPrivate(const std::string& pem) {
    // The BIO reads `pem` in place without copying it, so the string must stay alive until parsing
    // is done.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "read a stored private key");
    return key;
}

Cert readCert(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(cert != nullptr, "read a stored certificate");
    return cert;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context tells OpenSSL whose keys to use: "hash" is taken from `cert` and "keyid" from
    // `issuer`. The public key of `cert` must therefore be set before its key identifier is added.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(extension != nullptr, "make a certificate extension");
    // X509_add_ext stores a copy, so the original is still ours to free.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// `seconds` from the Clock's now: certificates follow the same time as everything else.
void setTime(ASN1_TIME* field, long seconds) {
    std::time_t now = nowSeconds();
    check(X509_time_adj_ex(field, 0, seconds, &now) != nullptr, "set a certificate time");
}

std::string asnTimeIso(const ASN1_TIME* time) {
    std::tm parts{};
    check(ASN1_TIME_to_tm(time, &parts) == 1, "read a certificate time");
    // timegm reads the fields as UTC, where mktime would apply the machine's time zone.
    return isoUtc(timegm(&parts));
}

// A positive random serial of 64 bits; the top bit is cleared so DER never needs a sign byte.
BigNum randomSerial() {
    Bytes raw = secureRandomBytes(8);
    // Setting 0x10 also keeps the first byte from being zero, so the serial has its full eight
    // bytes: 0xFF becomes 0x7F and 0x00 becomes 0x10.
    raw[0] = static_cast<unsigned char>((raw[0] & 0x7F) | 0x10);
    return BigNum(BN_bin2bn(raw.data(), raw.size(), nullptr));
}

void setName(X509_NAME* name, const std::string& commonName, const std::string& organisation) {
    auto bytes = [](const std::string& text) {
        return reinterpret_cast<const unsigned char*>(text.c_str());
    };
    // An empty organisation is left out of the name altogether instead of being written as a blank
    // entry.
    if (!organisation.empty()) {
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, bytes(organisation), -1, -1, 0);
    }
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, bytes(commonName), -1, -1, 0);
}

std::string hexOf(const unsigned char* data, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // The high half goes first and both halves are written, so 0x0A gives "0a" and the result
        // has two digits for each byte.
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0F]);
    }
    return out;
}

std::optional<Bytes> base32Decode(const std::string& text) {
    Bytes out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Padding and spaces are skipped wherever they stand, so a secret written in groups
        // decodes the same.
        if (c == '=' || c == ' ') continue;
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a';
        else if (c >= '2' && c <= '7')
            value = c - '2' + 26;
        else
            return std::nullopt;
        // Each character adds five bits at the low end, and a byte is taken as soon as eight are
        // waiting. "MY" is 12 and 24, or 01100 11000: it yields 0x66, and the last two bits are
        // dropped. Old bits simply move out at the top of `buffer`, which does no harm because
        // only the newest ones are read.
        buffer = (buffer << 5) | static_cast<unsigned>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    // Text too short for one byte, such as "A", counts as undecodable, so no code is computed with
    // an empty key.
    if (out.empty()) return std::nullopt;
    return out;
}

} // namespace

Authority Authority::create(const std::string& caName) {
    Authority authority;
    Key signing(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    check(signing != nullptr, "make the signing key");
    Key caKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(caKey != nullptr, "make the CA key");

    Cert ca(X509_new());
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(ca.get(), 2);
    BigNum serial = randomSerial();
    BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(ca.get()));
    setTime(X509_getm_notBefore(ca.get()), -3600);
    setTime(X509_getm_notAfter(ca.get()), 10L * 365 * 24 * 3600);
    setName(X509_get_subject_name(ca.get()), caName, "Movani Back Office");
    // Issuer and subject are the same name, which together with signing by its own key makes this
    // a self-signed root.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    X509_set_pubkey(ca.get(), caKey.get());
    // pathlen:0 lets this CA sign counter certificates but no further CA below it.
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Needs the public key set above, and gives `issue` the identifier that counter certificates
    // point back to.
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers all the fields set before it; a later change
    // would make it invalid.
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "sign the CA certificate");

    authority._signingKeyPem = privatePem(signing.get());
    authority._caKeyPem = privatePem(caKey.get());
    authority._caCertPem = certPem(ca.get());
    authority._derive();
    return authority;
}

// The field names must stay the same as in `stored`. An unreadable signing key or CA certificate
// throws here through `_derive`, not at first use.
Authority Authority::load(const Json& stored) {
    Authority authority;
    authority._signingKeyPem = requireString(stored, "signing_key_pem");
    authority._caKeyPem = requireString(stored, "ca_key_pem");
    authority._caCertPem = requireString(stored, "ca_cert_pem");
    authority._derive();
    return authority;
}

Json Authority::stored() const {
    // Holds both private keys in plain PEM, so treat the result as a secret.
    return Json{{"signing_key_pem", _signingKeyPem},
                {"ca_key_pem", _caKeyPem},
                {"ca_cert_pem", _caCertPem}};
}

void Authority::_derive() {
    Key signing = readPrivate(_signingKeyPem);
    Bytes raw(32);
    std::size_t length = raw.size();
    // An Ed25519 public key is 32 raw bytes; those bytes, not a PEM text, are what gets published
    // and hashed into the key id.
    check(EVP_PKEY_get_raw_public_key(signing.get(), raw.data(), &length) == 1 && length == 32,
          "read the signing key");
    _publicKey = base64Encode(raw);
    // The key id names the key, so a counter enrolled against another key never confuses the two.
    _keyId = "bo-" + sha256Hex(std::string(raw.begin(), raw.end())).substr(0, 12);
    // The parsed certificate is thrown away; the call is here to fail early on a damaged one.
    readCert(_caCertPem);
}

std::string Authority::sign(const Json& value) const {
    Key key = readPrivate(_signingKeyPem);
    // The signature covers the canonical bytes, so a verifier must bring the value into the same
    // form before checking it.
    Bytes message = canonicalBytes(value);
    std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
    Bytes signature(64);
    std::size_t length = signature.size();
    // Ed25519 hashes internally, so no digest may be named and the message goes in with one call.
    // The signature is 64 bytes long.
    check(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
              EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(),
                             message.size()) == 1,
          "sign");
    return base64Encode(signature);
}

IssuedCertificate Authority::issue(const std::string& publicKeyPem, const std::string& commonName,
                                   const std::string& organisation) const {
    Bio bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
    Key subjectKey(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    char group[32] = {};
    std::size_t groupLength = 0;
    // The key type is tested first, since only an EC key has a "group" to ask for. "prime256v1" is
    // OpenSSL's name for P-256. A bad key throws invalid_argument, unlike the runtime_error of a
    // failure on our side.
    if (subjectKey == nullptr || EVP_PKEY_get_base_id(subjectKey.get()) != EVP_PKEY_EC ||
        EVP_PKEY_get_utf8_string_param(subjectKey.get(), "group", group, sizeof group,
                                       &groupLength) != 1 ||
        std::string(group) != "prime256v1") {
        throw std::invalid_argument("The public key must be a P-256 key in PEM form.");
    }
    Key caKey = readPrivate(_caKeyPem);
    Cert ca = readCert(_caCertPem);

    Cert cert(X509_new());
    X509_set_version(cert.get(), 2);
    BigNum serial = randomSerial();
    BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()));
    // A day back, so a counter whose clock is slow by hours still accepts a new colleague.
    setTime(X509_getm_notBefore(cert.get()), -24L * 3600);
    setTime(X509_getm_notAfter(cert.get()), 2L * 365 * 24 * 3600);
    setName(X509_get_subject_name(cert.get()), commonName, organisation);
    // Must equal the CA's subject exactly, because verifiers find the issuer by this name.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
    X509_set_pubkey(cert.get(), subjectKey.get());
    addExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyAgreement");
    // Counters are both ends of the shop-network TLS link.
    addExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth,clientAuth");
    addExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid");
    check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "sign a counter certificate");

    IssuedCertificate issued;
    issued.certPem = certPem(cert.get());
    // BN_bn2hex allocates the text with OpenSSL's allocator, so it has to go back through
    // OPENSSL_free.
    char* serialHex = BN_bn2hex(serial.get());
    issued.serial = certSerialForm(serialHex);
    OPENSSL_free(serialHex);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // The digest covers the whole encoded certificate including its signature, so it can only be
    // taken after signing.
    check(X509_digest(cert.get(), EVP_sha256(), digest, &digestLength) == 1, "hash a certificate");
    issued.fingerprint = hexOf(digest, digestLength);
    issued.notBefore = asnTimeIso(X509_get0_notBefore(cert.get()));
    issued.notAfter = asnTimeIso(X509_get0_notAfter(cert.get()));
    return issued;
}

std::string randomHex(std::size_t count) {
    // `count` is in bytes: randomHex(32) returns 64 characters.
    Bytes raw = secureRandomBytes(count);
    return hexOf(raw.data(), raw.size());
}

std::string sha256Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    check(EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) == 1,
          "hash");
    return hexOf(digest, length);
}

Json makePinVerifier(const std::string& pin, std::uint32_t memoryKib, std::uint32_t passes) {
    constexpr std::uint32_t lanes = 1;
    constexpr std::size_t hashLength = 32;
    Bytes salt = secureRandomBytes(16);
    Bytes hash(hashLength);
    if (argon2id_hash_raw(passes, memoryKib, lanes, pin.data(), pin.size(), salt.data(),
                          salt.size(), hash.data(), hash.size()) != ARGON2_OK) {
        throw std::runtime_error("Argon2id failed to hash a PIN");
    }
    Json verifier = Json::object();
    verifier["alg"] = "argon2id";
    verifier["v"] = 19;
    // The cost settings are stored beside the salt and hash, so a verifier made with other
    // settings can still be checked.
    verifier["m"] = memoryKib;
    verifier["t"] = passes;
    verifier["p"] = lanes;
    verifier["len"] = hashLength;
    verifier["salt"] = base64Encode(salt);
    verifier["hash"] = base64Encode(hash);
    return verifier;
}

std::string hashPassword(const std::string& password) {
    Bytes salt = secureRandomBytes(16);
    constexpr std::uint32_t passes = 2, memoryKib = 8192, lanes = 1;
    constexpr std::size_t hashLength = 32;
    // The encoded form holds the settings and the salt as well as the hash, which is why
    // passwordMatches needs nothing else. The length includes the closing NUL.
    std::size_t encodedLength =
        argon2_encodedlen(passes, memoryKib, lanes, salt.size(), hashLength, Argon2_id);
    std::string encoded(encodedLength, '\0');
    if (argon2id_hash_encoded(passes, memoryKib, lanes, password.data(), password.size(),
                              salt.data(), salt.size(), hashLength, encoded.data(),
                              encoded.size()) != ARGON2_OK) {
        throw std::runtime_error("Argon2id failed to hash a password");
    }
    // Cuts the string at the NUL, which would otherwise be stored as part of it.
    encoded.resize(encoded.find('\0'));
    return encoded;
}

bool passwordMatches(const std::string& password, const std::string& encoded) {
    // An account without a stored hash matches no password, not even an empty one.
    return !encoded.empty() &&
           argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

std::string totpCode(const std::string& base32Secret, std::time_t when) {
    auto secret = base32Decode(base32Secret);
    if (!secret) return {};
    // Codes change every 30 seconds: times 30 to 59 are step 1, and 60 begins step 2.
    auto step = static_cast<std::uint64_t>(when) / 30;
    unsigned char counter[8];
    // HMAC must see the step as eight bytes with the highest first, so the array is filled from
    // its end.
    for (int i = 7; i >= 0; --i) {
        counter[i] = static_cast<unsigned char>(step & 0xFF);
        step >>= 8;
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    if (HMAC(EVP_sha1(), secret->data(), static_cast<int>(secret->size()), counter, sizeof counter,
             mac, &macLength) == nullptr) {
        return {};
    }
    // The low four bits of the last byte choose where to read, from 0 to 15. A SHA-1 MAC has 20
    // bytes, so the four bytes taken end at index 18 at the latest.
    int offset = mac[macLength - 1] & 0x0F;
    std::uint32_t binary = (static_cast<std::uint32_t>(mac[offset] & 0x7F) << 24) |
                           (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                           (static_cast<std::uint32_t>(mac[offset + 2]) << 8) |
                           static_cast<std::uint32_t>(mac[offset + 3]);
    // The remainder may have fewer than six digits; zeros are put in front, so 42 becomes
    // "000042".
    std::string code = std::to_string(binary % 1000000);
    return std::string(6 - code.size(), '0') + code;
}

std::optional<std::int64_t> totpStep(const std::string& base32Secret, const std::string& code,
                                     std::time_t when) {
    // Both sides of the comparison below must have six bytes to read.
    if (code.size() != 6) return std::nullopt;
    // Tries the current step, then the one before, then the one after, to allow for clocks that
    // differ a little.
    for (std::time_t drift : {0, -30, 30}) {
        std::string expected = totpCode(base32Secret, when + drift);
        // An undecodable secret gives an empty code, which must not reach the six-byte comparison.
        if (!expected.empty() && CRYPTO_memcmp(expected.data(), code.data(), 6) == 0) {
            // Returns the step the code belongs to, not the current one, so setPin can mark
            // exactly that code as spent. At time 100, in step 3, a code made at 70 gives 2.
            return static_cast<std::int64_t>(when + drift) / 30;
        }
    }
    return std::nullopt;
}

} // namespace movani::backoffice
