// The protected store on Linux: an owner-only file (secret_file.h) behind the channel.
#include <QStandardPaths>

#include "secret_channel.h"
#include "secret_file.h"
#include "secure_storage_plugin.h"

namespace movani {
namespace {

struct LinuxSecrets {
    SecretFile file;
    SecretValues values() const { return file.load(); }
    void save(const SecretValues& values) const { file.save(values); }
};

} // namespace

void registerSecureStoragePlugin(PluginRegistrar& registrar, std::string folder) {
    if (folder.empty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    }
    registerSecretChannel(registrar, LinuxSecrets{SecretFile(std::move(folder))});
}

} // namespace movani
