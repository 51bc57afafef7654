// Delivers a finished ESC/POS job to a receipt printer unchanged: over TCP to a network printer's
// raw port, or through the system's print spooler for installed (also USB) printers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <QCoroTask>

#include "core/bytes.h"
#include "printing/printer_profile.h"

namespace movani {

// How long a network printer may take. A printer that never answers or stops reading must not
// hold the counter longer than this.
struct RawLimits {
    std::chrono::milliseconds connect{10'000};
    // The whole job, from the first byte to the closed connection.
    std::chrono::milliseconds write{30'000};
};

// Whether a connection kind can take raw ESC/POS: "windows", "network" and "usb".
[[nodiscard]] bool canSendRaw(std::string_view connection);

// Completes once the printer (or the spooler) has taken the whole job; fails with PrintFailed.
QCoro::Task<void> sendRaw(PrinterProfile profile, Bytes bytes, RawLimits limits = {});

struct HostPort {
    std::string host;
    // As written; outside 1..65535 it cannot be connected to.
    std::int64_t port = 9100;
    bool operator==(const HostPort&) const = default;
};

// "host" or "host:port"; a port that is missing or not a number is 9100.
[[nodiscard]] HostPort _hostPort(std::string_view address);

// One job over one TCP connection; nothing is read back from the printer.
QCoro::Task<void> _network(std::string address, Bytes bytes, RawLimits limits);

} // namespace movani
