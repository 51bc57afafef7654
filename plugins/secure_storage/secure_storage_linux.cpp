#include <exception>
#include <memory>
#include <utility>

#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "core/serial_queue.h"

#include "secret_file.h"
#include "secure_storage_plugin.h"

namespace movani {
namespace {

// The file and the turns its calls take: each call reads, changes and writes the whole file, so
// a second call waits for the first to finish instead of writing over what it wrote.
struct Store {
    explicit Store(std::string folder) : file(std::move(folder)) {}
    SecretFile file;
    SerialQueue turns;
};

// Runs the file work on a worker thread: a write syncs the disk twice, which the counter's
// window must not wait for after every sale. A failure comes back as the exception it was.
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

QCoro::Task<ChannelReply> handle(std::shared_ptr<Store> store, ChannelCall call) {
    auto turn = co_await store->turns.turn();
    // The worker keeps the store alive even if the program stops waiting for it.
    std::shared_ptr<const SecretFile> file(store, &store->file);
    if (call.method == SecureStorageMethods::read) {
        std::string key = requireString(call.arguments, "key");
        auto read = [file, key] {
            auto values = file->load();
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
            auto values = file->load();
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

} // namespace

void registerSecureStoragePlugin(PluginRegistrar& registrar, std::string folder) {
    if (folder.empty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    }
    auto store = std::make_shared<Store>(folder);
    registrar.registerChannel(Channels::secureStorage,
                              [store](ChannelCall call) { return handle(store, std::move(call)); });
}

} // namespace movani
