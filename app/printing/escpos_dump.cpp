/*
 * Reads a captured ESC/POS job from front to back and writes a readable line for each command, run
 * of text or unknown control byte. `run` looks at the byte under the cursor `_at` and hands over
 * to `_esc`, `_gs` or `_text`, which append to `_out` and move the cursor past what they read.
 * Commands check their length with `_need` before reading a parameter, so a job that breaks off
 * ends the dump with a line saying so. The job bytes are only borrowed; the returned string stands
 * alone.
 */
#include "printing/escpos_dump.h"

#include <algorithm>
#include <string_view>

#include "printing/escpos.h"

namespace movani {
namespace {

constexpr std::uint8_t ESC = 27;
constexpr std::uint8_t GS = 29;
constexpr std::uint8_t LF = 10;

std::string hex(std::uint8_t byte) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    // Starting from a std::string makes each + append a character; on a bare literal it would move
    // a pointer. Byte 27 splits into 1 and 11, so it gives "0x1B".
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 15];
}

// One byte of text as the dump shows it: printable ASCII as itself (quote and backslash escaped),
// a code page 858 character as that character when `codePage`, anything else as \xNN, so
// nothing in a captured job can drive the terminal showing the dump.
std::string shown(std::uint8_t b, bool codePage) {
    // The braces matter: with parentheses the backslash would be taken as a count, 92 copies of
    // the second character.
    if (b == '"' || b == '\\') return std::string{'\\', static_cast<char>(b)};
    if (b >= 32 && b < 127) return std::string(1, static_cast<char>(b));
    if (codePage) {
        if (auto character = cp858Char(b)) return *character;
    }
    return "\\x" + hex(b).substr(2);
}

class Dumper {
public:
    explicit Dumper(std::span<const std::uint8_t> job) : _job(job) {}

    std::string run() {
        // Each branch moves the cursor by at least one byte, so the loop ends. As `_out` is moved
        // from afterwards, a Dumper is good for one run.
        while (_at < _job.size()) {
            const std::uint8_t b = _job[_at];
            if (b == ESC) {
                _esc();
            } else if (b == GS) {
                _gs();
            } else if (b == LF) {
                _emit("LF", "");
                ++_at;
            } else if (b < 32 || b == 127) {
                _emit(hex(b), "unknown control byte");
                ++_at;
            } else {
                _text();
            }
        }
        return std::move(_out);
    }

private:
    std::size_t _left() const { return _job.size() - _at; }
    // `i` counts from the first byte of the command, so 2 is the first parameter of an ESC or GS
    // command. `_need` must have covered it first.
    int _arg(std::size_t i) const { return _job[_at + i]; }

    void _emit(const std::string& command, std::string_view meaning) {
        _out += command;
        if (!meaning.empty()) {
            // Meanings line up at column 20: "ESC @" gets 15 spaces. A command of 20 characters or
            // more gets a single space.
            _out += std::string(command.size() < 20 ? 20 - command.size() : 1, ' ');
            _out += meaning;
        }
        _out += '\n';
    }

    // A command of `length` bytes starting at the cursor; false (and the rest of the job shown as
    // cut short) when the job ends first.
    bool _need(std::size_t length, std::string_view name) {
        if (_left() >= length) return true;
        std::string bytes;
        for (std::size_t i = _at; i < _job.size(); ++i)
            bytes += " " + std::to_string(_job[i]);
        _emit(std::string(name) + " (cut short:" + bytes + ")", "job ends inside a command");
        // Moving to the end stops `run`, since the leftover bytes have just been listed.
        _at = _job.size();
        return false;
    }

    void _text() {
        std::string text = "\"";
        // Bytes from 128 up count as text, so characters of the code page stay inside the run
        // instead of splitting it.
        while (_at < _job.size() && _job[_at] >= 32 && _job[_at] != 127) {
            text += shown(_job[_at++], true);
        }
        text += '"';
        // Text ends with the line feed that prints it: one dump line per printed line.
        if (_at < _job.size() && _job[_at] == LF) {
            text += " LF";
            ++_at;
        }
        _out += text + '\n';
    }

    void _esc() {
        if (!_need(2, "ESC")) return;
        const std::uint8_t c = _job[_at + 1];
        switch (c) {
        case '@':
            _emit("ESC @", "initialise");
            _at += 2;
            return;
        case 't':
            if (!_need(3, "ESC t")) return;
            _emit("ESC t " + std::to_string(_arg(2)),
                  _arg(2) == 19 ? "character table 19 (code page 858)" : "character table");
            _at += 3;
            return;
        case 'a': {
            if (!_need(3, "ESC a")) return;
            const int n = _arg(2);
            _emit("ESC a " + std::to_string(n), n == 0   ? "align left"
                                                : n == 1 ? "align centre"
                                                : n == 2 ? "align right"
                                                         : "align (unknown)");
            _at += 3;
            return;
        }
        case 'E':
            if (!_need(3, "ESC E")) return;
            _emit("ESC E " + std::to_string(_arg(2)), (_arg(2) & 1) ? "bold on" : "bold off");
            _at += 3;
            return;
        case 'd':
            if (!_need(3, "ESC d")) return;
            _emit("ESC d " + std::to_string(_arg(2)),
                  "feed " + std::to_string(_arg(2)) + (_arg(2) == 1 ? " line" : " lines"));
            _at += 3;
            return;
        case 'p':
            if (!_need(5, "ESC p")) return;
            // For the bytes 0, 25, 250 that EscPos::drawer sends, this reads pin 2, 50 ms on and
            // 500 ms off.
            _emit("ESC p " + std::to_string(_arg(2)) + " " + std::to_string(_arg(3)) + " " +
                      std::to_string(_arg(4)),
                  "drawer pulse, pin " + std::to_string((_arg(2) & 1) ? 5 : 2) + ", " +
                      std::to_string(_arg(3) * 2) + " ms on, " + std::to_string(_arg(4) * 2) +
                      " ms off");
            _at += 5;
            return;
        default:
            _emit("ESC " + hex(c), "unknown command");
            // How many parameters an unknown command has cannot be told, so just its two bytes are
            // skipped and whatever follows is read as if it were new.
            _at += 2;
            return;
        }
    }

    void _gs() {
        if (!_need(2, "GS")) return;
        const std::uint8_t c = _job[_at + 1];
        switch (c) {
        case '!': {
            if (!_need(3, "GS !")) return;
            const int n = _arg(2);
            // The reverse of EscPos::size: 17 holds 1 in both halves, and adding one to each gives
            // 2x2.
            _emit("GS ! " + std::to_string(n),
                  "size " + std::to_string((n >> 4) + 1) + "x" + std::to_string((n & 15) + 1));
            _at += 3;
            return;
        }
        case 'V': {
            if (!_need(3, "GS V")) return;
            const int m = _arg(2);
            // Only modes 65 and 66 carry a fourth byte, the extra feed, so the length is checked
            // again before that byte is read.
            if (m == 65 || m == 66) {
                if (!_need(4, "GS V")) return;
                _emit("GS V " + std::to_string(m) + " " + std::to_string(_arg(3)),
                      std::string(m == 65 ? "full" : "partial") +
                          " cut after feeding to the cutter + " + std::to_string(_arg(3)));
                _at += 4;
            } else {
                _emit("GS V " + std::to_string(m),
                      (m == 1 || m == 49) ? "partial cut" : "full cut");
                _at += 3;
            }
            return;
        }
        case '(':
            _gsParen();
            return;
        default:
            _emit("GS " + hex(c), "unknown command");
            _at += 2;
            return;
        }
    }

    // GS ( <fn> pL pH <data>: the 2D-code functions when <fn> is k.
    void _gsParen() {
        if (!_need(5, "GS (")) return;
        const std::uint8_t fn = _job[_at + 2];
        // Low byte first: 30 and 9 give 30 + 9 * 256 = 2334, the length sent for a QR text of 2331
        // bytes.
        const std::size_t length = static_cast<std::size_t>(_arg(3) + _arg(4) * 256);
        const std::string head = std::string("GS ( ") + static_cast<char>(fn) + " " +
                                 std::to_string(_arg(3)) + " " + std::to_string(_arg(4));
        if (!_need(5 + length, head)) return;
        // Taken before the cursor moves, because the offset is counted from it. From the next line
        // on, every return leaves the cursor past the whole command.
        const std::span<const std::uint8_t> data = _job.subspan(_at + 5, length);
        _at += 5 + length;
        std::string args;
        for (std::size_t i = 0; i < data.size() && i < 3; ++i)
            args += " " + std::to_string(data[i]);
        // The length test must stay ahead of data[0]; it also makes data[1] readable in the switch
        // below.
        if (fn != 'k' || length < 2 || data[0] != 49) {
            for (std::size_t i = 3; i < data.size(); ++i)
                args += " " + std::to_string(data[i]);
            _emit(head + args, "unknown 2D-code function");
            return;
        }
        switch (data[1]) {
        case 65:
            _emit(head + args, "QR model " + std::to_string(length > 2 ? data[2] - 48 : 0));
            return;
        case 67:
            _emit(head + args, "QR module size " + std::to_string(length > 2 ? data[2] : 0));
            return;
        case 69: {
            static constexpr std::string_view kLevels = "LMQH";
            // Levels are sent as digits: 49 is "1", so level 1, the letter M. A missing parameter
            // gives -1 and shows as unknown.
            const int level = length > 2 ? data[2] - 48 : -1;
            _emit(head + args, level >= 0 && level < 4
                                   ? std::string("QR error correction ") + kLevels[level]
                                   : std::string("QR error correction (unknown)"));
            return;
        }
        case 80: {
            // The stored bytes are data, not text in the code page.
            std::string stored;
            // The stored text starts after three leading bytes, 49, 80 and 48 in a job from
            // EscPos::qr. A character outside ASCII shows byte by byte: é as \xC3\xA9.
            for (std::size_t i = std::min<std::size_t>(3, data.size()); i < data.size(); ++i)
                stored += shown(data[i], false);
            _emit(head + args, "QR store \"" + stored + "\"");
            return;
        }
        case 81:
            _emit(head + args, "QR print");
            return;
        default:
            for (std::size_t i = 3; i < data.size(); ++i)
                args += " " + std::to_string(data[i]);
            _emit(head + args, "unknown QR function");
            return;
        }
    }

    std::span<const std::uint8_t> _job;
    std::size_t _at = 0;
    std::string _out;
};

} // namespace

std::string escposDump(std::span<const std::uint8_t> job) {
    return Dumper(job).run();
}

} // namespace movani
