// The back office's HTTP server with its own handling of each connection: a request whose
// headers do not arrive in time is dropped, so slow senders cannot hold every worker, and a
// request answered without reading its body ends its connection, so the unread body is never
// read as more requests.
#pragma once

#include <chrono>

#include <httplib.h>

namespace movani::backoffice {

class ConnectionServer final : public httplib::Server {
public:
    // `headerLimit`: from a request's first byte to the end of its headers; `bodyLimit`: from
    // there to the end of its body.
    ConnectionServer(std::chrono::milliseconds headerLimit, std::chrono::milliseconds bodyLimit)
        : _headerLimit(headerLimit), _bodyLimit(bodyLimit) {}

    // Called while handling a request (on its worker): the connection ends after the answer.
    static void closeAfterAnswer();

private:
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds _headerLimit;
    std::chrono::milliseconds _bodyLimit;
};

} // namespace movani::backoffice
