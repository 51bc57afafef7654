// Opens the counter's database, or falls back to memory with the warning shown above every screen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>

#include "data/local_store.h"

namespace movani {

struct OpenedStore {
    std::unique_ptr<LocalStore> store;
    std::optional<std::string> warning;
    // The saved "theme_mode", read while opening: a store that fails it is not used.
    std::optional<std::string> theme;
};

inline constexpr const char* kDatabaseFileName = "movani_station.sqlite";
inline constexpr const char* kLockFileName = "movani_station.lock";

// What a second start on the same account says instead of opening the store.
inline constexpr const char* kAlreadyRunning =
    "Movani Station is already open for this user on this computer; use the window that is open.";

// The user's documents folder, made if it does not exist yet.
std::string documentsFolder();

// Held for the life of the program, so that a second start on the same account does not use the
// same database file beside it. The lock is the operating system's advisory lock on the open
// lock file: it goes away with the process that held it, however that process ended, and
// taking it writes nothing (a full disk never blocks a start).
class StationLock {
public:
    explicit StationLock(const std::string& folder);
    ~StationLock();
    StationLock(const StationLock&) = delete;
    StationLock& operator=(const StationLock&) = delete;

    // Another running program holds the lock: this one must not start. A lock that cannot be
    // made at all (a folder that cannot be written) does not stop the start; the store then falls
    // back to memory with its warning.
    bool heldElsewhere() const { return _heldElsewhere; }
    // Why no lock could be made, when staff should know (a full disk); none otherwise.
    const std::optional<std::string>& problem() const { return _problem; }

private:
    // The open lock file (a descriptor, or a handle on Windows); -1 when none.
    std::intptr_t _file = -1;
    bool _heldElsewhere = false;
    std::optional<std::string> _problem;
};

inline constexpr const char* kDiskFullAtStart =
    "The disk is full; free some space, then restart the app.";

// The database "movani_station.sqlite" in `folder`, probed, and the saved theme read from it; a
// MemoryStore and the warning if any of it fails. The file itself is never deleted or rewritten
// for a failure: it may hold sales not yet sent.
QCoro::Task<OpenedStore> openStore(std::string folder);

std::string storeWarningFor(const std::string& error);
// The warning for a database found damaged while the program runs on it.
std::string storeDamagedWarningFor(const std::string& error);
// What is added to the warning when other counters hold this counter's sales up to `head` that
// its own log had lost.
std::string lostNumbersWarningFor(std::int64_t head);

} // namespace movani
