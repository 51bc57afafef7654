#include "support/scripted_http_server.h"

#include <QTcpSocket>

namespace movani::test {

ScriptedHttpServer::ScriptedHttpServer() {
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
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
    std::string& buffer = _buffers[socket];
    buffer += socket->readAll().toStdString();
    auto end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) return;
    Recorded request;
    std::size_t lineEnd = buffer.find("\r\n");
    std::string first = buffer.substr(0, lineEnd);
    request.method = first.substr(0, first.find(' '));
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
    if (!_script.empty()) _script.pop_front();
    if (reply.silent) return;
    std::string reason = reply.status < 400 ? "OK" : "Error";
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason + "\r\n";
    if (!reply.contentType.empty()) out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(reply.status == 304 ? 0 : reply.body.size()) +
           "\r\nConnection: close\r\n\r\n";
    if (reply.status != 304) out += reply.body;
    socket->write(QByteArray::fromStdString(out));
    socket->disconnectFromHost();
}

} // namespace movani::test
