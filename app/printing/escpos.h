// Raw ESC/POS for 58 mm and 80 mm roll printers: a builder that appends commands and encoded text
// to one job, the text encoding (code page 858) and the word wrap the thermal layout uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace movani {

// The parameter of ESC a. Right alignment (2) is never used.
enum class Align : std::uint8_t { left = 0, center = 1 };

// The most data a model 2 QR code holds at error correction level M (version 40, byte mode).
inline constexpr std::size_t kQrMaxBytes = 2331;
// Printed, centred, in place of a QR code whose text cannot be one.
inline constexpr std::string_view kQrUnprintable =
    "The online receipt address is too long to print as a QR code.";
// Whether `text` can be stored as a QR code: at most kQrMaxBytes bytes and no control character
// (an address never has one, and none may reach the printer).
[[nodiscard]] bool qrPrintable(std::string_view text);

// Text as the printer shows it, still UTF-8: typographic characters are replaced by their ASCII
// look-alikes ("…" by "..."), and every character outside printable ASCII and the table becomes
// "?" (tab, line feed and every other control character too). Each character of the result
// takes exactly one column, so it is what widths are measured on.
[[nodiscard]] std::string printable(std::string_view text);

// Text as the printer's code page 858 bytes: one byte per character of printable(text).
[[nodiscard]] Bytes encode(std::string_view text);

// The character for a code page 858 byte of the table `encode` uses (UTF-8), or nothing. The dump
// tool shows text with it.
[[nodiscard]] std::optional<std::string> cp858Char(std::uint8_t byte);

// Number of characters (code points) of a UTF-8 text; a byte that is not valid UTF-8 counts as
// one character.
[[nodiscard]] std::size_t charCount(std::string_view text);

// Word wrap of printable(text) at `width` characters: line feeds start paragraphs, runs of spaces
// collapse, a word longer than the line is broken, and an empty paragraph gives one empty line.
[[nodiscard]] std::vector<std::string> wrap(std::string_view text, std::size_t width);

class EscPos {
public:
    explicit EscPos(int width) : _width(width) {}

    int width() const { return _width; }

    // Reset, then character table 19 (code page 858), which `encode` writes.
    EscPos& init();
    EscPos& align(Align a);
    EscPos& bold(bool on);
    // Character magnification, each of w and h clamped to 1..8.
    EscPos& size(int w, int h);
    // Print and feed n lines, n clamped to 0..255.
    EscPos& feed(int n);
    // Feed to the cutter plus 3 units, then a partial cut.
    EscPos& cut();
    // A pulse on drawer pin 2: 50 ms on, 500 ms off.
    EscPos& drawer();
    // A centred model 2 QR code of `text` (UTF-8, not encoded), error correction M; module size
    // clamped to 1..16. A text that is not qrPrintable gets kQrUnprintable, wrapped, instead:
    // its bytes never reach the printer.
    EscPos& qr(std::string_view text, int module);
    // One line of text, leaving the printer left-aligned, not bold and at normal size. A text
    // wider than the paper at that size is word-wrapped onto as many lines as it needs, so no
    // line ever runs past the paper's columns, whatever it holds.
    EscPos& line(std::string_view text, Align a = Align::left, bool bold = false, int size = 1);
    // `left` and `right` on one line, right flush; `left` is shortened so at least one space
    // separates them, and a `right` as wide as the line is printed alone (wrapped).
    EscPos& row(std::string_view left, std::string_view right, bool bold = false);
    // A line of `width` dashes.
    EscPos& rule();
    // One line per piece of wrap(text, width).
    EscPos& wrapped(std::string_view text, Align a = Align::left);

    [[nodiscard]] Bytes bytes() const { return _job; }

private:
    EscPos& _put(std::initializer_list<std::uint8_t> bytes);
    // One line of printable text that fits.
    EscPos& _line(std::string_view shown, Align a, bool bold, int size);

    int _width;
    Bytes _job;
};

} // namespace movani
