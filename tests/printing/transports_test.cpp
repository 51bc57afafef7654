/*
 * Checks how raw print jobs are sent: which connection kinds take bytes, how an address splits
 * into host and port, and what a failed send says. Sends run through test::runTask against a
 * virtual printer, a closed address or a silent one. Failing sends go through failureOf, which
 * turns the exception into its message plus a count of timer ticks, so a test can check both the
 * wording and that the event loop kept turning.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "printing/print_failed.h"
#include "printing/transports.h"
#include "support/run_task.h"
#include "support/virtual_printer.h"

namespace movani {
namespace {

using namespace std::chrono_literals;

// Only connection and address vary. The name matters too: the refusals for a missing Windows
// printer name quote "Front till".
PrinterProfile profile(const std::string& connection, const std::string& address) {
    return PrinterProfile(Json{{"id", "pr-1"},
                               {"name", "Front till"},
                               {"connection", connection},
                               {"address", address},
                               {"role", "kitchen"}});
}

// The message of a failed send, with the number of ticks a 10 ms timer made while it waited. A
// blocked loop gives at most one tick however long it waits; a loaded machine may give few more.
struct Outcome {
    std::string message;
    int ticks = 0;
};

// Catches PrintFailed alone, so an exception of another type escapes and fails the test by itself.
Outcome failureOf(QCoro::Task<void> task) {
    QTimer ticker;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // Started before the task runs, so the count covers the whole wait.
    ticker.start(10);
    try {
        test::runTask(std::move(task), 20s);
    } catch (const PrintFailed& e) {
        return {e.what(), ticks};
    }
    // ADD_FAILURE lets the function go on, and the empty Outcome then fails the caller's message
    // check as well.
    ADD_FAILURE() << "the send did not fail";
    return {};
}

std::string noAnswer(const std::string& address) {
    return "No answer from the printer at " + address + ". Check it is on and on the same network.";
}

// The match is exact: "Network" with a capital is refused, and so is an empty connection.
TEST(Transports, OnlyWindowsNetworkAndUsbTakeRawBytes) {
    for (const auto& [connection, raw] :
         std::vector<std::pair<std::string, bool>>{{"windows", true},
                                                   {"network", true},
                                                   {"usb", true},
                                                   {"bluetooth", false},
                                                   {"serial", false},
                                                   {"", false},
                                                   {"Network", false}}) {
        EXPECT_EQ(canSendRaw(connection), raw) << connection;
    }
}

// Port 9100 stands in whenever the text after the colon is missing or not wholly a number: "91x"
// gives 9100, not 91. Range is not checked at this step, so 70000 comes through and fails only
// when sending.
TEST(Transports, AddressesReadHostAndPort) {
    for (const auto& [address, host, port] : std::vector<std::tuple<std::string, std::string, int>>{
             {"10.0.0.5", "10.0.0.5", 9100},
             {"10.0.0.5:9101", "10.0.0.5", 9101},
             {"10.0.0.5:lpt", "10.0.0.5", 9100},
             {" printer.local : 9102 ", "printer.local", 9102},
             {"10.0.0.5:", "10.0.0.5", 9100},
             {"10.0.0.5:91x", "10.0.0.5", 9100},
             {"10.0.0.5:70000", "10.0.0.5", 70000}}) {
        EXPECT_EQ(_hostPort(address), (HostPort{host, port})) << address;
    }
}

TEST(Transports, RefusedConnectionsNameTheProblem) {
    // The spooler is pointed at a port where nothing listens: reaching it would say so.
    qputenv("CUPS_SERVER", QByteArray::fromStdString(test::closedAddress()));
    // An address of blanks counts as missing, and a profile without a name is called "Printer". An
    // empty network address still gets the default port, hence ":9100".
    const std::vector<std::pair<PrinterProfile, std::string>> cases{
        {profile("usb", "   "),
         "Enter the Windows printer name for \"Front till\" in the back office."},
        {profile("windows", ""),
         "Enter the Windows printer name for \"Front till\" in the back office."},
        {PrinterProfile(Json{{"connection", "usb"}}),
         "Enter the Windows printer name for \"Printer\" in the back office."},
        {profile("bluetooth", "AA:BB"), "Bluetooth printers work from the Android app."},
        {profile("serial", "COM1"), "Unknown printer connection \"serial\"."},
        {profile("network", "127.0.0.1:70000"), noAnswer("127.0.0.1:70000")},
        {profile("network", ""), noAnswer(":9100")},
    };
    for (const auto& [printer, message] : cases) {
        EXPECT_EQ(failureOf(sendRaw(printer, Bytes{0x1b, 0x40})).message, message)
            << printer.json().dump();
    }
}

TEST(Transports, TheJobArrivesUnchanged) {
    test::VirtualPrinter printer;
    Bytes job;
    // 7 shares no factor with 256, so the low byte runs through all 256 values before repeating; i
    // = 37 gives 259, stored as 3.
    for (int i = 0; i < 200'000; ++i)
        job.push_back(static_cast<std::uint8_t>(i * 7));
    test::runTask(sendRaw(profile("network", printer.address()), job));
    printer.waitForJobs(1);
    ASSERT_EQ(printer.jobs().size(), 1u);
    EXPECT_EQ(printer.jobs()[0], QByteArray(reinterpret_cast<const char*>(job.data()),
                                            static_cast<qsizetype>(job.size())));
}

TEST(Transports, ADeadPrinterIsReportedAtOnce) {
    const std::string address = test::closedAddress();
    EXPECT_EQ(failureOf(sendRaw(profile("network", address), Bytes{1, 2, 3})).message,
              noAnswer(address));
}

TEST(Transports, AnAddressThatNeverAnswersGivesUpAtTheConnectLimit) {
    test::SilentAddress silent;
    // Short limits keep the test quick. A free loop could tick about 30 times in 300 ms, so asking
    // for 2 leaves room for a slow machine.
    const RawLimits limits{.connect = 300ms, .write = 300ms};
    const Outcome outcome =
        failureOf(sendRaw(profile("network", silent.address()), Bytes{1}, limits));
    EXPECT_EQ(outcome.message, noAnswer(silent.address()));
    // The counter kept running while it waited.
    EXPECT_GE(outcome.ticks, 2);
}

TEST(Transports, APrinterThatNeverReadsGivesUpAtTheWriteLimit) {
    test::VirtualPrinter printer(test::VirtualPrinter::Mode::neverRead);
    const RawLimits limits{.connect = 2s, .write = 400ms};
    // 16 MiB, so that the job does not simply vanish into socket buffers; a few bytes would look
    // sent although nobody read them.
    const Bytes job(16 * 1024 * 1024, 0x41);
    const Outcome outcome = failureOf(sendRaw(profile("network", printer.address()), job, limits));
    EXPECT_EQ(outcome.message, noAnswer(printer.address()));
    // One connection shows that the connect succeeded and that the send was not tried again.
    EXPECT_EQ(printer.connections(), 1);
    EXPECT_GE(outcome.ticks, 2);
}

} // namespace
} // namespace movani
