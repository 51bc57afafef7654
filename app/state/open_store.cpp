#include "state/open_store.h"

#include <QDir>
#include <QStandardPaths>

#include "data/drift_store.h"
#include "data/memory_store.h"

namespace movani {

std::string storeWarningFor(const std::string& error) {
    return "The local database could not be opened (" + error +
           "). Sales are kept in memory only until the app closes.";
}

std::string documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A new user account may not have the folder yet; the database must not fail for that.
    QDir().mkpath(folder);
    return folder.toStdString();
}

QCoro::Task<OpenedStore> openStore(std::string folder) {
    std::string error;
    try {
        auto path = QDir(QString::fromStdString(folder)).filePath(kDatabaseFileName).toStdString();
        auto db = std::make_shared<StationDatabase>(path);
        co_await db->probe();
        co_return OpenedStore{std::make_unique<DriftStore>(std::move(db)), std::nullopt};
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    co_return OpenedStore{std::make_unique<MemoryStore>(), storeWarningFor(error)};
}

} // namespace movani
