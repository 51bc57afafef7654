/*
 * Ties a signed record to the one counter it should come from, testing from the outside in: a
 * certificate is present, the given authority issued it, its fingerprint is the registered one,
 * and its key verifies the signature. The first test that fails supplies the sentence.
 */
#include "backoffice/record_signature.h"

#include "crypto/entry_signing.h"

namespace movani::backoffice {

std::optional<std::string> signatureProblem(const Json& record, const LogEntry& entry,
                                            const Station& owner, const std::string& caCertPem) {
    if (entry.signature.empty()) return std::nullopt;
    const Json* sent = member(record, "certificate");
    if (sent == nullptr || !sent->is_string())
        return "The record is signed, but its counter's certificate did not come with it.";
    std::shared_ptr<const SignerCertificate> certificate =
        SignerCertificate::fromPem(sent->get<std::string>());
    if (!certificate || !certificate->issuedBy(caCertPem, Clock::now()))
        return "The record's certificate was not issued by this business.";
    if (certificate->fingerprint() != owner.certFingerprint)
        return "The record's certificate is not the one its counter was registered with.";
    // Stays false when signedText or verify throws, so a check that cannot finish refuses the
    // record.
    bool holds = false;
    try {
        holds = certificate->verify(entry.signedText(), entry.signature);
    } catch (const std::exception&) {
        // A record with no canonical form was never signed.
    }
    if (!holds) return "The record's signature is not its counter's.";
    return std::nullopt;
}

} // namespace movani::backoffice
