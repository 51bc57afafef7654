// Raw bytes: keys, signatures, printer jobs.
#pragma once

#include <cstdint>
#include <vector>

namespace movani {

using Bytes = std::vector<std::uint8_t>;

} // namespace movani
