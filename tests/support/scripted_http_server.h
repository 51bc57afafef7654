// A real HTTP/1.1 listener on 127.0.0.1 that answers from a script and records what it was sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QTcpServer>

namespace movani::test {

struct Recorded {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;
};

struct Scripted {
    int status = 200;
    std::string contentType = "application/json";
    std::string body = "{}";
    bool silent = false;                // accept, read, never answer
    std::vector<std::string> headers{}; // extra header lines, such as "Location: http://…"
    // The Content-Length to announce; none announces the body's own size.
    std::optional<std::uint64_t> announcedLength{};
    bool unframed = false; // no Content-Length: the body runs until the connection closes
    bool hold = false;     // after the body, keep the connection open
    // Above zero: the body goes out one byte at a time, this far apart (the connection is held).
    std::chrono::milliseconds drip{0};
};

class ScriptedHttpServer : public QObject {
public:
    ScriptedHttpServer();
    std::string base() const;
    void answer(Scripted next) { _script.push_back(std::move(next)); }
    const std::vector<Recorded>& requests() const { return _requests; }
    // Connections accepted so far, whether or not a whole request came.
    int connections() const { return _connections; }

private:
    void _serve(class QTcpSocket* socket);
    void _reply(class QTcpSocket* socket, const Scripted& reply);

    QTcpServer _server;
    std::map<class QTcpSocket*, std::string> _buffers;
    std::deque<Scripted> _script;
    std::vector<Recorded> _requests;
    int _connections = 0;
};

} // namespace movani::test
