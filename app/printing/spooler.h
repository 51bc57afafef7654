// Raw jobs through the system's print spooler: winspool on Windows, CUPS elsewhere. One call, one
// attempt; the spooler's blocking calls run off the event loop.
#pragma once

#include <string>

#include <QCoroTask>

#include "core/bytes.h"

namespace movani {

// Completes when the spooler has taken the whole job for the installed printer `name`; fails with
// PrintFailed.
QCoro::Task<void> rawToSpooler(std::string name, Bytes bytes, std::string docName);

} // namespace movani
