// virtual-printer --out DIR [--port N]: a network receipt printer for trying the counter out
// without paper. Listens on 127.0.0.1 only; every job (one connection's bytes) is written to DIR
// as a readable listing, one command a line, and announced on standard output.
#include <cstdio>
#include <iostream>
#include <memory>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "printing/escpos_dump.h"

namespace {

// A receipt is a few kilobytes and an A4 raster page a few megabytes; anything past this is
// not a print job.
constexpr qint64 kMaxJobBytes = 16 * 1024 * 1024;
// A sender that goes quiet this long has finished or died; its job ends either way.
constexpr int kIdleMs = 30'000;

// Gathers each connection's bytes in a buffer of its own and writes them out once, when the socket
// disconnects, whether the sender closed it or the idle timer did. All of it runs on the one event
// loop thread, so the count and the buffers need no lock.
class Printer : public QObject {
public:
    explicit Printer(QString outDir) : _outDir(std::move(outDir)) {
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] { _accept(); });
    }
    bool listen(quint16 port) { return _server.listen(QHostAddress::LocalHost, port); }
    QString error() const { return _server.errorString(); }

private:
    void _accept() {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            // Shared by the two handlers below, which hold it by value and so keep it alive as
            // long as either is connected.
            auto job = std::make_shared<QByteArray>();
            // A child of the socket, so it is deleted along with it.
            auto idle = new QTimer(socket);
            idle->setSingleShot(true);
            idle->start(kIdleMs);
            // Ends the connection as a closing sender would, so what arrived before the silence is
            // still written as a job.
            QObject::connect(idle, &QTimer::timeout, socket, &QTcpSocket::disconnectFromHost);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, job, idle] {
                const QByteArray chunk = socket->readAll();
                // Every chunk restarts the countdown, so a slow job is not cut off while bytes
                // keep coming.
                idle->start(kIdleMs);
                // Checked before appending, so the buffer never passes the limit; a job of exactly
                // 16777216 bytes is still accepted.
                if (job->size() + chunk.size() > kMaxJobBytes) {
                    std::cerr << "virtual-printer: a job larger than 16 MiB was refused\n";
                    // Must come before abort, which emits disconnected at once: the handler below
                    // then finds an empty buffer and writes nothing.
                    job->clear();
                    socket->abort();
                    return;
                }
                job->append(chunk);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket, job] {
                // A connection that sent nothing, such as a probe of the port, leaves no file.
                if (!job->isEmpty()) _write(*job);
                // The socket is still emitting its signal here, so it must not be deleted
                // directly.
                socket->deleteLater();
            });
        }
    }

    void _write(const QByteArray& job) {
        // Keeps jobs that end within the same second apart. It is padded to four digits, so the
        // seventh job ends in 0007, and a job that cannot be written still uses up its number.
        ++_count;
        const QString name = QStringLiteral("job-%1-%2.txt")
                                 .arg(QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"))
                                 .arg(_count, 4, 10, QChar('0'));
        const QString path = QDir(_outDir).filePath(name);
        QFile file(path);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(job.constData());
        const std::string listing =
            movani::escposDump({bytes, static_cast<std::size_t>(job.size())});
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(listing.data(), static_cast<qint64>(listing.size())) < 0) {
            std::cerr << "virtual-printer: cannot write " << path.toStdString() << "\n";
            return;
        }
        // std::endl flushes, so the line appears at once even when the output goes to a pipe.
        std::cout << "virtual-printer: printed " << job.size() << " bytes to " << path.toStdString()
                  << std::endl;
    }

    QString _outDir;
    QTcpServer _server;
    int _count = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "A network receipt printer on 127.0.0.1 that writes each job to a folder as text.");
    parser.addHelpOption();
    parser.addOption({"out", "Folder for the printed jobs (made when missing).", "dir"});
    parser.addOption({"port", "Port to listen on (default 9100).", "port", "9100"});
    // Handles --help and unknown options itself and exits the program for them.
    parser.process(app);
    bool portOk = false;
    const uint port = parser.value("port").toUInt(&portOk);
    // The range is checked before the cast to 16 bits below, which would turn 70000 into 4464.
    // Port 0 is refused because the system would then pick a port itself.
    if (!parser.isSet("out") || !portOk || port == 0 || port > 65535) {
        std::cerr << "virtual-printer: give --out DIR and a port from 1 to 65535\n";
        // 2 means a wrong command line; 1, below, means the folder or the port could not be used.
        return 2;
    }
    const QString out = parser.value("out");
    // Also succeeds when the folder already exists.
    if (!QDir().mkpath(out)) {
        std::cerr << "virtual-printer: cannot make " << out.toStdString() << "\n";
        return 1;
    }
    Printer printer(out);
    if (!printer.listen(static_cast<quint16>(port))) {
        std::cerr << "virtual-printer: cannot listen on 127.0.0.1:" << port << ": "
                  << printer.error().toStdString() << "\n";
        return 1;
    }
    std::cout << "virtual-printer: listening on 127.0.0.1:" << port << ", jobs go to "
              << out.toStdString() << std::endl;
    return app.exec();
}
