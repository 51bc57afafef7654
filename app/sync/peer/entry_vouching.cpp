/*
 * Decides whether a certificate may stand for a given station, and reads the certificates a
 * message carries. certificateOf() first has CheckedCertificates confirm that the authority issued
 * it, then applies the pack's trust rules. The first result is kept by PEM text; the second is
 * worked out on each call, so a changed pack or the passing of time counts.
 */
#include "sync/peer/entry_vouching.h"

#include <QSslCertificate>

#include "sync/peer/peer_trust.h"

namespace movani {

std::shared_ptr<const SignerCertificate>
CheckedCertificates::issued(const std::string& pem, const std::string& authorityPem, Instant now) {
    {
        std::lock_guard lock(_mutex);
        auto found = _kept.find(pem);
        if (found != _kept.end()) return found->second;
    }
    // Parsed and checked outside the lock, so other threads need not wait. Two may check the same
    // text at once; emplace keeps the first.
    std::shared_ptr<const SignerCertificate> certificate = SignerCertificate::fromPem(pem);
    if (!certificate || !certificate->issuedBy(authorityPem, now)) return nullptr;
    std::lock_guard lock(_mutex);
    // Certificates already handed out live on through their shared pointers.
    if (_kept.size() >= kMaxKept) _kept.clear();
    _kept.emplace(pem, certificate);
    return certificate;
}

std::shared_ptr<const SignerCertificate>
EntryVouching::certificateOf(const std::string& station, const std::string& pem) const {
    if (!pack || authorityPem.empty() || pem.empty()) return nullptr;
    const Instant now = Clock::now();
    std::shared_ptr<const SignerCertificate> certificate = checked->issued(pem, authorityPem, now);
    if (!certificate) return nullptr;
    // The same rule as for a connection's certificate: pinned in the pack, not revoked, valid.
    QList<QSslCertificate> parsed =
        QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem);
    if (parsed.size() != 1) return nullptr;
    std::optional<Peer> peer = trustedPeer(parsed.front(), pack.get(), now);
    // Being trusted is not enough: the certificate has to belong to the station asked about.
    if (!peer || peer->stationId != station) return nullptr;
    return certificate;
}

std::map<std::string, std::string> readMessageCertificates(const Json& message) {
    std::map<std::string, std::string> out;
    const Json* certificates = member(message, "certificates");
    if (certificates == nullptr || !certificates->is_object() ||
        certificates->size() > kMaxMessageCertificates) {
        return out;
    }
    for (const auto& [station, pem] : certificates->items()) {
        // One unfit entry discards the whole set, including those already read.
        if (!pem.is_string() || pem.get_ref<const std::string&>().size() > kMaxCertificatePem)
            return {};
        out[station] = pem.get<std::string>();
    }
    return out;
}

} // namespace movani
