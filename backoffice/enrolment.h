// Registering counters: the manager's branch and counter lists, enrolment (a device token, a
// device id and a certificate for the counter's key) and a counter's goodbye. The caller holds
// `office.mutex`.
#pragma once

#include <string>

#include "backoffice/auth.h"
#include "backoffice/office.h"
#include "core/json.h"

namespace movani::backoffice {

// {"count", "results": [{"id", "code", "name", "address"}]} of the branches the manager works at.
Json branchList(Office& office, const Manager& manager);
// {"count", "results"} of the business's counters that have not said goodbye.
Json stationList(Office& office, const Manager& manager);
// POST enroll: {"branch_id", "name", "kind", "public_key_pem"} → token, station, certificate and
// authority. A manager may register counters only at branches they work at.
Json enroll(Office& office, const Manager& manager, const Json& body);
// The counter is gone: its tokens end and what waited for it is dropped.
void goodbye(Office& office, const Station& station);

} // namespace movani::backoffice
