/*
 * Counts sign-in tries by name and refuses more while a name is locked. `start` charges the try
 * before the password is checked and `passed` erases the entry, so callers use them in that order
 * with the same name. The map has no lock of its own; callers must serialise access.
 */
#include "backoffice/attempts.h"

#include <algorithm>

namespace movani::backoffice {

bool Attempts::start(const std::string& name, std::int64_t now) {
    auto found = _names.find(name);
    if (found == _names.end()) {
        _makeRoom(now);
        found = _names.emplace(name, Tries{}).first;
    }
    Tries& tries = found->second;
    // A refused try leaves `lastAt` alone, so knocking does not lengthen the lock.
    if (tries.lockedUntil > now) return false;
    // A quiet quarter of an hour forgives earlier mistakes.
    if (now - tries.lastAt >= kLockSeconds) tries.wrong = 0;
    ++tries.wrong;
    tries.lastAt = now;
    // The fifth try is still let through: made at 1000, it locks the name until 1900.
    if (tries.wrong >= kFreeTries) tries.lockedUntil = now + kLockSeconds;
    return true;
}

void Attempts::passed(const std::string& name) {
    _names.erase(name);
}

void Attempts::_makeRoom(std::int64_t now) {
    if (_names.size() < kMaxNames) return;
    std::erase_if(_names, [now](const auto& entry) {
        return entry.second.lockedUntil <= now && now - entry.second.lastAt >= kLockSeconds;
    });
    while (_names.size() >= kMaxNames) {
        auto oldest =
            std::min_element(_names.begin(), _names.end(), [](const auto& a, const auto& b) {
                // Names that were never locked hold 0 here and sort first, so locked ones go last.
                return std::pair(a.second.lockedUntil, a.second.lastAt) <
                       std::pair(b.second.lockedUntil, b.second.lastAt);
            });
        _names.erase(oldest);
    }
}

} // namespace movani::backoffice
