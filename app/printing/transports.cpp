/*
 * Delivers a finished job as raw bytes, over TCP or through the print spooler. sendRaw picks the
 * route from the profile's connection: _network parses the address and drives one socket, while
 * rawToSpooler takes a printer name. The socket work is a series of loops that check its state and
 * then await nextEvent until something happens or the deadline passes, so the event loop keeps
 * running meanwhile.
 */
#include "printing/transports.h"

#include <charconv>
#include <memory>

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

#include "core/text.h"
#include "printing/print_failed.h"
#include "printing/spooler.h"

namespace movani {
namespace {

constexpr std::int64_t kDefaultPort = 9100;

std::string noAnswer(const HostPort& to) {
    return "No answer from the printer at " + to.host + ":" + std::to_string(to.port) +
           ". Check it is on and on the same network.";
}

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
    return std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
}

// Resumes on the socket's next event (connected, bytes written, closed, an error) or when
// `limit` has passed, whichever comes first.
QCoro::Task<void> nextEvent(QTcpSocket& socket, std::chrono::milliseconds limit) {
    // Declared before scope, so that scope is destroyed first and no signal reaches a dead timer.
    QTimer wake;
    wake.setSingleShot(true);
    QObject scope; // the connections end with this wait
    // Restarting the timer at 0 resumes the waiter from the event loop, not from inside the
    // socket's own signal. The waiter is not told which event came and must check the state again.
    auto now = [&wake] { wake.start(0); };
    QObject::connect(&socket, &QAbstractSocket::connected, &scope, now);
    QObject::connect(&socket, &QAbstractSocket::bytesWritten, &scope, now);
    QObject::connect(&socket, &QAbstractSocket::disconnected, &scope, now);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &scope, now);
    wake.start(limit);
    co_await wake;
}

} // namespace

// Names the kinds sendRaw can deliver; the two must change together, since _one and openDrawer ask
// here first.
bool canSendRaw(std::string_view connection) {
    return connection == "windows" || connection == "network" || connection == "usb";
}

HostPort _hostPort(std::string_view address) {
    const auto colon = address.find(':');
    HostPort to{std::string(trimmed(address.substr(0, colon))), kDefaultPort};
    if (colon == std::string_view::npos) return to;
    const std::string_view text = trimmed(address.substr(colon + 1));
    std::int64_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be a number: "till:9101" gives 9101, while "till:" and "till:91x" keep
    // 9100. "till:70000" stays 70000 and is refused by _network.
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) to.port = port;
    return to;
}

QCoro::Task<void> _network(std::string address, Bytes bytes, RawLimits limits) {
    const HostPort to = _hostPort(address);
    // Checked before the cast to quint16, which would turn 70000 into 4464.
    if (to.host.empty() || to.port < 1 || to.port > 65535) throw PrintFailed(noAnswer(to));

    // Closed on every way out, so a failed job never leaves a half-open connection behind.
    auto socket = std::make_unique<QTcpSocket>();
    struct Closer {
        QTcpSocket* socket;
        ~Closer() { socket->abort(); }
    } closer{socket.get()};

    const QDeadlineTimer connectBy(limits.connect);
    socket->connectToHost(QString::fromStdString(to.host), static_cast<quint16>(to.port),
                          QIODevice::WriteOnly);
    // UnconnectedState means the attempt has failed, so a refused connection ends the wait before
    // the limit.
    while (socket->state() != QAbstractSocket::ConnectedState &&
           socket->state() != QAbstractSocket::UnconnectedState && !connectBy.hasExpired()) {
        co_await nextEvent(*socket, remaining(connectBy));
    }
    if (socket->state() != QAbstractSocket::ConnectedState) {
        throw PrintFailed(noAnswer(to), socket->errorString().toStdString());
    }

    const QDeadlineTimer writeBy(limits.write);
    // This only queues the bytes; they leave while the loop below gives control to the event loop.
    socket->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // A printer that stops reading leaves bytes waiting here; the deadline ends the wait.
    while (socket->bytesToWrite() > 0 && socket->state() == QAbstractSocket::ConnectedState &&
           !writeBy.hasExpired()) {
        co_await nextEvent(*socket, remaining(writeBy));
    }
    if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState) {
        throw PrintFailed(noAnswer(to), socket->errorString().toStdString());
    }
    // Waiting for the close lets the system send what it still holds; otherwise Closer's abort
    // would follow at once and could drop the end of the job. Running out of time here does not
    // throw.
    socket->disconnectFromHost();
    while (socket->state() != QAbstractSocket::UnconnectedState && !writeBy.hasExpired())
        co_await nextEvent(*socket, remaining(writeBy));
}

QCoro::Task<void> sendRaw(PrinterProfile profile, Bytes bytes, RawLimits limits) {
    const std::string connection = profile.connection();
    if (connection == "network") {
        co_await _network(profile.address(), std::move(bytes), limits);
        co_return;
    }
    if (connection == "windows" || connection == "usb") {
        // For these two kinds the address is the name of an installed printer; blanks alone count
        // as no name.
        const std::string name(trimmed(profile.address()));
        if (name.empty()) {
            throw PrintFailed("Enter the Windows printer name for \"" + profile.name() +
                              "\" in the back office.");
        }
        co_await rawToSpooler(name, std::move(bytes), "Movani " + profile.role());
        co_return;
    }
    if (connection == "bluetooth")
        throw PrintFailed("Bluetooth printers work from the Android app.");
    throw PrintFailed("Unknown printer connection \"" + connection + "\".");
}

} // namespace movani
