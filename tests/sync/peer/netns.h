// Puts the test program in a network namespace of its own, with only its loopback up, so the
// peer service and discovery can bind and broadcast without anything leaving the machine.
#pragma once

#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <net/if.h>

#include <cstring>
#include <string>

namespace movani::test {

// Empty when the program now runs in its own namespace; otherwise why it cannot.
inline std::string enterOwnNetworkNamespace() {
    static const std::string why = [] {
        if (unshare(CLONE_NEWNET) != 0)
            return std::string("network namespaces are not available here (") +
                   std::strerror(errno) + "); run as root";
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        request.ifr_flags |= IFF_UP;
        up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        if (fd >= 0) close(fd);
        return up ? std::string() : std::string("the namespace's loopback could not be started");
    }();
    return why;
}

} // namespace movani::test

// Skips the test unless it runs in a network namespace of its own.
#define MOVANI_REQUIRE_NETNS()                                                                     \
    do {                                                                                           \
        std::string why = ::movani::test::enterOwnNetworkNamespace();                              \
        if (!why.empty()) GTEST_SKIP() << "Skipped: " << why;                                      \
    } while (false)
