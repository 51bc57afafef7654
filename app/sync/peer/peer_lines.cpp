#include "sync/peer/peer_lines.h"

#include <algorithm>

#include "core/errors.h"

namespace movani {

void LineFramer::feed(std::string_view bytes) {
    // Drop what was already taken before growing, so a long conversation keeps a small buffer.
    if (_start > 0) {
        _buffer.erase(0, _start);
        _searched = _searched > _start ? _searched - _start : 0;
        _start = 0;
    }
    _buffer.append(bytes);
}

std::optional<std::string> LineFramer::take() {
    // A line feed right after a carriage return ends no second line.
    if (_afterCarriageReturn && _start < _buffer.size()) {
        _afterCarriageReturn = false;
        if (_buffer[_start] == '\n') ++_start;
    }
    std::size_t end = _buffer.find_first_of("\r\n", std::max(_start, _searched));
    if (end == std::string::npos) {
        _searched = _buffer.size();
        if (_buffer.size() - _start > _limit) throw FormatError(kPeerLineTooLong);
        return std::nullopt;
    }
    if (end - _start > _limit) throw FormatError(kPeerLineTooLong);
    std::string line = _buffer.substr(_start, end - _start);
    _afterCarriageReturn = _buffer[end] == '\r';
    _start = end + 1;
    _searched = _start;
    return line;
}

Json readPeerLine(std::string_view line) {
    Json message;
    try {
        message = parseJson(line);
    } catch (const FormatError&) {
        throw FormatError(kPeerLineUnreadable);
    }
    if (!message.is_object()) throw FormatError(kPeerLineUnreadable);
    return message;
}

std::string writePeerLine(const Json& message) {
    // Invalid UTF-8 cannot reach here (every text was read as UTF-8), but never let it throw.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace movani
