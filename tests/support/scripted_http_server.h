// A real HTTP/1.1 listener on 127.0.0.1 that answers from a script and records what it was sent.
#pragma once

#include <deque>
#include <map>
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
    bool silent = false; // accept, read, never answer
};

class ScriptedHttpServer : public QObject {
public:
    ScriptedHttpServer();
    std::string base() const;
    void answer(Scripted next) { _script.push_back(std::move(next)); }
    const std::vector<Recorded>& requests() const { return _requests; }

private:
    void _serve(class QTcpSocket* socket);

    QTcpServer _server;
    std::map<class QTcpSocket*, std::string> _buffers;
    std::deque<Scripted> _script;
    std::vector<Recorded> _requests;
};

} // namespace movani::test
