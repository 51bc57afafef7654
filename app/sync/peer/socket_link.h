// A conversation's messages over a connected (TLS) socket.
#pragma once

#include <QAbstractSocket>

#include "sync/peer/link_waker.h"
#include "sync/peer/peer_lines.h"

namespace movani {

class SocketLink final : public PeerLink {
public:
    // `socket` outlives the link.
    explicit SocketLink(QAbstractSocket& socket, std::chrono::milliseconds wait = kPeerLineWait);

    QCoro::Task<Json> next() override;
    QCoro::Task<> send(Json message) override;
    void cancel() override;

private:
    QCoro::Task<> _waitUntil(std::chrono::steady_clock::time_point deadline);

    QAbstractSocket& _socket;
    std::chrono::milliseconds _wait;
    LineFramer _framer;
    LinkWaker _waker;
    bool _cancelled = false;
};

} // namespace movani
