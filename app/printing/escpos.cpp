/*
 * Turns UTF-8 text and formatting calls into the bytes of one ESC/POS job. Text passes through
 * `printable`, which leaves only characters the printer has, each one column wide; widths are
 * measured on that result, and `encode` then writes one byte per character. Because `printable`
 * leaves its own output unchanged, `line`, `wrap` and `encode` can each apply it again. EscPos
 * only appends to `_job`, so commands take effect in call order, and `init` has to come before
 * text that needs the code page.
 */
#include "printing/escpos.h"

#include <algorithm>
#include <array>
#include <utility>

namespace movani {
namespace {

constexpr std::uint8_t ESC = 27;
constexpr std::uint8_t GS = 29;
constexpr std::uint8_t LF = 10;
constexpr char32_t kInvalid = 0xFFFD;

// One character of a UTF-8 text: its code point and how many bytes it took. A byte that does not
// start a well-formed sequence is one invalid character, so odd input never stops a receipt.
struct Char {
    char32_t code;
    std::size_t length;
};

// Reads the character at `at`, which must be inside the text. For É, bytes C3 89, the lead gives 3
// and the next byte 9, so the code is 3 * 64 + 9 = 201. A rejected sequence has length 1, so
// callers still move on and look again at the very next byte.
Char nextChar(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {kInvalid, 1};
    }
    if (at + length > text.size()) return {kInvalid, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {kInvalid, 1};
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // `least` rejects overlong forms: C0 AF would decode to 2F, a plain slash, but a two-byte
    // sequence must hold at least 80.
    if (code < least || code > 0x10FFFF) return {kInvalid, 1};
    // Text that went through UTF-16 carelessly may hold a character as two encoded halves;
    // join them so it still counts (and prints) as one.
    if (code >= 0xD800 && code <= 0xDBFF && at + 6 <= text.size()) {
        const Char low = nextChar(text, at + 3);
        if (low.length == 3 && low.code >= 0xDC00 && low.code <= 0xDFFF) {
            // In hex, the halves D83D and DE00 give 10000 + (3D << 10) + 200 = 1F600, taken from
            // six bytes. A half without its partner is returned as it is and prints as one "?".
            return {0x10000 + ((code - 0xD800) << 10) + (low.code - 0xDC00), 6};
        }
    }
    return {code, length};
}

// Byte offset of the first `count` characters (the whole text when it is shorter).
std::size_t prefixBytes(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += nextChar(text, at).length;
    return at;
}

struct Replacement {
    char32_t from;
    std::string_view to;
};

constexpr std::array<Replacement, 9> kReplacements{{
    {U'\u20A6', "N"},
    {U'\u2018', "'"},
    {U'\u2019', "'"},
    {U'\u201C', "\""},
    {U'\u201D', "\""},
    {U'\u2013', "-"},
    {U'\u2014', "-"},
    {U'\u2026', "..."},
    {U'\u2022', "*"},
}};

struct CodePageByte {
    char32_t code;
    std::uint8_t byte;
};

// The size must equal the number of rows: a spare entry would be {0, 0}, match code 0 and let a
// zero byte into the job.
constexpr std::array<CodePageByte, 41> kCodePage{{
    {U'Ç', 128}, {U'ü', 129}, {U'é', 130}, {U'â', 131}, {U'ä', 132}, {U'à', 133}, {U'å', 134},
    {U'ç', 135}, {U'ê', 136}, {U'ë', 137}, {U'è', 138}, {U'ï', 139}, {U'î', 140}, {U'ì', 141},
    {U'Ä', 142}, {U'Å', 143}, {U'É', 144}, {U'ô', 147}, {U'ö', 148}, {U'ò', 149}, {U'û', 150},
    {U'ù', 151}, {U'Ö', 153}, {U'Ü', 154}, {U'£', 156}, {U'á', 160}, {U'í', 161}, {U'ó', 162},
    {U'ú', 163}, {U'ñ', 164}, {U'Ñ', 165}, {U'Á', 181}, {U'Â', 182}, {U'À', 183}, {U'€', 213},
    {U'Í', 214}, {U'Ó', 224}, {U'Ô', 226}, {U'Ò', 227}, {U'Ú', 233}, {U'×', 158},
}};

// "?" doubles as the mark for a character the printer lacks, which `printable` relies on, so no
// table entry may use the byte of "?".
std::uint8_t printerByte(char32_t code) {
    if (code >= 32 && code <= 126) return static_cast<std::uint8_t>(code);
    for (const auto& entry : kCodePage) {
        if (entry.code == code) return entry.byte;
    }
    return '?';
}

// Writes at most three bytes, enough for code points up to FFFF. The highest in kCodePage is €,
// 20AC, which gives E2 82 AC.
std::string utf8(char32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

std::uint8_t clampByte(int value, int low, int high) {
    return static_cast<std::uint8_t>(std::clamp(value, low, high));
}

} // namespace

bool qrPrintable(std::string_view text) {
    return text.size() <= kQrMaxBytes && std::none_of(text.begin(), text.end(), [](char c) {
               // The cast matters where char is signed: a UTF-8 byte such as C3 would be negative
               // there and count as a control character.
               const auto byte = static_cast<std::uint8_t>(c);
               return byte < 32 || byte == 127;
           });
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Char c = nextChar(text, at);
        const auto replaced = std::find_if(kReplacements.begin(), kReplacements.end(),
                                           [&](const Replacement& r) { return r.from == c.code; });
        if (replaced != kReplacements.end()) {
            out += replaced->to;
        } else if (printerByte(c.code) == '?') {
            out += '?';
        } else {
            out.append(text.substr(at, c.length));
        }
        at += c.length;
    }
    return out;
}

Bytes encode(std::string_view text) {
    const std::string shown = printable(text);
    Bytes out;
    out.reserve(shown.size());
    for (std::size_t at = 0; at < shown.size();) {
        const Char c = nextChar(shown, at);
        at += c.length;
        out.push_back(printerByte(c.code));
    }
    return out;
}

std::optional<std::string> cp858Char(std::uint8_t byte) {
    for (const auto& entry : kCodePage) {
        if (entry.byte == byte) return utf8(entry.code);
    }
    return std::nullopt;
}

std::size_t charCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += nextChar(text, at).length)
        ++count;
    return count;
}

std::vector<std::string> wrap(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    // A width of 0 could never place a character; treat it as one so the loop ends.
    const std::size_t limit = std::max<std::size_t>(width, 1);
    std::size_t start = 0;
    while (true) {
        // Paragraphs are split before `printable` runs, as it would turn the line feeds into "?".
        const std::size_t end = text.find('\n', start);
        // Measured on what is printed, so a control character or "…" cannot stretch a line.
        const std::string shown = printable(text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        const std::string_view paragraph = shown;
        std::string current;
        std::size_t from = 0;
        while (from <= paragraph.size()) {
            std::size_t space = paragraph.find(' ', from);
            if (space == std::string_view::npos) space = paragraph.size();
            const std::string_view word = paragraph.substr(from, space - from);
            from = space + 1;
            if (word.empty()) continue;
            // The current line never holds more than `limit` characters, so it is counted once
            // more per word, and a long word is cut piece by piece from its front: linear in the
            // text however long its words are.
            const std::size_t held = charCount(current);
            const std::size_t wordFits = prefixBytes(word, limit + 1);
            const bool fitsAlone = wordFits == word.size() && charCount(word) <= limit;
            // With width 10, "Large bottled water" gives three lines: "bottled" would need 5 + 1 +
            // 7 = 13 columns, and "water" 7 + 1 + 5 = 13.
            if (fitsAlone && (current.empty() || held + 1 + charCount(word) <= limit)) {
                if (!current.empty()) current += ' ';
                current.append(word);
                continue;
            }
            if (!current.empty()) lines.push_back(std::move(current));
            std::string_view rest = word;
            // Cuts full lines off the front while more than `limit` characters remain. The tail,
            // or a word that merely did not fit after the current line, starts the next line, so
            // later words can still join it.
            for (std::size_t cut = prefixBytes(rest, limit); cut < rest.size();
                 cut = prefixBytes(rest, limit)) {
                lines.emplace_back(rest.substr(0, cut));
                rest.remove_prefix(cut);
            }
            current = std::string(rest);
        }
        lines.push_back(std::move(current));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

EscPos& EscPos::_put(std::initializer_list<std::uint8_t> bytes) {
    _job.insert(_job.end(), bytes);
    return *this;
}

EscPos& EscPos::init() {
    // The reset has to come first, as it would undo the table choice.
    return _put({ESC, '@', ESC, 't', 19});
}

EscPos& EscPos::align(Align a) {
    return _put({ESC, 'a', static_cast<std::uint8_t>(a)});
}

EscPos& EscPos::bold(bool on) {
    return _put({ESC, 'E', static_cast<std::uint8_t>(on ? 1 : 0)});
}

EscPos& EscPos::size(int w, int h) {
    // Width sits in the high four bits and height in the low four, each less one: 2 by 2 is 16 + 1
    // = 17.
    const int n = (clampByte(w, 1, 8) - 1) * 16 + (clampByte(h, 1, 8) - 1);
    return _put({GS, '!', static_cast<std::uint8_t>(n)});
}

EscPos& EscPos::feed(int n) {
    return _put({ESC, 'd', clampByte(n, 0, 255)});
}

EscPos& EscPos::cut() {
    return _put({GS, 'V', 66, 3});
}

EscPos& EscPos::drawer() {
    return _put({ESC, 'p', 0, 25, 250});
}

EscPos& EscPos::qr(std::string_view text, int module) {
    if (!qrPrintable(text)) return wrapped(kQrUnprintable, Align::center);
    // At most kQrMaxBytes + 3, so the two length bytes always hold it.
    const std::size_t stored = text.size() + 3;
    align(Align::center);
    // The two bytes after "k" give the length of what follows, low byte first: here 4 and 0 for
    // 49, 65, 50, 0. Model, module size and error correction are set before the data is stored,
    // and the print command comes last.
    _put({GS, '(', 'k', 4, 0, 49, 65, 50, 0});
    _put({GS, '(', 'k', 3, 0, 49, 67, clampByte(module, 1, 16)});
    _put({GS, '(', 'k', 3, 0, 49, 69, 49});
    // A full 2331 bytes of text makes 2334, sent as 30 and 9, since 9 * 256 + 30 = 2334.
    _put({GS, '(', 'k', static_cast<std::uint8_t>(stored & 0xFF),
          static_cast<std::uint8_t>((stored >> 8) & 0xFF), 49, 80, 48});
    _job.insert(_job.end(), text.begin(), text.end());
    _put({GS, '(', 'k', 3, 0, 49, 81, 48});
    _put({LF});
    return align(Align::left);
}

EscPos& EscPos::line(std::string_view text, Align a, bool isBold, int textSize) {
    // Measured on what is printed: a tab is one "?" and "…" three dots, never zero or one column.
    const std::string shown = printable(text);
    // On 48 columns, size 2 leaves 24. A line feed in `text` has become "?" by now, so text of
    // several paragraphs must go through `wrapped`.
    const std::size_t columns =
        static_cast<std::size_t>(std::max(_width / std::clamp(textSize, 1, 8), 1));
    if (charCount(shown) <= columns) return _line(shown, a, isBold, textSize);
    for (const auto& piece : wrap(shown, columns))
        _line(piece, a, isBold, textSize);
    return *this;
}

EscPos& EscPos::_line(std::string_view shown, Align a, bool isBold, int textSize) {
    align(a);
    if (isBold) bold(true);
    if (textSize > 1) size(textSize, textSize);
    const Bytes encoded = encode(shown);
    _job.insert(_job.end(), encoded.begin(), encoded.end());
    _put({LF});
    // The line feed prints what has been buffered, so the formatting is undone only after it;
    // alignment also takes effect only at the start of a line.
    if (textSize > 1) size(1, 1);
    if (isBold) bold(false);
    if (a != Align::left) align(Align::left);
    return *this;
}

EscPos& EscPos::row(std::string_view leftText, std::string_view rightText, bool isBold) {
    const std::string left = printable(leftText);
    const std::string right = printable(rightText);
    const long room = static_cast<long>(_width) - static_cast<long>(charCount(right));
    // With 32 columns and a `right` of 5, `room` is 27: `left` is cut to 26 characters and padded
    // to 27. When `right` fills the line, `room` is 0 or less, so `left` drops out and no padding
    // is added.
    std::string text(std::string_view(left).substr(
        0, prefixBytes(left, static_cast<std::size_t>(std::max(room - 1, 0L)))));
    if (const long pad = room - static_cast<long>(charCount(text)); pad > 0) {
        text.append(static_cast<std::size_t>(pad), ' ');
    }
    text += right;
    return line(text, Align::left, isBold);
}

EscPos& EscPos::rule() {
    // A negative width is taken as 0 before the cast, which would otherwise ask for an enormous
    // string.
    return line(std::string(static_cast<std::size_t>(std::max(_width, 0)), '-'));
}

EscPos& EscPos::wrapped(std::string_view text, Align a) {
    for (const auto& piece : wrap(text, static_cast<std::size_t>(std::max(_width, 0)))) {
        line(piece, a);
    }
    return *this;
}

} // namespace movani
