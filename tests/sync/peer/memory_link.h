// Two ends of a conversation joined in memory: what one sends, the other reads, through the same
// line framing as a socket. Tests also push raw bytes and hang up.
#pragma once

#include <memory>
#include <string>

#include "core/errors.h"
#include "sync/peer/link_waker.h"
#include "sync/peer/peer_lines.h"

namespace movani::test {

class MemoryLink final : public PeerLink {
public:
    explicit MemoryLink(std::chrono::milliseconds wait = std::chrono::milliseconds(2000))
        : _wait(wait) {}

    // Joins two ends.
    static void join(MemoryLink& a, MemoryLink& b) {
        a._other = &b;
        b._other = &a;
    }

    QCoro::Task<Json> next() override {
        auto deadline = std::chrono::steady_clock::now() + _wait;
        for (;;) {
            if (_cancelled) throw UserError(kPeerHungUp);
            if (auto line = _framer.take()) co_return readPeerLine(*line);
            if (_closed) throw UserError(kPeerHungUp);
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) throw UserError(kPeerSilent);
            co_await _waker.wait(left);
        }
    }
    QCoro::Task<> send(Json message) override {
        if (_other == nullptr || _other->_closed) throw UserError(kPeerHungUp);
        ++sent;
        _other->deliver(writePeerLine(message));
        co_return;
    }
    void cancel() override {
        _cancelled = true;
        _waker.wake();
    }

    // Bytes as if the other side had written them.
    void deliver(const std::string& bytes) {
        _framer.feed(bytes);
        _waker.wake();
    }
    // The other side closed the connection.
    void hangUp() {
        _closed = true;
        _waker.wake();
    }

    int sent = 0;

private:
    std::chrono::milliseconds _wait;
    MemoryLink* _other = nullptr;
    LineFramer _framer;
    LinkWaker _waker;
    bool _cancelled = false;
    bool _closed = false;
};

} // namespace movani::test
