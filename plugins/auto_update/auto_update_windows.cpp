// The auto-update plug-in on Windows: WinSparkle (winsparkle_windows.h) behind the channel. The
// library is loaded on the first call; its events arrive on its own threads and are handed to
// the UI thread, where "nextEvent" callers take them one at a time.
#include <deque>
#include <memory>

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <qcorofuture.h>

#include "auto_update_plugin.h"
#include "winsparkle_windows.h"

namespace movani {
namespace {

// Events waiting for a caller, or callers waiting for an event; used on the UI thread only.
struct Events {
    std::deque<Json> queued;
    std::deque<std::shared_ptr<QPromise<Json>>> waiting;

    void push(Json event) {
        if (waiting.empty()) {
            queued.push_back(std::move(event));
            return;
        }
        std::shared_ptr<QPromise<Json>> next = waiting.front();
        waiting.pop_front();
        next->addResult(std::move(event));
        next->finish();
    }

    QFuture<Json> next() {
        auto promise = std::make_shared<QPromise<Json>>();
        promise->start();
        if (!queued.empty()) {
            promise->addResult(std::move(queued.front()));
            queued.pop_front();
            promise->finish();
        } else {
            waiting.push_back(promise);
        }
        return promise->future();
    }
};

struct Updater {
    std::unique_ptr<WinSparkle> library;
    Events events;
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

    void listen(std::shared_ptr<Updater> self) {
        if (listening) return;
        listening = true;
        std::weak_ptr<Updater> weak = self;
        loaded().listen([weak](Json event) {
            // From WinSparkle's thread to the UI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, event = std::move(event)]() mutable {
                    const bool quitting =
                        lenientString(event, "event") == std::string(AutoUpdateEvents::beforeQuit);
                    if (auto updater = weak.lock()) updater->events.push(std::move(event));
                    // The installer is running: the program makes way for it.
                    if (quitting) QCoreApplication::quit();
                },
                Qt::QueuedConnection);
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
        QFuture<Json> next = updater->events.next();
        Json event = co_await std::move(next);
        co_return ChannelReply{std::move(event), {}};
    }
    if (method == AutoUpdateMethods::setHttpHeader) {
        updater->loaded().setHttpHeader(requireString(call.arguments, "name"),
                                        requireString(call.arguments, "value"));
    } else if (method == AutoUpdateMethods::setAutomaticCheck) {
        updater->loaded().setAutomaticCheck(flag(call.arguments, "enabled"));
    } else if (method == AutoUpdateMethods::setFeedUrl) {
        updater->listen(updater);
        updater->loaded().setFeedUrl(requireString(call.arguments, "url"));
    } else if (method == AutoUpdateMethods::checkForUpdates) {
        updater->listen(updater);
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
