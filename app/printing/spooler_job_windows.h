// One RAW job through the Windows spooler, as a plain function over the seven winspool calls, so
// the order of the calls and the checks between them are tested under Wine with a recording
// stand-in as well as with the real winspool.drv.
#pragma once

#include <string>

#include <windows.h>

#include "core/bytes.h"

namespace movani {

struct WinspoolCalls {
    BOOL(WINAPI* openPrinter)(wchar_t* name, HANDLE* handle, void* defaults) = nullptr;
    DWORD(WINAPI* startDoc)(HANDLE handle, DWORD level, BYTE* info) = nullptr;
    BOOL(WINAPI* startPage)(HANDLE handle) = nullptr;
    BOOL(WINAPI* write)(HANDLE handle, void* data, DWORD size, DWORD* written) = nullptr;
    BOOL(WINAPI* endPage)(HANDLE handle) = nullptr;
    BOOL(WINAPI* endDoc)(HANDLE handle) = nullptr;
    BOOL(WINAPI* close)(HANDLE handle) = nullptr;
};

// winspool.drv, loaded on first use and kept for the process; each function looked up on its
// first use and kept. A function the library lacks stays null and fails the job that needs it.
const WinspoolCalls& systemWinspool();

// The document information of level 1: document name, output file (none), data type.
struct DocInfo1 {
    wchar_t* docName;
    wchar_t* outputFile;
    wchar_t* dataType;
};

// Returns once the spooler has taken the whole job for the printer `name`; throws PrintFailed
// with the sentence for counter staff otherwise. The printer is always closed again.
void spoolRawJob(const WinspoolCalls& spooler, const std::string& name, const Bytes& bytes,
                 const std::string& docName);

} // namespace movani
