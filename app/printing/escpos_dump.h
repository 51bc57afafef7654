// A readable listing of an ESC/POS job, for people: one line per command, printed text in quotes.
// The golden receipt files under tests/ and the escpos-dump tool show jobs this way.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace movani {

// Knows the commands our builder sends (and the usual few around them); anything else is shown
// byte by byte, and a command cut short by the end of the job says so, so a broken job still
// dumps in full.
std::string escposDump(std::span<const std::uint8_t> job);

} // namespace movani
