/*
 * Turns a local Qt event loop for a test, until a flag is set or for a fixed span.
 */
#include "support/run_task.h"

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QTimer>

namespace movani::test {

void spinUntil(QEventLoop& loop, const bool& done, std::chrono::milliseconds limit) {
    // A coroutine that never suspended has already called quit(), which does nothing before
    // exec(), so without this test the loop would wait for the watchdog.
    if (done) return;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&loop] { loop.quit(); });
    watchdog.start(limit);
    loop.exec();
    if (!done) {
        std::fprintf(stderr, "watchdog: a coroutine did not finish within %lld ms\n",
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::abort();
    }
}

void processEventsFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, [&loop] { loop.quit(); });
    loop.exec();
}

} // namespace movani::test
