/*
 * Opens or creates the lock file, locks its first byte without waiting and keeps the handle until
 * destruction, which closes it.
 */
#include <windows.h>

#include <QString>

#include "state/open_store.h"

namespace movani {

StationLock::StationLock(const std::string& folder) {
    const std::wstring path = QString::fromStdString(folder + "/" + kLockFileName).toStdWString();
    // Sharing read and write lets a second program open the file too, so a conflict shows up at
    // LockFileEx, where it can be told from a failed open.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL)
            _problem = kDiskFullAtStart;
        return;
    }
    OVERLAPPED at{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        _heldElsewhere = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(file);
        return;
    }
    _file = reinterpret_cast<std::intptr_t>(file);
}

StationLock::~StationLock() {
    if (_file != -1) CloseHandle(reinterpret_cast<HANDLE>(_file));
}

} // namespace movani
