// Does what the program does at start, in a process of its own, and prints what came of it:
//   open_store_helper <folder> open           opens the store; prints "ok" or the warning
//   open_store_helper <folder> open-as-nobody  the same as an ordinary user, so that a file only
//                                              its owner may write is read-only even under root
//   open_store_helper <folder> lock            takes the station lock; prints "locked" and holds it
//                                              until standard input closes, or prints the refusal
//   open_store_helper <folder> lock-as-nobody  the same as an ordinary user
#include <cstdio>
#include <string>

#include <unistd.h>

#include <QCoreApplication>

#include "state/open_store.h"
#include "support/run_task.h"

using namespace movani;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string folder = argv[1];
    const std::string mode = argv[2];
    if (mode.ends_with("-as-nobody") && geteuid() == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) return 4;
    }
    QCoreApplication application(argc, argv);
    // As the host program names itself.
    QCoreApplication::setApplicationName("Movani Station");
    if (mode == "lock" || mode == "lock-as-nobody") {
        StationLock lock(folder);
        if (lock.heldElsewhere()) {
            std::puts(kAlreadyRunning);
            return 3;
        }
        std::puts("locked");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    OpenedStore opened = test::runTask(openStore(folder));
    std::puts(opened.warning.value_or("ok").c_str());
    return 0;
}
