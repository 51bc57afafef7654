// Reading a business record (as seeded: tenant, branches, staff, price book, …).
#pragma once

#include <string>
#include <string_view>

#include "core/json.h"

namespace movani::backoffice {

// The capability that lets a person register counters.
inline constexpr std::string_view kManageStations = "core.manage_stations";

// Lower case without surrounding blanks: how names people type are compared.
std::string lowerTrimmed(std::string_view text);

std::string tenantIdOf(const Json& business);
// The branch of that id, or nullptr.
const Json* branchOf(const Json& business, const std::string& branchId);
// A person without a "branches" list works at every branch.
bool worksAt(const Json& person, const std::string& branchId);
bool hasCapability(const Json& person, std::string_view capability);
// The person whose identifier or phone is `identifier` (compared lower-case and trimmed).
Json* personByIdentifier(Json& business, std::string_view identifier);
Json* personById(Json& business, const std::string& userId);

} // namespace movani::backoffice
