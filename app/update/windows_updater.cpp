#include "update/windows_updater.h"

#include <QPointer>

#include "core/log.h"
#include "update/update_status.h"

namespace movani {

WindowsUpdater::WindowsUpdater(const PluginRegistrar& plugins)
    : _channel(plugins, Channels::autoUpdate) {}

std::unique_ptr<Updater> createUpdater(const PluginRegistrar& plugins) {
    return std::make_unique<WindowsUpdater>(plugins);
}

void WindowsUpdater::watchStatus(QObject* context,
                                 std::function<void(const std::string&)> onStatus) {
    connect(this, &WindowsUpdater::statusChanged, context,
            [this, onStatus = std::move(onStatus)] { onStatus(_status); });
}

void WindowsUpdater::_setStatus(std::string status) {
    _status = std::move(status);
    emit statusChanged();
}

QCoro::Task<> WindowsUpdater::_setHeader(std::string token) {
    Json header = Json::object();
    header["name"] = "Authorization";
    header["value"] = "Bearer " + token;
    co_await _channel.invokeMethod(AutoUpdateMethods::setHttpHeader, std::move(header));
}

QCoro::Task<> WindowsUpdater::_setFeed(std::string feed) {
    Json url = Json::object();
    url["url"] = feed;
    co_await _channel.invokeMethod(AutoUpdateMethods::setFeedUrl, std::move(url));
}

QCoro::Task<> WindowsUpdater::configure(std::string feed, std::string token) {
    QPointer<WindowsUpdater> self(this);
    if (_configured) {
        // Configured once per run; later calls bring a renewed token (or a new enrolment's token
        // and server) to the header and feed, so checks never carry a dead token.
        try {
            if (token != _token) {
                co_await _setHeader(token);
                if (!self) co_return;
                _token = token;
            }
            if (feed != _feed) {
                co_await _setFeed(feed);
                if (!self) co_return;
                _feed = feed;
            }
        } catch (const std::exception& failure) {
            if (!self) co_return;
            _configured = false;
            _setStatus(updatesUnavailable(failure.what()));
        }
        co_return;
    }
    try {
        co_await _setHeader(token);
        Json automatic = Json::object();
        automatic["enabled"] = false;
        co_await _channel.invokeMethod(AutoUpdateMethods::setAutomaticCheck, std::move(automatic));
        if (!self) co_return;
        if (!_listening) _listen();
        co_await _setFeed(feed);
    } catch (const std::exception& failure) {
        if (self) _setStatus(updatesUnavailable(failure.what()));
        co_return;
    }
    if (!self) co_return;
    _configured = true;
    _token = std::move(token);
    _feed = std::move(feed);
    _setStatus(kCheckedHourly);
}

QCoro::Task<> WindowsUpdater::checkNow(bool quiet) {
    if (!_configured) co_return;
    QPointer<WindowsUpdater> self(this);
    try {
        Json arguments = Json::object();
        arguments["inBackground"] = quiet;
        co_await _channel.invokeMethod(AutoUpdateMethods::checkForUpdates, std::move(arguments));
    } catch (const std::exception& failure) {
        // The plug-in refused the request: shown as a failed check, like the library's own errors.
        if (self) _setStatus(std::string("Update check failed: ") + failure.what());
    }
}

// The plug-in's events, one at a time, until it stops answering or the updater is gone.
QCoro::Task<> WindowsUpdater::_listen() {
    _listening = true;
    QPointer<WindowsUpdater> self(this);
    MessageChannel channel = _channel;
    while (true) {
        Json event;
        try {
            event = co_await channel.invokeMethod(AutoUpdateMethods::nextEvent);
        } catch (const std::exception& failure) {
            // The plug-in has no more events to give (none on this system, or it stopped).
            qCInfo(logUpdate, "Update events stopped: %s", failure.what());
            break;
        }
        if (!self) co_return;
        if (std::optional<std::string> next = statusFor(event)) _setStatus(std::move(*next));
    }
    if (self) _listening = false;
}

std::optional<std::string> WindowsUpdater::statusFor(const Json& event) {
    return updateStatusFor(event);
}

} // namespace movani
