// Names of things picked more than once, written once with their count.
#pragma once

#include <string>
#include <vector>

namespace movani {

// The names joined by ", ", each once in the order first met; a name met more than once carries
// its count: {"Beef", "Plantain", "Plantain"} gives "Beef, Plantain ×2".
std::string countedNames(const std::vector<std::string>& names);

} // namespace movani
