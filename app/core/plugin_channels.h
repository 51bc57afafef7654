// Named message channels between the app and the host's plug-ins: a method name and JSON
// arguments (plus bytes, for PDFs) in, an asynchronous JSON result (plus bytes) or an error out.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCoroTask>

#include "core/auto_update_events.h"
#include "core/json.h"

namespace movani {

// The host's plug-ins by channel name, in the order the host registers them. The one home of these
// names: the app, the host's plug-ins and the tests' fakes all take them from here.
namespace Channels {
inline constexpr const char* autoUpdate = "movani/auto_update";
inline constexpr const char* secureStorage = "movani/secure_storage";
inline constexpr const char* printing = "movani/printing";
} // namespace Channels

// Methods on the secure-storage channel: "read" {key} → {"value": text or null};
// "write" {key, value} → {}; "deleteAll" {} → {}.
namespace SecureStorageMethods {
inline constexpr const char* read = "read";
inline constexpr const char* write = "write";
inline constexpr const char* deleteAll = "deleteAll";
} // namespace SecureStorageMethods

// Methods on the auto-update channel, around the update library: "setHttpHeader" {name, value};
// "setAutomaticCheck" {enabled}; "setFeedUrl" {url}; "checkForUpdates" {inBackground} → {} once
// the request is handed over; "nextEvent" {} → the next event, answered when one happens:
// {"event": one of AutoUpdateEvents, "message"?: text, "version"?: text}.
namespace AutoUpdateMethods {
inline constexpr const char* setHttpHeader = "setHttpHeader";
inline constexpr const char* setAutomaticCheck = "setAutomaticCheck";
inline constexpr const char* setFeedUrl = "setFeedUrl";
inline constexpr const char* checkForUpdates = "checkForUpdates";
inline constexpr const char* nextEvent = "nextEvent";
} // namespace AutoUpdateMethods

// Methods on the printing channel; the PDF travels as the call's bytes, with
// {"job_name", "format": {"width_pt", "height_pt" (null on a roll), "margin_pt"}}.
// "dialog" → {} once the system print dialog is closed (printed or not);
// "direct" {…, "printer"} → {"printed": bool}, without a dialog.
namespace PrintingMethods {
inline constexpr const char* dialog = "dialog";
inline constexpr const char* direct = "direct";
} // namespace PrintingMethods

struct ChannelCall {
    std::string method;
    Json arguments = Json::object();
    QByteArray bytes;
};

struct ChannelReply {
    Json value;
    QByteArray bytes;
};

// A plug-in's refusal, or no plug-in on the channel: a code for programs, a sentence for people.
class ChannelError : public std::runtime_error {
public:
    ChannelError(std::string code, const std::string& message)
        : std::runtime_error(message), _code(std::move(code)) {}
    const std::string& code() const { return _code; }

private:
    std::string _code;
};

using ChannelHandler = std::function<QCoro::Task<ChannelReply>(ChannelCall)>;

// The host fills this before the app starts; the app only invokes. Lives as long as the process.
class PluginRegistrar {
public:
    // A second registration under the same name replaces the first.
    void registerChannel(const std::string& name, ChannelHandler handler);
    bool has(const std::string& name) const;
    // Channel names in the order they were first registered.
    std::vector<std::string> channels() const { return _order; }

    QCoro::Task<ChannelReply> invoke(std::string channel, ChannelCall call) const;

private:
    std::map<std::string, ChannelHandler> _handlers;
    std::vector<std::string> _order;
};

// The app's handle on one channel.
class MessageChannel {
public:
    MessageChannel(const PluginRegistrar& registrar, std::string name)
        : _registrar(&registrar), _name(std::move(name)) {}

    const std::string& name() const { return _name; }
    QCoro::Task<ChannelReply> invoke(ChannelCall call) const;
    QCoro::Task<Json> invokeMethod(std::string method, Json arguments = Json::object()) const;

private:
    const PluginRegistrar* _registrar;
    std::string _name;
};

} // namespace movani
