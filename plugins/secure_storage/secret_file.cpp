/*
 * Keeps a map of text values as one whole file: load reads the bytes to the end and hands them to
 * secretsFromText, while save turns the map into text and swaps in a freshly written file. Neither
 * caches or locks, so a caller that loads, changes and saves must keep such rounds from
 * overlapping. Failed system calls go through fail, which puts errno into the message.
 */
#include "secret_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "secret_text.h"

namespace movani {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("The protected store could not " + what + " (" + std::strerror(errno) +
                             ").");
}

// Makes the folder and its parents; the last one is for this user only.
void makeFolder(const std::string& folder) {
    // For /home/u/app the search stops at the slashes at 5 and 7, so /home, /home/u and then the
    // full path are made in turn.
    for (std::size_t at = 1; at != std::string::npos;) {
        at = folder.find('/', at + 1);
        std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) fail("create its folder");
    }
    // mkdir leaves the mode of an existing folder alone, so it is set here.
    if (::chmod(folder.c_str(), 0700) != 0) fail("protect its folder");
}

} // namespace

SecretFile::SecretFile(std::string folder)
    : _folder(std::move(folder)), _path(_folder + "/secrets.json") {}

std::map<std::string, std::string> SecretFile::load() const {
    int fd = ::open(_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        fail("be read");
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            ::close(fd);
            fail("be read");
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::optional<SecretValues> values = secretsFromText(text);
    if (!values) throw std::runtime_error("The protected store's file is damaged.");
    return std::move(*values);
}

void SecretFile::save(const std::map<std::string, std::string>& values) const {
    makeFolder(_folder);
    std::string text = secretsToText(values);
    // The same folder keeps the rename within one filesystem; mkstemp puts the chosen name over
    // the X's.
    std::string temporary = _path + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) fail("write its file");
    bool ok = ::fchmod(fd, 0600) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        ok = wrote > 0;
        if (ok) done += static_cast<std::size_t>(wrote);
    }
    ok = ok && ::fsync(fd) == 0;
    // close comes first in the condition so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), _path.c_str()) == 0;
    if (!ok) {
        // unlink may change errno, which fail still has to report.
        int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        fail("write its file");
    }
    // The rename itself must reach the disk.
    int dir = ::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace movani
