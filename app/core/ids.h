// Random identifiers from the operating system's secure random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace movani {

// A version-4 UUID: 36 lower-case characters in groups 8-4-4-4-12.
std::string newId();
// Twelve characters from "23456789ABCDEFGHJKLMNPQRSTUVWXYZ" (no 0, 1, I or O): a receipt code.
std::string randomCode();
// `count` bytes from the secure random source; throws when it is unavailable.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

} // namespace movani
