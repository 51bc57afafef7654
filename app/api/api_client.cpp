#include "api/api_client.h"

#include <memory>

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace movani {
namespace {

// A reply that is given up (time limit, a caller gone) must not call back into a finished
// coroutine, and must not be deleted inside its own signal: cut it loose, stop it, delete later.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Takes the body in as it arrives, and stops the transfer once it is announced or found larger
// than `cap`, so an endless or huge answer is never held in memory whole.
class BoundedBody {
public:
    BoundedBody(QNetworkReply& reply, std::int64_t cap) : _reply(reply), _cap(cap) {
        QObject::connect(&reply, &QNetworkReply::metaDataChanged, &reply, [this] { announced(); });
        QObject::connect(&reply, &QNetworkReply::readyRead, &reply, [this] { take(); });
    }

    // What arrived, once the reply has finished.
    const QByteArray& bytes() {
        take();
        return _bytes;
    }
    bool tooLarge() const { return _tooLarge; }
    std::string what() const {
        return "The answer is over the limit of " + std::to_string(_cap) + " bytes.";
    }

private:
    void announced() {
        bool ok = false;
        const qint64 length = _reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > _cap) stop();
    }

    void take() {
        if (_tooLarge) return;
        const qint64 room = _cap + 1 - _bytes.size();
        _bytes += _reply.read(room);
        if (_bytes.size() > _cap) stop();
    }

    // Aborting emits "finished" at once, which would resume the waiting coroutine inside this
    // slot; the abort waits for the event loop instead.
    void stop() {
        _tooLarge = true;
        _bytes.clear();
        QMetaObject::invokeMethod(&_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    QNetworkReply& _reply;
    std::int64_t _cap;
    QByteArray _bytes;
    bool _tooLarge = false;
};

QByteArray requestBody(const std::optional<Json>& body) {
    if (!body) return {};
    try {
        return QByteArray::fromStdString(body->dump());
    } catch (const Json::exception& error) {
        throw UserError("The counter could not write its request to the server. Tell the "
                        "business owner.",
                        error.what());
    }
}

std::string errorText(const QNetworkReply& reply) {
    return reply.errorString().toStdString();
}

} // namespace

QUrl ApiClient::uri(std::string_view path) const {
    std::string base = _base;
    if (!base.empty() && base.back() == '/') base.pop_back();
    return QUrl(QString::fromStdString(base.append(path)));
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
    // The token, the device id and the body are for this address only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const ApiLimits limits = _limits;
    request.setTransferTimeout(static_cast<int>(limits.stall.count()));
    const QByteArray payload = requestBody(options.body);

    ReplyPtr reply(_network.sendCustomRequest(request, QByteArray::fromStdString(method), payload));
    BoundedBody body(*reply, limits.answerBytes);
    const bool finished = co_await qCoro(reply.get()).waitForFinished(limits.total);
    if (!finished) {
        throw OfflineError("No complete answer within " + std::to_string(limits.total.count()) +
                           " ms.");
    }

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (body.tooLarge()) throw answerTooLarge(status, body.what());
    if (!statusAttribute.isValid()) throw OfflineError(errorText(*reply)); // no HTTP answer at all
    // An HTTP error status or a redirect is an answer; anything else going wrong is not.
    if (reply->error() != QNetworkReply::NoError && status < 300) {
        throw OfflineError(errorText(*reply));
    }
    const QByteArray& bytes = body.bytes();
    const std::string contentType =
        reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
    ApiResponse response =
        decodeAnswer(status, contentType, std::string_view(bytes.data(), bytes.size()),
                     options.allowNotModified);
    // Only the server's own answers tell its time; a sign-in page on the way does not.
    if (response.json || status == 304) {
        if (const auto date = parseHttpDate(reply->rawHeader("Date").toStdString()))
            _serverTime.observe(*date);
    }
    co_return response;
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
