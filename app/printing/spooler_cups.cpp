// The spooler on Linux and macOS: a raw job on a CUPS queue. CUPS calls block, so the whole job
// runs on a worker thread; each network wait inside CUPS has a time limit of its own.
#include <cups/cups.h>

#include <memory>
#include <optional>

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "printing/print_failed.h"
#include "printing/spooler.h"

namespace movani {
namespace {

constexpr int kConnectMs = 10'000;
constexpr double kWaitSeconds = 30.0;

enum class Outcome { done, noSpooler, noPrinter, refused, incomplete };

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};

// Gives up on a wait that took kWaitSeconds instead of asking again.
int giveUp(http_t*, void*) {
    return 0;
}

Outcome spool(const std::string& name, const Bytes& bytes, const std::string& docName) {
    std::unique_ptr<http_t, HttpClose> http(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr));
    if (!http) return Outcome::noSpooler;
    httpSetTimeout(http.get(), kWaitSeconds, giveUp, nullptr);

    cups_dest_t* dest = cupsGetNamedDest(http.get(), name.c_str(), nullptr);
    if (dest == nullptr) {
        // Server-side trouble (0x500 and up) is the spooler's; anything else means no such queue.
        return cupsLastError() >= IPP_STATUS_ERROR_INTERNAL ? Outcome::noSpooler
                                                            : Outcome::noPrinter;
    }
    cupsFreeDests(1, dest);

    const int job = cupsCreateJob(http.get(), name.c_str(), docName.c_str(), 0, nullptr);
    if (job == 0) return Outcome::refused;
    if (cupsStartDocument(http.get(), name.c_str(), job, docName.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(http.get(), name.c_str(), job, 0);
        return Outcome::refused;
    }
    const bool written =
        bytes.empty() ||
        cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(bytes.data()),
                             bytes.size()) == HTTP_STATUS_CONTINUE;
    // The document is always finished before the write is judged, as the spooler expects.
    const bool finished = cupsFinishDocument(http.get(), name.c_str()) == IPP_STATUS_OK;
    if (!written || !finished) {
        cupsCancelJob2(http.get(), name.c_str(), job, 0);
        return Outcome::incomplete;
    }
    return Outcome::done;
}

} // namespace

QCoro::Task<void> rawToSpooler(std::string name, Bytes bytes, std::string docName) {
    QFuture<Outcome> running = QtConcurrent::run(spool, name, std::move(bytes), docName);
    const Outcome outcome = co_await running;
    switch (outcome) {
    case Outcome::done:
        co_return;
    case Outcome::noSpooler:
        throw PrintFailed("The print system of this computer is not answering, so \"" + name +
                          "\" cannot print.");
    case Outcome::noPrinter:
        throw PrintFailed("This computer has no printer called \"" + name +
                          "\". Check the name in the back office.");
    case Outcome::refused:
        throw PrintFailed("The print system would not start the print job on \"" + name + "\".");
    case Outcome::incomplete:
        throw PrintFailed("\"" + name +
                          "\" did not take the whole job. Is it on and has it paper?");
    }
}

} // namespace movani
