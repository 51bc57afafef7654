// The spooler on Windows: a RAW job through winspool.drv, loaded at run time on first use and
// kept for the process, each function looked up on its first call and kept. The calls are
// synchronous; the spooler takes a job quickly or refuses it.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "printing/print_failed.h"
#include "printing/spooler.h"

namespace movani {
namespace {

struct DocInfo1 {
    wchar_t* docName;
    wchar_t* outputFile;
    wchar_t* dataType;
};

HMODULE winspool() {
    static HMODULE module = LoadLibraryW(L"winspool.drv");
    return module;
}

template <typename Fn> Fn lookup(const char* name) {
    HMODULE module = winspool();
    return module == nullptr ? nullptr : reinterpret_cast<Fn>(GetProcAddress(module, name));
}

// Each function is resolved once, on its first use.
#define MOVANI_WINSPOOL(var, type, name) static const auto var = lookup<type>(name)

using OpenPrinterFn = BOOL(WINAPI*)(wchar_t*, HANDLE*, void*);
using StartDocFn = DWORD(WINAPI*)(HANDLE, DWORD, BYTE*);
using HandleFn = BOOL(WINAPI*)(HANDLE);
using WriteFn = BOOL(WINAPI*)(HANDLE, void*, DWORD, DWORD*);

// All memory of one call: released when the call ends, whatever its outcome.
struct Arena {
    std::vector<std::wstring> strings;
    wchar_t* wide(const std::string& utf8) {
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
        std::wstring text(n > 0 ? n : 1, L'\0');
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), n);
        strings.push_back(std::move(text));
        return strings.back().data();
    }
};

} // namespace

QCoro::Task<void> rawToSpooler(std::string name, Bytes bytes, std::string docName) {
    MOVANI_WINSPOOL(openPrinter, OpenPrinterFn, "OpenPrinterW");
    MOVANI_WINSPOOL(startDoc, StartDocFn, "StartDocPrinterW");
    MOVANI_WINSPOOL(startPage, HandleFn, "StartPagePrinter");
    MOVANI_WINSPOOL(writePrinter, WriteFn, "WritePrinter");
    MOVANI_WINSPOOL(endPage, HandleFn, "EndPagePrinter");
    MOVANI_WINSPOOL(endDoc, HandleFn, "EndDocPrinter");
    MOVANI_WINSPOOL(closePrinter, HandleFn, "ClosePrinter");

    Arena arena;
    HANDLE handle = nullptr;
    if (openPrinter == nullptr || openPrinter(arena.wide(name), &handle, nullptr) == 0) {
        throw PrintFailed("Windows has no printer called \"" + name +
                          "\". Check the name in the back office.");
    }
    DocInfo1 info{arena.wide(docName), nullptr, arena.wide("RAW")};
    if (startDoc == nullptr || startDoc(handle, 1, reinterpret_cast<BYTE*>(&info)) == 0) {
        closePrinter(handle);
        throw PrintFailed("Windows would not start the print job on \"" + name + "\".");
    }
    if (startPage) startPage(handle);
    std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
    DWORD written = 0;
    const BOOL wrote =
        writePrinter != nullptr &&
        writePrinter(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &written);
    // Page and document are ended before the write is judged.
    if (endPage) endPage(handle);
    if (endDoc) endDoc(handle);
    if (wrote == 0 || written != buffer.size()) {
        closePrinter(handle);
        throw PrintFailed("\"" + name +
                          "\" did not take the whole job. Is it on and has it paper?");
    }
    closePrinter(handle);
    co_return;
}

} // namespace movani
