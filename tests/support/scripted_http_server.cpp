/*
 * Gathers the bytes of each connection until a whole request has come, records it, then takes the
 * next scripted answer from the front of the queue and writes it back. With an empty script the
 * default answer goes out: status 200 with an empty JSON object. It all runs in socket signals, so
 * a test must keep the event loop turning while its client waits.
 */
#include "support/scripted_http_server.h"

#include <memory>

#include <QTcpSocket>
#include <QTimer>

namespace movani::test {

ScriptedHttpServer::ScriptedHttpServer() {
    // Port 0 lets the system pick a free port, which base() reads back.
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            ++_connections;
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this,
                             [this, socket] { _serve(socket); });
        }
    });
}

std::string ScriptedHttpServer::base() const {
    return "http://127.0.0.1:" + std::to_string(_server.serverPort());
}

void ScriptedHttpServer::_serve(QTcpSocket* socket) {
    // A request may arrive in pieces. The buffer outlives this call, and parsing starts over from
    // its first byte on the next readyRead.
    std::string& buffer = _buffers[socket];
    buffer += socket->readAll().toStdString();
    auto end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) return;
    Recorded request;
    std::size_t lineEnd = buffer.find("\r\n");
    std::string first = buffer.substr(0, lineEnd);
    request.method = first.substr(0, first.find(' '));
    // The path lies between the first and the last space: in "GET /a HTTP/1.1" these are at 3 and
    // 6, so 6 - 3 - 1 = 2 characters are taken from 4.
    request.path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    for (std::size_t at = lineEnd + 2; at < end;) {
        std::size_t next = buffer.find("\r\n", at);
        std::string line = buffer.substr(at, next - at);
        std::string name =
            QByteArray::fromStdString(line.substr(0, line.find(':'))).toLower().toStdString();
        std::string value = line.substr(line.find(':') + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers[name] = value;
        at = next + 2;
    }
    std::size_t length = request.headers.contains("content-length")
                             ? std::stoul(request.headers["content-length"])
                             : 0;
    if (buffer.size() < end + 4 + length) return; // the body is still coming
    request.body = buffer.substr(end + 4, length);
    buffer.clear();
    _requests.push_back(request);

    Scripted reply = _script.empty() ? Scripted{} : _script.front();
    // A silent entry is used up too, so the following request gets the one after it.
    if (!_script.empty()) _script.pop_front();
    if (!reply.silent) _reply(socket, reply);
}

void ScriptedHttpServer::_reply(QTcpSocket* socket, const Scripted& reply) {
    std::string reason = reply.status < 400 ? "OK" : "Error";
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason + "\r\n";
    if (!reply.contentType.empty()) out += "Content-Type: " + reply.contentType + "\r\n";
    for (const std::string& line : reply.headers)
        out += line + "\r\n";
    const std::string body = reply.status == 304 ? std::string() : reply.body;
    if (!reply.unframed) {
        out += "Content-Length: " + std::to_string(reply.announcedLength.value_or(body.size())) +
               "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (reply.drip.count() <= 0) {
        socket->write(QByteArray::fromStdString(out + body));
        if (!reply.hold) socket->disconnectFromHost();
        return;
    }
    socket->write(QByteArray::fromStdString(out));
    // As a child of the socket, the timer goes away with it. The first byte leaves one interval
    // after the headers.
    auto* timer = new QTimer(socket);
    auto left = std::make_shared<std::string>(body);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, left] {
        if (left->empty() || socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        socket->write(left->substr(0, 1).c_str(), 1);
        left->erase(0, 1);
    });
    timer->start(reply.drip);
}

} // namespace movani::test
