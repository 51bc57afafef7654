#include "api/api_client.h"

#include <memory>

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

namespace movani {
namespace {

std::string textOf(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace

std::string errorMessage(int status, const Json& body) {
    const Json* detail = member(body, "detail");
    if (detail != nullptr && detail->is_string() && !detail->get<std::string>().empty()) {
        return detail->get<std::string>();
    }
    std::string joined;
    if (body.is_object()) {
        for (const auto& [key, value] : body.items()) {
            std::string part;
            if (value.is_array() && !value.empty()) {
                part = textOf(value.front());
            } else if (value.is_string()) {
                part = value.get<std::string>();
            } else {
                continue;
            }
            joined += joined.empty() ? part : " " + part;
        }
    }
    if (!joined.empty()) return joined;
    if (status == 404) return "The server does not know this address. Is the API address right?";
    if (status < 500) return "The server said no (error " + std::to_string(status) + ").";
    return "The server had a problem (error " + std::to_string(status) +
           "). Try again in a minute.";
}

QUrl ApiClient::uri(const std::string& path) const {
    std::string base = _base;
    if (!base.empty() && base.back() == '/') base.pop_back();
    return QUrl(QString::fromStdString(base + path));
}

QCoro::Task<ApiResponse> ApiClient::send(std::string method, std::string path,
                                         SendOptions options) {
    QNetworkRequest request(uri(path));
    std::map<std::string, std::string> headers;
    headers["Accept"] = "application/json";
    headers["Content-Type"] = options.body ? "application/json; charset=utf-8" : "application/json";
    std::optional<std::string> bearer = options.bearer ? options.bearer : _token;
    if (bearer) headers["Authorization"] = "Bearer " + *bearer;
    if (_device) headers["X-Movani-Device"] = *_device;
    for (const auto& [name, value] : options.headers)
        headers[name] = value;
    for (const auto& [name, value] : headers) {
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    request.setTransferTimeout(static_cast<int>(_limit.count()));
    QByteArray payload =
        options.body ? QByteArray::fromStdString(options.body->dump()) : QByteArray();

    std::unique_ptr<QNetworkReply> reply(
        _network.sendCustomRequest(request, QByteArray::fromStdString(method), payload));
    co_await qCoro(reply.get()).waitForFinished();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) throw OfflineError(); // no HTTP answer at all
    const int status = statusAttribute.toInt();
    const QByteArray bytes = reply->readAll();
    // An HTTP error status is an answer; anything else going wrong on the way is not.
    if (reply->error() != QNetworkReply::NoError && status < 400 && status != 304) {
        throw OfflineError();
    }

    QStringDecoder decoder(QStringDecoder::Utf8);
    const std::string text = QString(decoder.decode(bytes)).toStdString();
    const std::string contentType =
        reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
    Json decoded = Json::object();
    if (!text.empty() && contentType.find("json") != std::string::npos) {
        Json parsed = Json::parse(text); // a body that claims JSON but is not fails the call
        if (parsed.is_object()) decoded = std::move(parsed);
    }
    if (status == 304 && options.allowNotModified) co_return ApiResponse{};
    if (status < 400) co_return ApiResponse{std::move(decoded)};
    std::string message = errorMessage(status, decoded);
    throw ApiError(status, message, std::move(decoded));
}

QCoro::Task<Json> ApiClient::postJson(std::string path, Json body,
                                      std::optional<std::string> bearer) {
    SendOptions options;
    options.body = std::move(body);
    options.bearer = std::move(bearer);
    QCoro::Task<ApiResponse> pending = send("POST", std::move(path), std::move(options));
    ApiResponse response = co_await std::move(pending);
    co_return std::move(response.body);
}

QCoro::Task<Json> ApiClient::getJson(std::string path, std::optional<std::string> bearer) {
    SendOptions options;
    options.bearer = std::move(bearer);
    QCoro::Task<ApiResponse> pending = send("GET", std::move(path), std::move(options));
    ApiResponse response = co_await std::move(pending);
    co_return std::move(response.body);
}

} // namespace movani
