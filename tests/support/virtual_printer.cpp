/*
 * Opens real loopback sockets that act as printers in different states. A capturing printer
 * collects what each connection sends and files it as a job on disconnect, while the others hold
 * raw descriptors that are never read or accepted. Captured jobs arrive through Qt signals, so the
 * event loop must turn before they can be seen.
 */
#include "support/virtual_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include "support/run_task.h"

namespace movani::test {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listening socket on 127.0.0.1 with a chosen queue length and receive buffer (0: default).
int listenOn(int backlog, int receiveBuffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("no socket");
    // Set before listen() because accepted connections inherit the buffer size from the listener.
    if (receiveBuffer > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address = loopback(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    return fd;
}

int portOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace

VirtualPrinter::VirtualPrinter(Mode mode) : _mode(mode) {
    // The never-reading printer takes only a little before its window closes.
    const int fd = listenOn(16, mode == Mode::neverRead ? 4096 : 0);
    // From here on the QTcpServer owns the descriptor and closes it.
    if (!setSocketDescriptor(fd)) throw std::runtime_error("QTcpServer refused the socket");
}

VirtualPrinter::~VirtualPrinter() {
    // No Qt object owns these descriptors, so they are closed by hand.
    for (int fd : _silentPeers)
        ::close(fd);
}

std::string VirtualPrinter::address() const {
    return "127.0.0.1:" + std::to_string(port());
}

void VirtualPrinter::incomingConnection(qintptr descriptor) {
    ++_connections;
    if (_mode == Mode::neverRead) {
        // Kept as a bare descriptor: a QTcpSocket would read into its own buffer and drain the
        // connection.
        _silentPeers.push_back(static_cast<int>(descriptor));
        return;
    }
    auto* socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    // Both handlers share this buffer, so it lives on the heap until the disconnect handler has
    // copied it into the jobs and deletes it.
    auto* job = new QByteArray;
    connect(socket, &QTcpSocket::readyRead, socket,
            [socket, job] { job->append(socket->readAll()); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, job] {
        job->append(socket->readAll());
        _jobs.push_back(*job);
        delete job;
        // Deleting the socket at once would destroy it inside its own signal.
        socket->deleteLater();
    });
}

void VirtualPrinter::waitForJobs(std::size_t count) {
    QEventLoop loop;
    // If enough jobs are already in, spinUntil returns without turning the loop.
    bool done = _jobs.size() >= count;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (_jobs.size() >= count) {
            done = true;
            loop.quit();
        }
    });
    poll.start(5);
    spinUntil(loop, done, std::chrono::seconds(30));
}

std::string closedAddress() {
    // Binding and closing again yields a port number that was free a moment ago.
    const int fd = listenOn(1, 0);
    const int port = portOf(fd);
    ::close(fd);
    return "127.0.0.1:" + std::to_string(port);
}

SilentAddress::SilentAddress() : _listener(listenOn(0, 0)), _port(portOf(_listener)) {
    // Fill the accept queue: once it is full the kernel drops further connection attempts.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because connect() would otherwise hang here once the queue is full.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address = loopback(_port);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The fillers stay open until the destructor so that they keep their places in the queue.
        _fillers.push_back(fd);
        ::usleep(20'000);
    }
}

SilentAddress::~SilentAddress() {
    for (int fd : _fillers)
        ::close(fd);
    ::close(_listener);
}

std::string SilentAddress::address() const {
    return "127.0.0.1:" + std::to_string(_port);
}

} // namespace movani::test
