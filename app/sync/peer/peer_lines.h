// The framing of counter-to-counter messages: one JSON object per line, and the channel a
// conversation reads and writes them through (a TLS socket, or memory in tests).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <QCoroTask>

#include "core/json.h"

namespace movani {

// Far above a message of 1,000 sale-sized entries (a few hundred kilobytes), far below what
// could hurt: a longer line ends the conversation before it is parsed.
inline constexpr std::size_t kMaxPeerLine = 16 * 1024 * 1024;
// How long one line may take to arrive.
inline constexpr std::chrono::milliseconds kPeerLineWait{20'000};

inline constexpr const char* kPeerHungUp = "The other counter hung up.";
inline constexpr const char* kPeerSilent = "The other counter did not answer in time.";
inline constexpr const char* kPeerLineTooLong =
    "The other counter sent a message that is too long.";
inline constexpr const char* kPeerLineUnreadable =
    "The other counter sent a message that could not be read.";

// Cuts a byte stream into lines at a line feed, a carriage return, or the pair. A line longer
// than `limit` (even one not finished yet) is a FormatError.
class LineFramer {
public:
    explicit LineFramer(std::size_t limit = kMaxPeerLine) : _limit(limit) {}

    void feed(std::string_view bytes);
    // The next whole line, without its end.
    std::optional<std::string> take();

private:
    std::size_t _limit;
    std::string _buffer;
    std::size_t _start = 0;
    // Everything before this was searched for a line end already: each byte is looked at once.
    std::size_t _searched = 0;
    bool _afterCarriageReturn = false;
};

// One line as a message: JSON (UTF-8, nested no deeper than the JSON reader allows) holding an
// object; anything else is a FormatError (kPeerLineUnreadable).
Json readPeerLine(std::string_view line);
// The message's text and the line feed that ends it.
std::string writePeerLine(const Json& message);

// Both ends of a conversation see one of these.
class PeerLink {
public:
    virtual ~PeerLink() = default;
    // Waits for the next message. Fails with a UserError: kPeerHungUp when the other side closed
    // (or cancel was called), kPeerSilent after kPeerLineWait, kPeerLineTooLong or
    // kPeerLineUnreadable for a bad line.
    virtual QCoro::Task<Json> next() = 0;
    // Writes one message and waits until it has left.
    virtual QCoro::Task<> send(Json message) = 0;
    // Stops reading: a waiting next() fails at once, and so does every later one.
    virtual void cancel() = 0;
};

} // namespace movani
