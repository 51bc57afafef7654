// A RAW job's calls into winspool, in order, with the checks between them: against a recording
// spooler for every way a job can go, and against Wine's own winspool.drv.
#include <gtest/gtest.h>

#include "printing/print_failed.h"
#include "printing/spooler_job_windows.h"

namespace movani {
namespace {

// Drives spoolRawJob with a table of winspool functions that log each call into one global
// Recording and fail on demand, then compares the log, the captured document and the exception
// text with what the case expects. The lambdas in the table capture nothing, so the global is how
// a case's settings reach them. Assigning a case to the global before the call sets its failures
// and wipes the previous log in one step. A second test passes the system's own table and a
// printer name that does not exist.
struct Recording {
    bool opens = true;
    bool starts = true;
    BOOL writes = TRUE;
    DWORD short_by = 0;
    std::string calls;
    std::wstring docName;
    std::wstring dataType;
    std::string data;
};
Recording spooler;
// Only compared, never dereferenced, so any recognisable value other than null will do.
HANDLE const kHandle = reinterpret_cast<HANDLE>(0x5150);

void note(const char* call, HANDLE handle) {
    spooler.calls += call;
    // A wrong handle marks the log itself, so the comparison of the call string fails without a
    // separate check here.
    if (handle != kHandle) spooler.calls += "(wrong handle)";
    spooler.calls += ' ';
}

const WinspoolCalls kRecording{
    [](wchar_t*, HANDLE* handle, void*) -> BOOL {
        spooler.calls += "open ";
        if (!spooler.opens) return FALSE;
        *handle = kHandle;
        return TRUE;
    },
    [](HANDLE handle, DWORD level, BYTE* info) -> DWORD {
        note("startDoc", handle);
        const auto* doc = reinterpret_cast<DocInfo1*>(info);
        // The names are copied only for a level 1 document that is not redirected to a file.
        // Otherwise they stay empty and the test's checks on them fail.
        if (level == 1 && doc->outputFile == nullptr) {
            spooler.docName = doc->docName;
            spooler.dataType = doc->dataType;
        }
        // StartDocPrinter returns a job number, and zero means the job was not started.
        return spooler.starts ? 42 : 0;
    },
    [](HANDLE handle) -> BOOL { return note("startPage", handle), TRUE; },
    [](HANDLE handle, void* data, DWORD size, DWORD* written) -> BOOL {
        note("write", handle);
        // The explicit size keeps the zero bytes in the job. Copied as a C string it would end
        // after "Hi".
        spooler.data.assign(static_cast<const char*>(data), size);
        *written = size - spooler.short_by;
        // The count is filled in even when this is FALSE, so "write failed" reports all 9 bytes
        // and only the result shows the failure. "Fewer bytes taken" is the reverse: TRUE, with 8
        // of 9.
        return spooler.writes;
    },
    [](HANDLE handle) -> BOOL { return note("endPage", handle), TRUE; },
    [](HANDLE handle) -> BOOL { return note("endDoc", handle), TRUE; },
    [](HANDLE handle) -> BOOL { return note("close", handle), TRUE; },
};

TEST(SpoolerJob, CallsInOrderAndEveryFailureClosesThePrinter) {
    // Also expected after a bad write: the page, the document and the printer must still be ended
    // in this order.
    const std::string all = "open startDoc startPage write endPage endDoc close ";
    struct Case {
        const char* what;
        Recording given;
        std::string calls;
        std::string failure;
    };
    const Case cases[] = {
        {"taken whole", {}, all, ""},
        {"no such printer",
         {.opens = false},
         "open ",
         "Windows has no printer called \"Bar \xE2\x82\xA6\". Check the name in the back office."},
        {"job refused",
         {.starts = false},
         "open startDoc close ",
         "Windows would not start the print job on \"Bar \xE2\x82\xA6\"."},
        {"fewer bytes taken",
         {.short_by = 1},
         all,
         "\"Bar \xE2\x82\xA6\" did not take the whole job. Is it on and has it paper?"},
        {"write failed",
         {.writes = FALSE},
         all,
         "\"Bar \xE2\x82\xA6\" did not take the whole job. Is it on and has it paper?"},
    };
    const Bytes job{0x1B, 0x40, 'H', 'i', 0x00, '\n', 0x1D, 0x56, 0x00};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spooler = c.given;
        // Stays empty when nothing is thrown, which is what "taken whole" expects.
        std::string failure;
        try {
            spoolRawJob(kRecording, "Bar \xE2\x82\xA6", job, "Movani receipt");
        } catch (const PrintFailed& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(spooler.calls, c.calls);
        // The expected calls decide what can be checked: "job refused" got as far as the names but
        // has no data, and "no such printer" has neither.
        if (c.calls.find("startDoc") != std::string::npos) {
            EXPECT_EQ(spooler.docName, L"Movani receipt");
            EXPECT_EQ(spooler.dataType, L"RAW");
        }
        if (c.calls.find("write") != std::string::npos) {
            EXPECT_EQ(spooler.data, std::string(job.begin(), job.end())) << "bytes unchanged";
        }
    }
}

TEST(SpoolerJob, TheSystemSpoolerHasEveryCallAndNamesAnUnknownPrinter) {
    const WinspoolCalls& system = systemWinspool();
    EXPECT_NE(system.openPrinter, nullptr);
    EXPECT_NE(system.startDoc, nullptr);
    EXPECT_NE(system.startPage, nullptr);
    EXPECT_NE(system.write, nullptr);
    EXPECT_NE(system.endPage, nullptr);
    EXPECT_NE(system.endDoc, nullptr);
    EXPECT_NE(system.close, nullptr);
    try {
        spoolRawJob(system, "Movani No Such Printer 7", Bytes{'x'}, "Movani receipt");
        FAIL() << "a printer that does not exist took the job";
    } catch (const PrintFailed& failure) {
        EXPECT_STREQ(failure.what(), "Windows has no printer called \"Movani No Such Printer "
                                     "7\". Check the name in the back office.");
    }
}

} // namespace
} // namespace movani
