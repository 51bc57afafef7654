/*
 * Opens the database file in the given folder and proves it usable by probing it and reading the
 * saved theme, before handing it over as the store. Any standard exception on the way leads to one
 * fallback, an empty memory store whose warning carries the cause. The other functions word the
 * warnings and find the folder.
 */
#include "state/open_store.h"

#include <QDir>
#include <QStandardPaths>

#include "core/errors.h"
#include "data/drift_store.h"
#include "data/keys.h"
#include "data/memory_store.h"

namespace movani {

std::string storeWarningFor(const std::string& error) {
    return "The local database could not be opened (" + error +
           "). Sales are kept in memory only until the app closes.";
}

std::string storeDamagedWarningFor(const std::string& error) {
    return "The local database is damaged (" + error +
           "). Keep its file, which still holds the sales stored so far, and ask for support.";
}

std::string lostNumbersWarningFor(std::int64_t head) {
    // For a head of 120, the text says the new sales start at 121.
    return "This counter's records had lost its sales up to number " + std::to_string(head) +
           ", which other counters hold; its new sales are numbered from " +
           std::to_string(head + 1) + ".";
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
        // The store takes over the database, so if the theme read below throws, both are released
        // before the memory store is made.
        auto store = std::make_unique<DriftStore>(std::move(db));
        std::optional<std::string> theme = co_await store->getValue(std::string(Keys::themeMode));
        co_return OpenedStore{std::move(store), std::nullopt, std::move(theme)};
    } catch (const UserError& failure) {
        // The detail holds the technical cause; the general message stands in when there is none,
        // so the warning's brackets are filled.
        error = failure.detail().empty() ? failure.what() : failure.detail();
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    co_return OpenedStore{std::make_unique<MemoryStore>(), storeWarningFor(error), std::nullopt};
}

} // namespace movani
