// Opens the counter's database, or falls back to memory with the warning shown above every screen.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>

#include "data/local_store.h"

namespace movani {

struct OpenedStore {
    std::unique_ptr<LocalStore> store;
    std::optional<std::string> warning;
};

inline constexpr const char* kDatabaseFileName = "movani_station.sqlite";

// The user's documents folder, made if it does not exist yet.
std::string documentsFolder();

// The database "movani_station.sqlite" in `folder`, probed; a MemoryStore and the warning if any
// step fails.
QCoro::Task<OpenedStore> openStore(std::string folder);

std::string storeWarningFor(const std::string& error);

} // namespace movani
