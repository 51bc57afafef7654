/*
 * Takes an exclusive, non-blocking flock on a file in the given folder and keeps the descriptor
 * until destruction, where closing it frees the lock.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "state/open_store.h"

namespace movani {

StationLock::StationLock(const std::string& folder) {
    const std::string path = folder + "/" + kLockFileName;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // An existing lock file that cannot be written still carries the lock.
    if (fd < 0 && errno != ENOSPC) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOSPC) _problem = kDiskFullAtStart;
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may overwrite errno; other flock failures do not count as held
        // elsewhere.
        _heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    _file = fd;
}

StationLock::~StationLock() {
    if (_file >= 0) ::close(static_cast<int>(_file));
}

} // namespace movani
