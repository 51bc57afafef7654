/*
 * Decides before routing whether a request is held, failed or let through, from switches that
 * other threads set under one mutex. Held requests sleep on a condition variable until holding is
 * switched off or stop() is called, then still meet the failure check.
 */
#include "backoffice/controls.h"

#include "backoffice/requests.h"

namespace movani::backoffice {

bool Controls::intercept(const httplib::Request& request, httplib::Response& response) {
    if (request.path.rfind("/api/", 0) != 0) return false;
    std::unique_lock lock(_mutex);
    if (_hang && !_stopping) {
        // With 8 workers kMaxHeld is 6, so a seventh request gets this 503 at once instead of
        // occupying another worker.
        if (_held >= kMaxHeld) {
            response.set_header("Connection", "close");
            reply(response, 503, Json{{"detail", "The back office is not answering."}});
            return true;
        }
        ++_held;
        // Waiting gives up the mutex, so setHang and stop can get in; it is held again when the
        // predicate is checked and when _held drops.
        _released.wait(lock, [this] { return !_hang || _stopping; });
        --_held;
    }
    if (_failStatus == 0) return false;
    // Answered before the body was read: the connection cannot carry another request.
    response.set_header("Connection", "close");
    response.status = _failStatus;
    response.set_content(_failBody, _failType.c_str());
    return true;
}

void Controls::failWith(int status, std::string body, std::string contentType) {
    std::lock_guard lock(_mutex);
    _failStatus = status;
    _failBody = std::move(body);
    _failType = std::move(contentType);
}

void Controls::setHang(bool hang) {
    {
        std::lock_guard lock(_mutex);
        _hang = hang;
    }
    // notify_all, since several requests may be held and each must wake to check the switches
    // again.
    _released.notify_all();
}

void Controls::loseAnswers(int count) {
    std::lock_guard lock(_mutex);
    _loseAnswers = count;
}

bool Controls::loseAnswer() {
    std::lock_guard lock(_mutex);
    if (_loseAnswers <= 0) return false;
    --_loseAnswers;
    return true;
}

void Controls::stop() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _released.notify_all();
}

std::size_t Controls::held() const {
    std::lock_guard lock(_mutex);
    return _held;
}

} // namespace movani::backoffice
