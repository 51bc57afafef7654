// The auto-update plug-in on Windows: WinSparkle (winsparkle_windows.h) behind the channel. The
// library is loaded on the first call; its events arrive on its own threads and are handed to
// the UI thread, where "nextEvent" callers take them one at a time.
#include <memory>

#include <QCoreApplication>
#include <qcorofuture.h>

#include "auto_update_plugin.h"
#include "update_event_queue.h"
#include "winsparkle_windows.h"

namespace movani {
namespace {

struct Updater {
    std::unique_ptr<WinSparkle> library;
    std::shared_ptr<UpdateEventQueue> events =
        std::make_shared<UpdateEventQueue>(QCoreApplication::instance());
    bool listening = false;

    // Loaded on first use; a library that could not be loaded is tried again on the next call.
    WinSparkle& loaded() {
        if (!library) {
            try {
                library = WinSparkle::load();
            } catch (const std::exception& failure) {
                throw ChannelError("library_missing", failure.what());
            }
        }
        return *library;
    }

    void listen() {
        if (listening) return;
        listening = true;
        loaded().listen([queue = events](Json event) {
            const bool quitting =
                lenientString(event, "event") == std::string(AutoUpdateEvents::beforeQuit);
            UpdateEventQueue::post(queue, std::move(event));
            // The installer is running: the program makes way for it, after the event.
            if (quitting) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                          Qt::QueuedConnection);
            }
        });
    }
};

bool flag(const Json& arguments, const char* key) {
    const Json* value = member(arguments, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

QCoro::Task<ChannelReply> handle(std::shared_ptr<Updater> updater, ChannelCall call) {
    const std::string& method = call.method;
    if (method == AutoUpdateMethods::nextEvent) {
        QFuture<Json> next = updater->events->next();
        Json event = co_await std::move(next);
        co_return ChannelReply{std::move(event), {}};
    }
    if (method == AutoUpdateMethods::setHttpHeader) {
        updater->loaded().setHttpHeader(requireString(call.arguments, "name"),
                                        requireString(call.arguments, "value"));
    } else if (method == AutoUpdateMethods::setAutomaticCheck) {
        updater->loaded().setAutomaticCheck(flag(call.arguments, "enabled"));
    } else if (method == AutoUpdateMethods::setFeedUrl) {
        updater->listen();
        updater->loaded().setFeedUrl(requireString(call.arguments, "url"));
    } else if (method == AutoUpdateMethods::checkForUpdates) {
        updater->listen();
        updater->loaded().check(flag(call.arguments, "inBackground"));
    } else {
        throw ChannelError("unknown_method",
                           "The auto-update plug-in does not know \"" + method + "\".");
    }
    co_return ChannelReply{Json::object(), {}};
}

} // namespace

void registerAutoUpdatePlugin(PluginRegistrar& registrar) {
    auto updater = std::make_shared<Updater>();
    registrar.registerChannel(Channels::autoUpdate, [updater](ChannelCall call) {
        return handle(updater, std::move(call));
    });
}

} // namespace movani
