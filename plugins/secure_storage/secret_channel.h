// The secure-storage channel over a file of secret values, the same on every system: each call
// reads, changes and writes the whole file on a worker thread (a write syncs the disk, which the
// counter's window must not wait for), one call after another.
#pragma once

#include <exception>
#include <memory>
#include <utility>

#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "core/plugin_channels.h"
#include "core/serial_queue.h"
#include "secret_text.h"

namespace movani {

namespace detail {

// Runs `work` on a worker thread; a failure comes back as the exception it was.
template <typename Work> QCoro::Task<Json> onWorker(Work work) {
    auto guarded = [work = std::move(work)]() -> std::pair<Json, std::exception_ptr> {
        try {
            return {work(), nullptr};
        } catch (...) {
            return {Json(), std::current_exception()};
        }
    };
    QFuture<std::pair<Json, std::exception_ptr>> running = QtConcurrent::run(std::move(guarded));
    std::pair<Json, std::exception_ptr> done = co_await std::move(running);
    if (done.second) std::rethrow_exception(done.second);
    co_return std::move(done.first);
}

// The file and the turns its calls take, so a second call waits for the first instead of
// writing over what it wrote.
template <typename File> struct SecretStore {
    explicit SecretStore(File f) : file(std::move(f)) {}
    File file;
    SerialQueue turns;
};

template <typename File>
QCoro::Task<ChannelReply> handleSecretCall(std::shared_ptr<SecretStore<File>> store,
                                           ChannelCall call) {
    auto turn = co_await store->turns.turn();
    // The worker keeps the store alive even if the program stops waiting for it.
    std::shared_ptr<const File> file(store, &store->file);
    if (call.method == SecureStorageMethods::read) {
        std::string key = requireString(call.arguments, "key");
        auto read = [file, key] {
            SecretValues values = file->values();
            auto it = values.find(key);
            Json answer = Json::object();
            answer["value"] = it == values.end() ? Json(nullptr) : Json(it->second);
            return answer;
        };
        Json answer = co_await onWorker(std::move(read));
        co_return ChannelReply{std::move(answer), {}};
    }
    if (call.method == SecureStorageMethods::write) {
        std::string key = requireString(call.arguments, "key");
        std::string value = requireString(call.arguments, "value");
        auto write = [file, key, value] {
            SecretValues values = file->values();
            values[key] = value;
            file->save(values);
            return Json::object();
        };
        Json answer = co_await onWorker(std::move(write));
        co_return ChannelReply{std::move(answer), {}};
    }
    if (call.method == SecureStorageMethods::deleteAll) {
        auto wipe = [file] {
            file->save({});
            return Json::object();
        };
        Json answer = co_await onWorker(std::move(wipe));
        co_return ChannelReply{std::move(answer), {}};
    }
    throw ChannelError("unknown_method",
                       "The protected store does not know \"" + call.method + "\".");
}

} // namespace detail

// `file` has `SecretValues values() const` (throws when the file cannot be read) and
// `void save(const SecretValues&) const`.
template <typename File> void registerSecretChannel(PluginRegistrar& registrar, File file) {
    auto store = std::make_shared<detail::SecretStore<File>>(std::move(file));
    registrar.registerChannel(Channels::secureStorage, [store](ChannelCall call) {
        return detail::handleSecretCall(store, std::move(call));
    });
}

} // namespace movani
