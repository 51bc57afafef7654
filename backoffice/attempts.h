// Repeated wrong sign-ins: after five wrong tries in a row, a name is locked for fifteen minutes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace movani::backoffice {

class Attempts {
public:
    static constexpr int kFreeTries = 5;
    static constexpr std::int64_t kLockSeconds = 15 * 60;
    // Names remembered at once; stale ones go first, then the oldest unlocked.
    static constexpr std::size_t kMaxNames = 10000;

    // False while `name` is locked. Otherwise this try counts as wrong until `passed` says it
    // was right, so guesses sent side by side all count.
    bool start(const std::string& name, std::int64_t now);
    // The try was right: the name starts afresh.
    void passed(const std::string& name);

private:
    struct Tries {
        int wrong = 0;
        std::int64_t lastAt = 0;
        std::int64_t lockedUntil = 0;
    };
    void _makeRoom(std::int64_t now);

    std::map<std::string, Tries> _names;
};

} // namespace movani::backoffice
