// A real CUPS: the test starts its own cupsd on 127.0.0.1 (own folder, own port, no browsing)
// with a raw queue that points at a virtual printer, and checks what arrives there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "print_plugin.h"
#include "printing/pdf_layout.h"
#include "printing/print_failed.h"
#include "printing/print_fixture.h"
#include "printing/spooler.h"
#include "printing/transports.h"
#include "support/run_task.h"
#include "support/virtual_printer.h"

namespace movani {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kQueue = "movani-raw";

QByteArray bytesOf(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Compares byte counts in UTF-8, not characters, since a letter such as "ü" takes two bytes. A
// short write counts as failure.
bool write(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// One cupsd, its folder and one virtual printer serve the whole suite through the static members;
// only `before` belongs to a single test. When cupsd cannot be used, skipReason is filled once and
// SetUp turns it into a skip for each test.
class CupsSpoolerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The printer comes first because its address is written into printers.conf, which cupsd
        // reads as it starts.
        printer = new test::VirtualPrinter();
        folder = new QTemporaryDir();
        const QString root = folder->path();
        // cupsd hands jobs to its backends as another user, who must reach the spool.
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup);
        for (const char* sub : {"spool", "cache", "state", "log"})
            QDir(root).mkpath(sub);
        const std::string address = test::closedAddress();
        port = QString::fromStdString(address.substr(address.find(':') + 1));
        // The policy names no login and denies nobody, so jobs are accepted without a password;
        // access is limited to this machine by the Listen and Allow lines.
        write(root + "/cupsd.conf",
              "Listen 127.0.0.1:" + port +
                  "\nBrowsing No\nBrowseLocalProtocols none\nDefaultShared No\nWebInterface No\n"
                  "LogLevel warn\n<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n"
                  "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                  "  </Limit>\n</Policy>\n");
        // Everything cupsd writes goes under the temporary folder, away from the computer's own
        // print system. Only the backends and data files come from the installed CUPS.
        write(root + "/cups-files.conf",
              "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " + root +
                  "/cache\nStateDir " + root + "/state\nTempDir " + root + "/spool\nAccessLog " +
                  root + "/log/access_log\nErrorLog " + root + "/log/error_log\nPageLog " + root +
                  "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
        write(root + "/printers.conf", QString("<Printer ") + kQueue +
                                           ">\nInfo Movani test queue\nDeviceURI socket://" +
                                           QString::fromStdString(printer->address()) +
                                           "\nState Idle\nAccepting Yes\n</Printer>\n");
        // The CUPS client library reads this variable to find its server, so it is set before any
        // test prints; otherwise jobs would go to the computer's own CUPS.
        qputenv("CUPS_SERVER", ("127.0.0.1:" + port).toUtf8());

        if (!QFileInfo::exists(kCupsd)) {
            skipReason = "cupsd is not installed: run scripts/setup (cups).";
            return;
        }
        cupsd = new QProcess();
        cupsd->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The -f option keeps cupsd in the foreground as a direct child, so its state can be
        // watched here and terminate reaches it at the end.
        cupsd->start(kCupsd, {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
        cupsd->waitForStarted(5'000);
        // A started process is not yet a listening one, so this tries to connect until it works.
        // It gives up after 200 rounds of at most about 100 ms, some 20 seconds, or as soon as
        // cupsd exits.
        for (int i = 0; i < 200 && cupsd->state() == QProcess::Running; ++i) {
            QTcpSocket probe;
            probe.connectToHost("127.0.0.1", port.toUShort());
            if (probe.waitForConnected(50)) return;
            test::processEventsFor(50ms);
        }
        skipReason = "cupsd could not be started on 127.0.0.1:" + port.toStdString() +
                     " (it needs to run as root or with its own user); skipping.";
    }

    // cupsd is stopped before its folder is removed and before the printer it may still be sending
    // to is destroyed. It gets ten seconds to end by itself before it is killed. The pointer is
    // null when cupsd was not installed.
    static void TearDownTestSuite() {
        if (cupsd) {
            cupsd->terminate();
            if (!cupsd->waitForFinished(10'000)) cupsd->kill();
            cupsd->waitForFinished(5'000);
        }
        delete cupsd;
        delete folder;
        delete printer;
        cupsd = nullptr;
    }

    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        // The shared printer keeps the jobs of earlier tests, so each test remembers how many
        // there were when it began.
        before = printer->jobs().size();
    }

    // Waits for the first job after the test began. With two jobs already there, `before` is 2, so
    // it waits for a third and returns index 2. A second call in the same test returns that same
    // job again.
    QByteArray nextJob() {
        printer->waitForJobs(before + 1);
        return printer->jobs().at(before);
    }

    static inline test::VirtualPrinter* printer = nullptr;
    static inline QTemporaryDir* folder = nullptr;
    static inline QProcess* cupsd = nullptr;
    static inline QString port;
    static inline std::string skipReason;
    std::size_t before = 0;
};

TEST_F(CupsSpoolerTest, TheQueueDeliversExactlyTheJob) {
    Bytes job;
    // The bytes run through 0 to 255 in 273 full rounds and 112 more, so a stop at a zero byte, a
    // changed line ending or a cut-off tail would show in the comparison.
    for (int i = 0; i < 70'000; ++i)
        job.push_back(static_cast<std::uint8_t>(i % 256));
    test::runTask(rawToSpooler(kQueue, job, "Movani receipt"));
    EXPECT_EQ(nextJob(), bytesOf(job));
}

TEST_F(CupsSpoolerTest, UsbPrintersGoThroughTheQueueByName) {
    // For a USB printer the address holds the name of the queue. The spaces around it are
    // deliberate: the name must be trimmed, or CUPS would find no such queue.
    const PrinterProfile usb(Json{{"name", "Front till"},
                                  {"connection", "usb"},
                                  {"address", std::string("  ") + kQueue + " "}});
    const Bytes job{0x1b, 0x40, 'H', 'i', 0x0a, 0x1d, 0x56, 0x42, 0x03};
    test::runTask(sendRaw(usb, job));
    EXPECT_EQ(nextJob(), bytesOf(job));
}

TEST_F(CupsSpoolerTest, AnUnknownQueueIsNamed) {
    try {
        test::runTask(rawToSpooler("no-such-printer", Bytes{1, 2}, "Movani receipt"));
        ADD_FAILURE() << "printed to a queue that does not exist";
    } catch (const PrintFailed& e) {
        EXPECT_STREQ(e.what(), "This computer has no printer called \"no-such-printer\". Check "
                               "the name in the back office.");
    }
}

TEST_F(CupsSpoolerTest, ThePlugInPrintsAPdfStraightToANamedPrinter) {
    PluginRegistrar registrar;
    registerPrintingPlugin(registrar);
    const RosterPack pack = test::printPack();
    const PrintDoc doc = testDoc(pack, PrinterProfile(test::frontTill()));
    const QByteArray pdf =
        test::runTask(documentPdf(doc, layoutOf(pack, DocKind::receipt), "80mm"));
    // An 80 mm roll: 80 / 25.4 * 72 = 226.77 points wide with a 5 mm margin of 14.17. The height
    // is null because a roll has no fixed page length.
    Json arguments{
        {"job_name", "Receipt C1-240503-0042"},
        {"printer", kQueue},
        {"format", Json{{"width_pt", 226.77}, {"height_pt", nullptr}, {"margin_pt", 14.17}}}};
    ChannelCall call{PrintingMethods::direct, arguments, pdf};
    ChannelReply reply = test::runTask(registrar.invoke(Channels::printing, call));
    EXPECT_EQ(reply.value, (Json{{"printed", true}}));
    EXPECT_TRUE(nextJob().startsWith("%PDF-"));

    // The same call with only the printer changed. Over the channel an unknown printer is an
    // ordinary reply with printed false, whereas rawToSpooler throws PrintFailed for it.
    call.arguments["printer"] = "no-such-printer";
    reply = test::runTask(registrar.invoke(Channels::printing, call));
    EXPECT_EQ(reply.value, (Json{{"printed", false}}));
}

} // namespace
} // namespace movani
