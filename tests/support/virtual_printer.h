// Printers for tests, all on 127.0.0.1: a virtual ESC/POS printer that captures each connection's
// bytes as one job, one that accepts and never reads, an address where nothing listens, and one
// that never answers at all.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QByteArray>
#include <QTcpServer>

namespace movani::test {

class VirtualPrinter : public QTcpServer {
public:
    enum class Mode {
        // Reads everything; a job ends when the sender closes the connection.
        capture,
        // Accepts and never reads, with a small receive buffer, so a large job stalls.
        neverRead,
    };
    explicit VirtualPrinter(Mode mode = Mode::capture);
    ~VirtualPrinter() override;

    quint16 port() const { return serverPort(); }
    // "127.0.0.1:<port>", as a network printer's address.
    std::string address() const;
    // Finished jobs in arrival order.
    const std::vector<QByteArray>& jobs() const { return _jobs; }
    int connections() const { return _connections; }
    // Turns the event loop until `count` jobs have finished (a watchdog fails the test otherwise).
    void waitForJobs(std::size_t count);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Mode _mode;
    std::vector<QByteArray> _jobs;
    std::vector<int> _silentPeers;
    int _connections = 0;
};

// A port on 127.0.0.1 where nothing listens: connections are refused at once.
std::string closedAddress();

// An address on 127.0.0.1 whose listener's queue is full, so a new connection attempt is never
// answered (the machine drops it, as an unreachable printer would).
class SilentAddress {
public:
    SilentAddress();
    ~SilentAddress();
    SilentAddress(const SilentAddress&) = delete;
    SilentAddress& operator=(const SilentAddress&) = delete;

    std::string address() const;

private:
    int _listener = -1;
    int _port = 0;
    std::vector<int> _fillers;
};

} // namespace movani::test
