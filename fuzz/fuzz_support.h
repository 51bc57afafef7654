// What the fuzz targets share: the property check that stops the run, the Qt application that
// coroutines and sockets need, and comparisons of values that have no operator== of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "data/price_book.h"
#include "data/roster_pack.h"

namespace movani::fuzz {

// Stops the run with `what` when a property does not hold (libFuzzer keeps the input).
void require(bool holds, std::string_view what);

// The input as text (any bytes, not checked for UTF-8).
inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input read by the one reader of outside JSON; nothing when that reader refuses it.
std::optional<Json> jsonOf(const std::uint8_t* data, std::size_t size);

// A Qt application for targets that run coroutines, timers or sockets; made on first use and
// kept for the whole run.
void ensureQt();

// Same records, in the same order, as seen through every reader of the book.
bool samePriceBook(const PriceBook& a, const PriceBook& b);
// The first getter of the two packs that gives different values (the price books included), or
// nothing when every one agrees.
std::string packDifference(const RosterPack& a, const RosterPack& b);
// Reads every getter once, so a value that does not read raises its FormatError here.
void readWholePack(const RosterPack& pack);

} // namespace movani::fuzz
