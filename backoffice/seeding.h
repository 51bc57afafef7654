// Demo businesses from a seed file: one business, or {"businesses": [...]}. Seeds keep
// passwords and PINs in the clear for the demo; only their hashes are ever stored.
#pragma once

#include <string>
#include <vector>

#include "core/json.h"

namespace movani::backoffice {

// The seed's businesses as they are stored: hashes in place of passwords and PINs, revision 1.
std::vector<Json> seededBusinesses(const Json& seed);

// A seed file read as JSON; throws std::runtime_error naming the file when it cannot be read.
Json readSeedFile(const std::string& path);

// The lines the executable prints at start: each business, its managers and cashiers with their
// sign-in details from the seed.
std::vector<std::string> signInLines(const Json& seed);

} // namespace movani::backoffice
