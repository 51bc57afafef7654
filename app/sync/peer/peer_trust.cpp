/*
 * Finds the roster pack's peer for a certificate by checks that can each end in none: presence,
 * dates, fingerprint, then revocation.
 */
#include "sync/peer/peer_trust.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace movani {

std::optional<Peer> trustedPeer(const QSslCertificate& certificate, const RosterPack* pack,
                                Instant now) {
    if (certificate.isNull() || pack == nullptr) return std::nullopt;
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    QDateTime at = QDateTime::fromMSecsSinceEpoch(millis.count(), Qt::UTC);
    // Both ends of the range count as valid, so a certificate is still accepted at the very
    // instant it expires.
    if (at < certificate.effectiveDate() || at > certificate.expiryDate()) return std::nullopt;
    std::string fingerprint =
        QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    std::string serial = certSerialForm(certificate.serialNumber().toStdString());
    std::set<std::string> revoked;
    // Listed serials and the ones looked up all pass through certSerialForm, so spellings it
    // brings to one form match.
    for (const auto& text : pack->revokedSerials())
        revoked.insert(certSerialForm(text));
    auto isRevoked = [&](const std::string& form) {
        // An empty form is never looked up, so a peer without one is judged by the certificate's
        // own serial.
        return !form.empty() && revoked.contains(form);
    };
    for (const auto& peer : pack->peers()) {
        if (peer.certFingerprint != fingerprint) continue;
        // Revoked when either the pack's serial for it or the certificate's own is listed.
        if (isRevoked(certSerialForm(peer.certSerial)) || isRevoked(serial)) continue;
        return peer;
    }
    return std::nullopt;
}

} // namespace movani
