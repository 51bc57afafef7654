// The canonical serialisation that roster packs and leases are signed over: no whitespace, object
// keys in UTF-16 code-unit order, fixed forms for numbers and strings, UTF-8 output. The counter
// must rebuild the back office's bytes exactly, so every rule here is byte-for-byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace movani {

// The canonical text of `value`. Integers stay integers ("150") and floating-point numbers keep a
// fraction or exponent ("150.0", "1e+21"); an unsigned integer above the signed 64-bit range
// counts as floating-point. Throws std::invalid_argument for what cannot be signed: a binary or
// discarded value ("Cannot sign a binary"), a number that is not finite, a text (or key) that is
// not valid UTF-8, or arrays and objects nested deeper than kMaxJsonDepth.
std::string canonicalString(const Json& value);

// canonicalString's text as bytes: the exact input of the signature check.
std::vector<std::uint8_t> canonicalBytes(const Json& value);

} // namespace movani
