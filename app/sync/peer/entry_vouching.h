// Which counter made an entry: the certificates that go with entries passed between counters,
// and the check of each entry's signature against its maker's certificate.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "core/json.h"
#include "crypto/entry_signing.h"
#include "data/local_store.h"
#include "data/roster_pack.h"

namespace movani {

// Certificates one message may carry: one per counter of a branch, far more than any has.
inline constexpr std::size_t kMaxMessageCertificates = 64;

// Certificates already checked against the branch authority, by their PEM text: a 2,500-entry
// exchange parses and checks each counter's certificate once, not once per entry. Shared by the
// exchanges of one peer service.
class CheckedCertificates {
public:
    // The certificate when `pem` was issued by `authorityPem` and is valid at `now`; none
    // otherwise. Only good ones are kept.
    std::shared_ptr<const SignerCertificate> issued(const std::string& pem,
                                                    const std::string& authorityPem, Instant now);

private:
    // A bound on what a stream of made-up certificates can fill.
    static constexpr std::size_t kMaxKept = 256;
    std::mutex _mutex;
    std::map<std::string, std::shared_ptr<const SignerCertificate>> _kept;
};

// What one counter needs to vouch for the entries it passes on and to check those it takes.
struct EntryVouching {
    // The branch authority that issues every counter's certificate.
    std::string authorityPem;
    // This counter's own id and certificate, sent with its own signed entries.
    std::string ownStation;
    std::string ownCertPem;
    // Pins each counter's certificate by its fingerprint (and lists revoked serials).
    std::shared_ptr<const RosterPack> pack;
    std::shared_ptr<CheckedCertificates> checked = std::make_shared<CheckedCertificates>();

    // `station`'s certificate when `pem` is the one the pack pins for that very counter, issued
    // by the authority, not revoked and valid now; none otherwise.
    std::shared_ptr<const SignerCertificate> certificateOf(const std::string& station,
                                                           const std::string& pem) const;
};

// The "certificates" member of an entries message: counter id to PEM text. Anything that is not
// an object of at most kMaxMessageCertificates texts of at most kMaxCertificatePem characters
// reads as none at all; the entries are then judged without them.
std::map<std::string, std::string> readMessageCertificates(const Json& message);

} // namespace movani
