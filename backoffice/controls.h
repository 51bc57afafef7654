// Failure injection for scenarios: every /api/ request answered with a chosen failure, or held
// without an answer (so clients time out). Checked before routing and before the data lock.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace movani::backoffice {

// Workers answering requests. Held requests never take the last two, so an admin can always
// switch holding off and the listing still answers.
inline constexpr std::size_t kWorkers = 8;
inline constexpr std::size_t kMaxHeld = kWorkers - 2;

class Controls {
public:
    // Holds or fails an /api/ request as asked; true when `response` is its answer.
    bool intercept(const httplib::Request& request, httplib::Response& response);

    // Every /api/ request is answered with this until `status` 0 clears it.
    void failWith(int status, std::string body, std::string contentType);
    void setHang(bool hang);
    // The next `count` sync requests are handled and stored, but their answers are lost.
    void loseAnswers(int count);
    // True (and one fewer to lose) when this answer is to be lost.
    bool loseAnswer();
    // Lets every held request go, for good.
    void stop();
    // Requests being held now.
    std::size_t held() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _released;
    bool _hang = false;
    bool _stopping = false;
    std::size_t _held = 0;
    int _failStatus = 0;
    int _loseAnswers = 0;
    std::string _failBody, _failType;
};

} // namespace movani::backoffice
