// The back office's check of a signed record: the certificate that came with it must be the one
// the counter was registered with, issued by this back office's authority, and the signature
// must be that certificate's key's over the record's command form.
#pragma once

#include <optional>
#include <string>

#include "backoffice/store.h"
#include "core/json.h"
#include "data/log_entry.h"

namespace movani::backoffice {

// The sentence a record is refused with, or none when it is unsigned or its signature holds.
// `record` is the record as sent (with its "certificate" member), `entry` as read from it.
std::optional<std::string> signatureProblem(const Json& record, const LogEntry& entry,
                                            const Station& owner, const std::string& caCertPem);

} // namespace movani::backoffice
