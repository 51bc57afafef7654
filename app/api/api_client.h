// The counter's one way to the back office: JSON over HTTP with the counter's credentials, one
// time limit, and two failures the rest of the program understands.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>

#include "core/json.h"

namespace movani {

// Nothing usable came back: no connection, refused, time-out, broken transfer.
class OfflineError : public std::runtime_error {
public:
    OfflineError()
        : std::runtime_error("Cannot reach the server. Check the internet connection.") {}
};

// The server answered with an error status; the message is written for people.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const std::string& message, Json body)
        : std::runtime_error(message), _status(status), _body(std::move(body)) {}
    int status() const { return _status; }
    const Json& body() const { return _body; }
    bool unauthorised() const { return _status == 401 || _status == 403; }

private:
    int _status;
    Json _body;
};

struct ApiResponse {
    Json body = Json::object();
};

struct SendOptions {
    std::optional<Json> body;
    std::optional<std::string> bearer;
    std::map<std::string, std::string> headers;
    bool allowNotModified = false;
};

// The message of an error answer, from its decoded body or its status.
std::string errorMessage(int status, const Json& body);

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
    // How long to wait without progress before giving up (25 s; tests shorten it).
    void setTimeLimit(std::chrono::milliseconds limit) { _limit = limit; }

    QUrl uri(const std::string& path) const;

    QCoro::Task<ApiResponse> send(std::string method, std::string path, SendOptions options = {});
    QCoro::Task<Json> postJson(std::string path, Json body,
                               std::optional<std::string> bearer = std::nullopt);
    QCoro::Task<Json> getJson(std::string path, std::optional<std::string> bearer = std::nullopt);

private:
    std::string _base;
    std::optional<std::string> _token;
    std::optional<std::string> _device;
    std::chrono::milliseconds _limit = std::chrono::seconds(25);
    QNetworkAccessManager _network;
};

} // namespace movani
