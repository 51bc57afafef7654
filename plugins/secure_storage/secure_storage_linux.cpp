#include <QStandardPaths>
#include <memory>

#include "secret_file.h"
#include "secure_storage_plugin.h"

namespace movani {
namespace {

QCoro::Task<ChannelReply> handle(std::shared_ptr<SecretFile> file, ChannelCall call) {
    // Each call finishes before the next one starts: the plug-in serialises the store.
    if (call.method == SecureStorageMethods::read) {
        auto values = file->load();
        auto it = values.find(requireString(call.arguments, "key"));
        Json answer = Json::object();
        answer["value"] = it == values.end() ? Json(nullptr) : Json(it->second);
        co_return ChannelReply{std::move(answer), {}};
    }
    if (call.method == SecureStorageMethods::write) {
        auto values = file->load();
        values[requireString(call.arguments, "key")] = requireString(call.arguments, "value");
        file->save(values);
        co_return ChannelReply{Json::object(), {}};
    }
    if (call.method == SecureStorageMethods::deleteAll) {
        file->save({});
        co_return ChannelReply{Json::object(), {}};
    }
    throw ChannelError("unknown_method",
                       "The protected store does not know \"" + call.method + "\".");
}

} // namespace

void registerSecureStoragePlugin(PluginRegistrar& registrar, std::string folder) {
    if (folder.empty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    }
    auto file = std::make_shared<SecretFile>(folder);
    registrar.registerChannel(Channels::secureStorage,
                              [file](ChannelCall call) { return handle(file, std::move(call)); });
}

} // namespace movani
