// A test network of whole counters: the test program moves into a network namespace of its own,
// makes a bridge there with the back office's address, and gives every counter a namespace of
// its own joined to the bridge by a veth pair. Each counter is a `whole_counter` process driven
// line by line. Nothing here can reach beyond the test's own namespace.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "core/json.h"

namespace movani::test {

inline constexpr const char* kBridgeAddress = "10.88.0.1";

// Runs a tool to its end; empty on success, else what it said.
inline std::string runTool(const QStringList& command, const QByteArray& input = {}) {
    QProcess process;
    process.start(command.front(), command.mid(1));
    if (!process.waitForStarted(10'000)) return command.front().toStdString() + " did not start";
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30'000)) {
        process.kill();
        process.waitForFinished();
        return command.join(' ').toStdString() + " did not end";
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
    return command.join(' ').toStdString() + ": " + process.readAllStandardError().toStdString();
}

// What the namespaces' own firewalls let through between counters.
enum class Blocked { nothing, mdns, beacon, everything };

class TestNetwork {
public:
    // Call from inside the test's own namespace; `problem()` says why it could not be made.
    TestNetwork() : _tag("mvt" + std::to_string(getpid())) {
        if (QStandardPaths::findExecutable("nft").isEmpty()) {
            _problem = "nftables (nft) is not installed; run scripts/setup";
            return;
        }
        _problem = runAll({{"ip", "link", "add", "mvbr", "type", "bridge"},
                           {"ip", "addr", "add", QString(kBridgeAddress) + "/24", "dev", "mvbr"},
                           {"ip", "link", "set", "mvbr", "up"}});
    }
    ~TestNetwork() {
        for (const QString& ns : _namespaces)
            runTool({"ip", "netns", "del", ns});
        runTool({"ip", "link", "del", "mvbr"});
    }
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    const std::string& problem() const { return _problem; }

    // Counter n gets namespace <tag>-c<n> at 10.88.0.<10 + n>; returns the namespace's name.
    std::string addCounter(int n) {
        QString ns = QString::fromStdString(_tag) + "-c" + QString::number(n);
        QString veth = "mvc" + QString::number(n);
        QString address = "10.88.0." + QString::number(10 + n) + "/24";
        std::string failed = runTool({"ip", "netns", "add", ns});
        if (!failed.empty()) throw std::runtime_error(failed);
        _namespaces.push_back(ns);
        // A default route through the bridge, so broadcasts and multicast have a way out; the
        // bridge's namespace forwards nothing further.
        failed = runAll(
            {{"ip", "link", "add", veth, "type", "veth", "peer", "name", "eth0", "netns", ns},
             {"ip", "link", "set", veth, "master", "mvbr", "up"},
             {"ip", "-n", ns, "link", "set", "lo", "up"},
             {"ip", "-n", ns, "addr", "add", address, "dev", "eth0"},
             {"ip", "-n", ns, "link", "set", "eth0", "up"},
             {"ip", "-n", ns, "route", "add", "default", "via", kBridgeAddress}});
        if (!failed.empty()) throw std::runtime_error(failed);
        return ns.toStdString();
    }

    // The same rules in every counter's namespace, both ways. Peer connections are refused at
    // once rather than dropped, so no exchange waits out its time limit.
    void block(Blocked what) {
        QByteArray rules = "table inet movani_test\ndelete table inet movani_test\n";
        QByteArray drop;
        switch (what) {
        case Blocked::nothing:
            break;
        case Blocked::mdns:
            drop = "udp dport 5353 drop; udp sport 5353 drop;";
            break;
        case Blocked::beacon:
            drop = "udp dport 47811 drop;";
            break;
        case Blocked::everything:
            drop = "udp dport { 5353, 47811 } drop; udp sport 5353 drop; "
                   "tcp dport 47810 reject with tcp reset;";
            break;
        }
        if (!drop.isEmpty()) {
            rules += "table inet movani_test {\n"
                     " chain in { type filter hook input priority 0; " +
                     drop +
                     " }\n"
                     " chain out { type filter hook output priority 0; " +
                     drop + " }\n}\n";
        }
        for (const QString& ns : _namespaces) {
            std::string failed = runTool({"ip", "netns", "exec", ns, "nft", "-f", "-"}, rules);
            if (!failed.empty()) throw std::runtime_error(failed);
        }
    }

    // The counter's route to the back office (and only that) is cut or put back.
    void cutBackOffice(const std::string& ns, bool cut) {
        std::string failed =
            runTool({"ip", "-n", QString::fromStdString(ns), "route", cut ? "add" : "del",
                     "unreachable", QString(kBridgeAddress) + "/32"});
        if (!failed.empty()) throw std::runtime_error(failed);
    }

private:
    static std::string runAll(const std::vector<QStringList>& commands) {
        for (const QStringList& command : commands) {
            std::string failed = runTool(command);
            if (!failed.empty()) return failed;
        }
        return {};
    }

    std::string _tag;
    std::string _problem;
    std::vector<QString> _namespaces;
};

// One whole counter process in a namespace, answering one JSON line per command.
class CounterProcess {
public:
    // `options` are handed to the counter program after the folder and the intervals.
    CounterProcess(std::string ns, std::string folder, QStringList options = {})
        : _ns(std::move(ns)), _folder(std::move(folder)), _options(std::move(options)) {
        start();
    }
    ~CounterProcess() { stop(); }
    CounterProcess(const CounterProcess&) = delete;
    CounterProcess& operator=(const CounterProcess&) = delete;

    // Short intervals: a swap every second, a beacon every half second, a browse every two.
    void start() {
        _process = std::make_unique<QProcess>();
        _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Another build of the counter may be named to compare against (MOVANI_WHOLE_COUNTER).
        const QString program = qEnvironmentVariable("MOVANI_WHOLE_COUNTER", WHOLE_COUNTER);
        _process->start("ip", QStringList{"netns", "exec", QString::fromStdString(_ns), program,
                                          QString::fromStdString(_folder), "--peer-ms", "1000",
                                          "--beacon-ms", "500", "--browse-ms", "2000"} +
                                  _options);
        if (!_process->waitForStarted(10'000))
            throw std::runtime_error("the counter did not start");
        Json ready = _readLine(std::chrono::seconds(30));
        if (!ready.value("ready", false)) throw std::runtime_error("the counter is not ready");
    }

    // Answers the command; a refusal ("ok": false) throws with the counter's sentence.
    Json ask(const std::string& line, std::chrono::milliseconds limit = std::chrono::minutes(5)) {
        send(line);
        return answer(limit);
    }
    // The two halves of ask, so several counters can work on a command at once.
    void send(const std::string& line) {
        _asked = line;
        _process->write(QByteArray::fromStdString(line + "\n"));
        _process->waitForBytesWritten(10'000);
    }
    Json answer(std::chrono::milliseconds limit = std::chrono::minutes(5)) {
        Json answer = _readLine(limit);
        if (!answer.value("ok", false))
            throw std::runtime_error(_asked + ": " + answer.value("error", std::string("?")));
        return answer;
    }

    // Ends as a person closing the program would.
    void stop() {
        if (!_process || _process->state() == QProcess::NotRunning) return;
        _process->write("quit\n");
        _process->closeWriteChannel();
        if (!_process->waitForFinished(15'000)) kill();
    }
    // Ends as a crash or a pulled plug would.
    void kill() {
        if (!_process || _process->state() == QProcess::NotRunning) return;
        _process->kill();
        _process->waitForFinished(10'000);
    }
    void restart() {
        stop();
        start();
    }

    const std::string& ns() const { return _ns; }
    const std::string& folder() const { return _folder; }

private:
    Json _readLine(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!_process->canReadLine()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || _process->state() == QProcess::NotRunning)
                throw std::runtime_error("the counter in " + _ns + " did not answer");
            _process->waitForReadyRead(
                static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        }
        return parseJson(_process->readLine().trimmed().toStdString());
    }

    std::string _ns;
    std::string _folder;
    QStringList _options;
    std::string _asked;
    std::unique_ptr<QProcess> _process;
};

// Asks again every 100 ms until `done` or the limit; true when done.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(90)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QThread::msleep(100);
    }
    return true;
}

} // namespace movani::test
