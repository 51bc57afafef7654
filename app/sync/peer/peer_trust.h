// Which counter of the branch a TLS certificate belongs to.
#pragma once

#include <optional>

#include <QSslCertificate>

#include "core/clock.h"
#include "data/roster_pack.h"

namespace movani {

// The pack's peer whose fingerprint (SHA-256 of the DER, lower-case hex) is the certificate's and
// whose serial is not revoked, when the certificate is valid at `now`; none otherwise.
std::optional<Peer> trustedPeer(const QSslCertificate& certificate, const RosterPack* pack,
                                Instant now);

} // namespace movani
