/*
 * Hands one raw print job to the Windows spooler through a table of winspool function pointers.
 * systemWinspool fills the table from the loaded library, and spoolRawJob goes through it in a
 * fixed order: open, start document, start page, write, end page, end document, close. Failures
 * become PrintFailed, worded for the person at the counter. Only the module and the table outlive
 * a call.
 */
#include "printing/spooler_job_windows.h"

#include <vector>

#include "printing/print_failed.h"

namespace movani {
namespace {

HMODULE winspool() {
    // A failed load is remembered too: later calls get the same null and do not try again.
    static const HMODULE module = LoadLibraryW(L"winspool.drv");
    return module;
}

template <typename Fn> Fn lookup(const char* name) {
    HMODULE module = winspool();
    return module == nullptr
               ? nullptr
               : reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// All memory of one call: released when the call ends, whatever its outcome.
struct Arena {
    std::vector<std::wstring> strings;
    wchar_t* wide(const std::string& utf8) {
        // The length -1 makes the count include the ending null, so "RAW" gives 4. A count of 0
        // means the conversion failed and yields an empty string.
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
        std::wstring text(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), n);
        strings.push_back(std::move(text));
        return strings.back().data();
    }
};

} // namespace

const WinspoolCalls& systemWinspool() {
    // Looked up once, in one place; the library stays loaded for the process.
    static const WinspoolCalls calls = [] {
        WinspoolCalls bound;
        bound.openPrinter = lookup<decltype(bound.openPrinter)>("OpenPrinterW");
        bound.startDoc = lookup<decltype(bound.startDoc)>("StartDocPrinterW");
        bound.startPage = lookup<decltype(bound.startPage)>("StartPagePrinter");
        bound.write = lookup<decltype(bound.write)>("WritePrinter");
        bound.endPage = lookup<decltype(bound.endPage)>("EndPagePrinter");
        bound.endDoc = lookup<decltype(bound.endDoc)>("EndDocPrinter");
        bound.close = lookup<decltype(bound.close)>("ClosePrinter");
        return bound;
    }();
    return calls;
}

void spoolRawJob(const WinspoolCalls& spooler, const std::string& name, const Bytes& bytes,
                 const std::string& docName) {
    Arena arena;
    HANDLE handle = nullptr;
    if (spooler.openPrinter == nullptr ||
        spooler.openPrinter(arena.wide(name), &handle, nullptr) == 0) {
        throw PrintFailed("Windows has no printer called \"" + name +
                          "\". Check the name in the back office.");
    }
    // Serves the two throws that follow a successful open and the normal end; a failed open leaves
    // no handle to close.
    const auto closePrinter = [&] {
        if (spooler.close != nullptr) spooler.close(handle);
    };
    DocInfo1 info{arena.wide(docName), nullptr, arena.wide("RAW")};
    if (spooler.startDoc == nullptr ||
        spooler.startDoc(handle, 1, reinterpret_cast<BYTE*>(&info)) == 0) {
        closePrinter();
        throw PrintFailed("Windows would not start the print job on \"" + name + "\".");
    }
    // A missing startPage, endPage, endDoc or close is stepped over, while a missing openPrinter,
    // startDoc or write fails the job.
    if (spooler.startPage != nullptr) spooler.startPage(handle);
    std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
    DWORD written = 0;
    const BOOL wrote =
        spooler.write != nullptr &&
        spooler.write(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &written) != 0;
    // Page and document are ended before the write is judged.
    if (spooler.endPage != nullptr) spooler.endPage(handle);
    if (spooler.endDoc != nullptr) spooler.endDoc(handle);
    // A call that succeeds may still take fewer bytes: 900 of 1000 written counts as a failed job.
    if (wrote == 0 || written != buffer.size()) {
        closePrinter();
        throw PrintFailed("\"" + name +
                          "\" did not take the whole job. Is it on and has it paper?");
    }
    closePrinter();
}

} // namespace movani
