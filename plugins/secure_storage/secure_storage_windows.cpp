// The protected store on Windows: the DPAPI-sealed file (sealed_file_windows.h) behind the
// channel, in the user's roaming application-data folder.
#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

#include "sealed_file_windows.h"
#include "secret_channel.h"
#include "secure_storage_plugin.h"

namespace movani {
namespace {

struct WindowsSecrets {
    SealedSecretFile file;
    // A file this Windows user cannot open (another profile, a reset of saved passwords, an
    // edited file) yields nothing: the counter then finds its token gone and says its key is
    // lost, and registering again writes a new file over the old one.
    SecretValues values() const {
        SealedSecrets read = file.load();
        if (read.refused) {
            qWarning("The protected store's file was refused: %s", read.refused->c_str());
        }
        return std::move(read.values);
    }
    void save(const SecretValues& values) const { file.save(values); }
};

} // namespace

void registerSecureStoragePlugin(PluginRegistrar& registrar, std::string folder) {
    if (folder.empty()) {
        folder = QDir::toNativeSeparators(
                     QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                     .toStdString();
    }
    registerSecretChannel(registrar, WindowsSecrets{SealedSecretFile(std::move(folder))});
}

} // namespace movani
