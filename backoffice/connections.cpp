/*
 * Runs each accepted connection from its first request to its close, on one worker thread. A loop
 * waits for a request, sets a deadline for its headers, and hands the stream to process_request,
 * whose callback swaps in the body's deadline once the headers are read. All request bytes pass
 * through the stream's buffer, which lives as long as the connection, so bytes received beyond one
 * request are kept for the next. When the loop ends, the socket is shut for writing, drained
 * within limits and closed.
 */
#include "backoffice/connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace movani::backoffice {
namespace {

using Clock = std::chrono::steady_clock;

// Thread-local because the handler runs on the same thread as its connection's loop, so the flag
// reaches that loop and no other. The loop clears it before each request.
thread_local bool closeRequested = false;

// Waits until `sock` can be read (or written), at most until `until`; false at the deadline.
bool waitFor(int sock, short events, Clock::time_point until) {
    for (;;) {
        // Recomputed on every pass, so time spent in an interrupted or capped poll counts against
        // the deadline. Less than a whole millisecond rounds down to 0 and counts as expired.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{sock, events, 0};
        // poll takes an int of milliseconds, which a far deadline would overflow, so long waits go
        // in slices: 150 seconds become polls of 60, 60 and 30.
        const int ready =
            ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        // poll also reports a hang-up or a socket error as ready; the recv or send that follows
        // then tells the caller which.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

void addressOf(int sock, bool remote, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = remote ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                           : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    // For a failed lookup or an address that is not IPv4, `ip` and `port` keep the values the
    // caller gave them.
    if (got != 0 || address.ss_family != AF_INET) return;
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    std::array<char, INET_ADDRSTRLEN> text{};
    if (::inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size())) ip = text.data();
    port = ntohs(in->sin_port);
}

// One connection's bytes, buffered, where every read of a request ends at that request's
// deadline: its headers' until they are in, then its body's.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(int sock, std::chrono::milliseconds idle) : _sock(sock), _idle(idle) {}

    void until(Clock::time_point deadline) { _deadline = deadline; }
    // Unread bytes are those from _at up to _held; when the two are equal the buffer is empty and
    // the next read goes to the socket.
    bool buffered() const { return _at < _held; }

    bool is_readable() const override { return buffered() || waitFor(_sock, POLLIN, readLimit()); }
    bool is_writable() const override { return waitFor(_sock, POLLOUT, Clock::now() + _idle); }

    ssize_t read(char* ptr, size_t size) override {
        if (!buffered()) {
            if (!waitFor(_sock, POLLIN, readLimit())) return -1;
            const ssize_t got = ::recv(_sock, _buffer.data(), _buffer.size(), 0);
            // 0 (the peer closed) and -1 (an error) go to the caller as they are, and the buffer
            // stays empty.
            if (got <= 0) return got;
            _at = 0;
            _held = static_cast<std::size_t>(got);
        }
        // A read may give fewer bytes than asked: with 100 held and 4096 wanted it returns 100
        // rather than wait for more.
        const std::size_t n = std::min(size, _held - _at);
        std::memcpy(ptr, _buffer.data() + _at, n);
        _at += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which by
        // default ends the whole process. Like send itself, this may write only part of `size`.
        return ::send(_sock, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(_sock, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(_sock, false, ip, port);
    }
    socket_t socket() const override { return _sock; }

private:
    // The idle limit starts afresh with each wait but the deadline stays fixed, so a sender
    // trickling single bytes still runs out of time. With 5 seconds idle and 2 left to the
    // deadline, the wait is 2.
    Clock::time_point readLimit() const { return std::min(_deadline, Clock::now() + _idle); }

    int _sock;
    std::chrono::milliseconds _idle;
    Clock::time_point _deadline = Clock::time_point::max();
    std::array<char, 16 * 1024> _buffer{};
    std::size_t _at = 0;
    std::size_t _held = 0;
};

} // namespace

void ConnectionServer::closeAfterAnswer() {
    closeRequested = true;
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
    DeadlineStream stream(sock, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::seconds(read_timeout_sec_) +
                                    std::chrono::microseconds(read_timeout_usec_)));
    bool ok = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET;
         --left) {
        // An idle connection waits for its next request no longer than keep-alive allows.
        stream.until(Clock::time_point::max());
        // The buffer is checked first because poll sees only the socket: a next request already
        // received in full would otherwise wait until keep-alive ran out.
        if (!stream.buffered() &&
            !waitFor(sock, POLLIN, Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_)))
            break;
        stream.until(Clock::now() + _headerLimit);
        closeRequested = false;
        bool closed = false;
        // `left == 1` tells process_request that this is the last request the connection may
        // carry.
        ok = process_request(stream, left == 1, closed,
                             [&](httplib::Request&) { stream.until(Clock::now() + _bodyLimit); });
        if (!ok || closed || closeRequested) break;
    }
    // Closing with unread bytes waiting would reset the connection, and the client could lose the
    // answer already sent: stop writing, then read what still comes (briefly) and drop it.
    ::shutdown(sock, SHUT_WR);
    // Both limits are needed: two seconds stop a slow sender, and 16 MiB (16u << 20) stops a fast
    // one, from keeping the worker here.
    const auto lingerUntil = Clock::now() + std::chrono::seconds(2);
    std::array<char, 16 * 1024> discard{};
    for (std::size_t drained = 0; drained < (16u << 20) && waitFor(sock, POLLIN, lingerUntil);) {
        const ssize_t got = ::recv(sock, discard.data(), discard.size(), 0);
        if (got <= 0) break;
        drained += static_cast<std::size_t>(got);
    }
    ::close(sock);
    return ok;
}

} // namespace movani::backoffice
