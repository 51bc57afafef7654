/*
 * Carries whole messages over a socket by letting its signals wake a waiting coroutine. The
 * signals bring no data: next() and send() look at the socket again after each wake. Incoming
 * bytes pass through the framer, which cuts them into lines to be parsed one at a time.
 */
#include "sync/peer/socket_link.h"

#include <QSslSocket>

#include "core/errors.h"

namespace movani {
namespace {

// Read in pieces, so a line with no end is refused once it passes the limit, not after it all
// arrived.
constexpr qint64 kReadPiece = 64 * 1024;

qint64 waitingToLeave(QAbstractSocket& socket) {
    auto* tls = qobject_cast<QSslSocket*>(&socket);
    // On a TLS socket the first count is text not yet encrypted and the second is encrypted bytes
    // not yet written, so both must reach zero.
    return socket.bytesToWrite() + (tls != nullptr ? tls->encryptedBytesToWrite() : 0);
}

} // namespace

SocketLink::SocketLink(QAbstractSocket& socket, std::chrono::milliseconds wait)
    : _socket(socket), _wait(wait) {
    // What Qt holds unread for us is bounded too.
    _socket.setReadBufferSize(kReadPiece * 4);
    QObject::connect(&_socket, &QIODevice::readyRead, &_waker, &LinkWaker::wake);
    QObject::connect(&_socket, &QIODevice::bytesWritten, &_waker, &LinkWaker::wake);
    QObject::connect(&_socket, &QAbstractSocket::stateChanged, &_waker, &LinkWaker::wake);
    QObject::connect(&_socket, &QAbstractSocket::errorOccurred, &_waker, &LinkWaker::wake);
    if (auto* tls = qobject_cast<QSslSocket*>(&_socket))
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, &_waker, &LinkWaker::wake);
}

QCoro::Task<> SocketLink::_waitUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is cut to whole milliseconds, so 0.4 ms counts as none. A wake proves nothing
    // by itself, so callers loop and check their own condition again.
    if (left.count() <= 0) throw UserError(kPeerSilent);
    co_await _waker.wait(left);
}

QCoro::Task<Json> SocketLink::next() {
    // Set once per message: bytes that trickle in do not extend it.
    auto deadline = std::chrono::steady_clock::now() + _wait;
    for (;;) {
        if (_cancelled) throw UserError(kPeerHungUp);
        // Lines already buffered go out before more is read, and unread bytes are taken before the
        // state is checked, so a message that arrived just before a hang-up is still delivered.
        if (auto line = _framer.take()) co_return readPeerLine(*line);
        if (_socket.bytesAvailable() > 0) {
            _framer.feed(_socket.read(kReadPiece).toStdString());
            continue;
        }
        if (_socket.state() != QAbstractSocket::ConnectedState) throw UserError(kPeerHungUp);
        co_await _waitUntil(deadline);
    }
}

QCoro::Task<> SocketLink::send(Json message) {
    auto deadline = std::chrono::steady_clock::now() + _wait;
    std::string line = writePeerLine(message);
    if (_socket.write(line.data(), static_cast<qint64>(line.size())) < 0)
        throw UserError(kPeerHungUp);
    while (waitingToLeave(_socket) > 0) {
        if (_cancelled || _socket.state() != QAbstractSocket::ConnectedState)
            throw UserError(kPeerHungUp);
        co_await _waitUntil(deadline);
    }
}

void SocketLink::cancel() {
    // Set before the wake, so the resumed loop finds it.
    _cancelled = true;
    _waker.wake();
}

} // namespace movani
