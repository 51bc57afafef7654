// The updater over the host's auto-update plug-in, which drives the update library: configured
// once per run with the feed and the device token (kept up to date when the token changes), asked
// for checks, its events turned into one status line.
#pragma once

#include <memory>

#include <QObject>

#include "core/plugin_channels.h"
#include "update/updater.h"

namespace movani {

class WindowsUpdater : public QObject, public Updater {
    Q_OBJECT
public:
    // `plugins` outlives the updater.
    explicit WindowsUpdater(const PluginRegistrar& plugins);

    QCoro::Task<> configure(std::string feed, std::string token) override;
    QCoro::Task<> checkNow(bool quiet = true) override;
    bool configured() const override { return _configured; }
    const std::string& status() const override { return _status; }
    void watchStatus(QObject* context, std::function<void(const std::string&)> onStatus) override;

    // The status after one event from the plug-in; none leaves it as it is.
    static std::optional<std::string> statusFor(const Json& event);

signals:
    void statusChanged();

private:
    void _setStatus(std::string status);
    QCoro::Task<> _listen();
    QCoro::Task<> _setHeader(std::string token);
    QCoro::Task<> _setFeed(std::string feed);

    MessageChannel _channel;
    bool _configured = false;
    bool _listening = false;
    // What the plug-in was last given.
    std::string _token;
    std::string _feed;
    std::string _status = kNotChecked;

public:
    static constexpr const char* kNotChecked = "Not checked yet.";
    static constexpr const char* kCheckedHourly =
        "Updates are checked hourly while no shift is open.";
};

// A new updater, not yet configured.
std::unique_ptr<Updater> createUpdater(const PluginRegistrar& plugins);

} // namespace movani
