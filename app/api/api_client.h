// The counter's one way to the back office: JSON over HTTP with the counter's credentials, bounded
// in time and size, and two failures the rest of the program understands (api_errors.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>

#include "api/api_answer.h"
#include "api/api_errors.h"
#include "core/json.h"
#include "core/server_time.h"

namespace movani {

struct SendOptions {
    std::optional<Json> body;
    std::optional<std::string> bearer;
    std::map<std::string, std::string> headers;
    bool allowNotModified = false;
};

// How long and how much one call may take; tests shorten them.
struct ApiLimits {
    // Without any progress (no headers yet, or the transfer stalled): then the call is offline.
    std::chrono::milliseconds stall = std::chrono::seconds(25);
    // The whole call, however it trickles: a server cannot hold a call open by dripping bytes.
    std::chrono::milliseconds total = std::chrono::minutes(2);
    // The answer's body; a larger one is refused as soon as it is announced or reached.
    std::int64_t answerBytes = kMaxAnswerBytes;
};

class ApiClient {
public:
    explicit ApiClient(std::string base = "http://127.0.0.1:8000") : _base(std::move(base)) {}
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // Each request uses the values current when it starts.
    const std::string& base() const { return _base; }
    void setBase(std::string base) { _base = std::move(base); }
    const std::optional<std::string>& token() const { return _token; }
    void setToken(std::optional<std::string> token) { _token = std::move(token); }
    const std::optional<std::string>& device() const { return _device; }
    void setDevice(std::optional<std::string> device) { _device = std::move(device); }
    const ApiLimits& limits() const { return _limits; }
    void setLimits(ApiLimits limits) { _limits = limits; }

    QUrl uri(std::string_view path) const;
    // The back office's time, from the Date of its own answers (JSON or 304).
    const ServerTime& serverTime() const { return _serverTime; }

    // Fails with OfflineError or ApiError only (and UserError for a body that cannot be written
    // as JSON, which is the caller's mistake); redirects are never followed.
    QCoro::Task<ApiResponse> send(std::string method, std::string path, SendOptions options = {});
    QCoro::Task<Json> postJson(std::string path, Json body,
                               std::optional<std::string> bearer = std::nullopt);
    QCoro::Task<Json> getJson(std::string path, std::optional<std::string> bearer = std::nullopt);

private:
    std::string _base;
    std::optional<std::string> _token;
    std::optional<std::string> _device;
    ApiLimits _limits;
    ServerTime _serverTime;
    QNetworkAccessManager _network;
};

} // namespace movani
