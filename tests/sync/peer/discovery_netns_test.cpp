// Discovery against clients no one here wrote, between two network namespaces joined by a veth
// pair (nothing leaves the machine): python3-zeroconf resolves our responder, dig gets its
// records, and our browse finds a service python3-zeroconf announces.
#include <gtest/gtest.h>

#include <QProcess>
#include <qcoroprocess.h>

#include <cstdlib>
#include <filesystem>

#include "support/run_task.h"
#include "sync/peer/discovery.h"
#include "sync/peer/netns.h"

namespace movani {
namespace {

using test::runTask;

const char* kPython = "/usr/bin/python3";

// Runs of spaces and tabs as one space, as dig lines its columns up.
std::string oneSpaced(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// This program's namespace holds an adapter listed first (10.66.0.1, leading nowhere)
// and v0 (10.77.0.1); the other namespace holds v1 (10.77.0.2).
class TwoNamespaces : public testing::Test {
protected:
    void SetUp() override {
        std::string why = test::enterOwnNetworkNamespace();
        if (!why.empty()) GTEST_SKIP() << "Skipped: " << why;
        if (!run(std::string(kPython) + " -c 'import zeroconf'"))
            GTEST_SKIP()
                << "Skipped: python3-zeroconf is not installed (scripts/setup installs it)";
        other = "movani-zc-" + std::to_string(getpid());
        ASSERT_TRUE(
            run("ip link add d0 type veth peer name d1 && "
                "ip addr add 10.66.0.1/24 dev d0 && ip link set d0 up && ip link set d1 up"));
        ASSERT_TRUE(run("ip netns add " + other));
        ASSERT_TRUE(run("ip link add v0 type veth peer name v1 && ip link set v1 netns " + other));
        ASSERT_TRUE(run("ip addr add 10.77.0.1/24 dev v0 && ip link set v0 up && "
                        "ip route add 224.0.0.0/4 dev v0"));
        ASSERT_TRUE(run("ip netns exec " + other +
                        " sh -c 'ip link set lo up && ip addr add 10.77.0.2/24 dev v1 && "
                        "ip link set v1 up && ip route add 224.0.0.0/4 dev v1'"));
    }
    void TearDown() override {
        if (!other.empty()) run("ip netns del " + other);
        run("ip link del v0");
        run("ip link del d0");
    }

    // Runs a program in the other namespace; its printed output.
    QCoro::Task<std::string> inOther(QStringList command, std::chrono::milliseconds limit) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("ip", QStringList{"netns", "exec", QString::fromStdString(other)} + command);
        co_await qCoro(process).waitForFinished(limit);
        co_return process.readAll().toStdString();
    }

    // Runs python code in the other namespace; its printed output.
    QCoro::Task<std::string> python(std::string code, std::chrono::milliseconds limit) {
        return inOther({kPython, "-c", QString::fromStdString(code)}, limit);
    }

    std::string other;
};

TEST_F(TwoNamespaces, ZeroconfResolvesOurCounterAtTheAddressItAskedOn) {
    Discovery discovery("A1", "3f2b9c1d-aaaa", "t1", DiscoveryOptions{.beacon = false});
    discovery.start();
    std::string out = runTask(python(R"(
import socket, time
from zeroconf import Zeroconf, ServiceBrowser, IPVersion
zc = Zeroconf(interfaces=["10.77.0.2"], ip_version=IPVersion.V4Only)
found = []
class L:
    def add_service(self, zc, t, name): found.append(name)
    def update_service(self, zc, t, name): pass
    def remove_service(self, zc, t, name): pass
ServiceBrowser(zc, "_movani._tcp.local.", L())
end = time.time() + 8
while not found and time.time() < end: time.sleep(0.1)
for name in found:
    info = zc.get_service_info("_movani._tcp.local.", name, timeout=3000)
    print(name, info.server, info.port, ",".join(socket.inet_ntoa(a) for a in info.addresses),
          info.properties.get(b"tenant"))
zc.close()
)",
                                     std::chrono::seconds(20)));
    runTask(discovery.stop());
    EXPECT_NE(out.find("3f2b9c1d-aaaa._movani._tcp.local. movani-a1-3f2b9c1d.local. 47810 "
                       "10.77.0.1 b't1'"),
              std::string::npos)
        << out;
}

// dig asks once from a port of its own and reads only a conventional DNS reply. Asked right
// after start, while the first browse holds the shared port 5353.
TEST_F(TwoNamespaces, DigAskingTheCounterGetsOurRecords) {
    if (!run("command -v dig"))
        GTEST_SKIP() << "Skipped: dig is not installed (scripts/setup installs dnsutils)";
    Discovery discovery("A1", "3f2b9c1d-aaaa", "t1", DiscoveryOptions{.beacon = false});
    discovery.start();
    std::string out = runTask(
        inOther({"dig", "@10.77.0.1", "-p", "5353", "+time=3", "+tries=1", "+noall", "+answer",
                 "_movani._tcp.local", "PTR", "3f2b9c1d-aaaa._movani._tcp.local", "SRV"},
                std::chrono::seconds(15)));
    runTask(discovery.stop());
    std::string records = "_movani._tcp.local. 10 IN PTR 3f2b9c1d-aaaa._movani._tcp.local.\n"
                          "3f2b9c1d-aaaa._movani._tcp.local. 10 IN SRV 0 0 47810 "
                          "movani-a1-3f2b9c1d.local.\n"
                          "3f2b9c1d-aaaa._movani._tcp.local. 10 IN TXT \"station=3f2b9c1d-aaaa\" "
                          "\"tenant=t1\" \"code=A1\"\n"
                          "movani-a1-3f2b9c1d.local. 10 IN A 10.77.0.1\n";
    EXPECT_EQ(oneSpaced(out), records + records);
}

// dig 9.18 connects its socket to the address it asks, so it can never take a reply to a question
// sent to the group (no one can answer from 224.0.0.251). A listener sharing dig's port shows what
// our responder sends back to it: the conventional reply, once, byte for byte.
TEST_F(TwoNamespaces, DigAskingTheGroupIsAnsweredAtItsPort) {
    if (!run("command -v dig"))
        GTEST_SKIP() << "Skipped: dig is not installed (scripts/setup installs dnsutils)";
    Discovery discovery("A1", "3f2b9c1d-aaaa", "t1", DiscoveryOptions{.beacon = false});
    discovery.start();
    std::string out = runTask(python(R"(
import socket, subprocess
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
s.bind(("0.0.0.0", 53530))
subprocess.run(["dig", "-b", "10.77.0.2#53530", "@224.0.0.251", "-p", "5353", "+time=2",
                "+tries=1", "_movani._tcp.local", "PTR"], capture_output=True)
s.settimeout(0.5)
try:
    while True:
        data, sender = s.recvfrom(9000)
        print(sender[0], sender[1], data[2:].hex())
except socket.timeout:
    pass
)",
                                     std::chrono::seconds(15)));
    runTask(discovery.stop());
    Bytes reply = *legacyAnswer({"3f2b9c1d-aaaa", "t1", "A1"}, 0x0A4D0001,
                                dnsQuery(kServiceType, DnsType::ptr));
    QByteArray hex = QByteArray(reinterpret_cast<const char*>(reply.data()) + 2,
                                static_cast<qsizetype>(reply.size()) - 2)
                         .toHex();
    EXPECT_EQ(out, "10.77.0.1 5353 " + hex.toStdString() + "\n");
}

TEST_F(TwoNamespaces, OurBrowseFindsEveryServiceZeroconfAnnounces) {
    QProcess announcer;
    announcer.start("ip", {"netns", "exec", QString::fromStdString(other), kPython, "-c", R"(
import socket, time
from zeroconf import Zeroconf, ServiceInfo, IPVersion
zc = Zeroconf(interfaces=["10.77.0.2"], ip_version=IPVersion.V4Only)
for sid, code in (("s-two", "B2"), ("s-three", "C3")):
    zc.register_service(ServiceInfo("_movani._tcp.local.", sid + "._movani._tcp.local.",
        addresses=[socket.inet_aton("10.77.0.2")], port=47810,
        server="movani-" + code.lower() + "-" + sid[:8] + ".local.",
        properties={"station": sid, "tenant": "t1", "code": code}))
print("ready", flush=True)
time.sleep(30)
)"});
    ASSERT_TRUE(announcer.waitForReadyRead(20000)) << announcer.readAll().toStdString();
    Discovery discovery("A1", "s-one", "t1", DiscoveryOptions{.beacon = false, .mdns = false});
    std::vector<Sighting> seen;
    discovery.watch([&](const Sighting& sighting) { seen.push_back(sighting); });
    runTask(discovery.browse());
    announcer.kill();
    announcer.waitForFinished(5000);
    std::sort(seen.begin(), seen.end(),
              [](const Sighting& a, const Sighting& b) { return a.station < b.station; });
    EXPECT_EQ(seen, (std::vector<Sighting>{{"s-three", "10.77.0.2", "mdns"},
                                           {"s-two", "10.77.0.2", "mdns"}}));
}

} // namespace
} // namespace movani
