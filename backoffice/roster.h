// The roster a counter receives: its signed pack (its business, branch, peers and staff), the
// pack's tag, and a signed offline lease.
#pragma once

#include <optional>
#include <string>

#include "backoffice/office.h"
#include "core/json.h"

namespace movani::backoffice {

// The pack body one counter receives.
Json packBody(Office& office, const Station& station);
// The tag of a pack body: it follows the content.
std::string etagOf(const Json& body);
Json packEnvelope(const Authority& authority, const Json& body);
// A signed lease from now; an admin's "expire" makes it already over. Notes when it was issued.
Json leaseEnvelope(Office& office, const Station& station);
// {"pack", "pack_etag", "lease"} for the station as it stands now.
Json delivery(Office& office, const Station& station);
// The roster answer, or nothing when the counter already holds this pack (`ifNoneMatch`, quoted
// or weak as HTTP sends it): then no lease is made either.
std::optional<Json> rosterFor(Office& office, const Station& station, std::string ifNoneMatch);

} // namespace movani::backoffice
