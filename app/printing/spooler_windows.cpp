// The spooler on Windows: a RAW job through winspool.drv (spooler_job_windows.h). The calls are
// synchronous and hold the event loop while Windows accepts the job, which it does quickly or
// refuses.
#include "printing/spooler.h"
#include "printing/spooler_job_windows.h"

namespace movani {

QCoro::Task<void> rawToSpooler(std::string name, Bytes bytes, std::string docName) {
    spoolRawJob(systemWinspool(), name, bytes, docName);
    co_return;
}

} // namespace movani
