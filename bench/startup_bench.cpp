// From launch to the lock screen drawn: the real program (bundle/MovaniStation with data/app.so)
// on a counter with a million log entries and a 10,000-product pack, and peak memory then. The
// anchor is a bare Qt window program started the same way, launch for launch in the same run.
// Both run offscreen; the whole benchmark runs in a network namespace of its own, because an
// enrolled counter starts its discovery (beacons and multicast) at once.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bench/enrolled_counter.h"
#include "interleaved.h"

extern char** environ;

namespace {

using movani::bench::broken;

using Stopwatch = std::chrono::steady_clock;

QTemporaryDir* home = nullptr;

struct Launch {
    double millis = 0;
    double peakMegabytes = 0;
};

// This environment, with the counter's home, the offscreen platform and the probe.
std::vector<std::string> programEnvironment() {
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        // Folders and platform come from here only, so both programs find the same files.
        if (text.rfind("HOME=", 0) == 0 || text.rfind("XDG_", 0) == 0 ||
            text.rfind("QT_QPA_PLATFORM=", 0) == 0 || text.rfind("DISPLAY=", 0) == 0)
            continue;
        out.push_back(text);
    }
    out.push_back("HOME=" + home->path().toStdString());
    out.push_back("QT_QPA_PLATFORM=offscreen");
    out.push_back("MOVANI_STARTUP_PROBE=1");
    return out;
}

// Starts `program`, waits for the line `drawn` on its standard output (the program then ends by
// itself) and takes its peak resident memory from the kernel's account of that one child (which
// is at least what this process held when it started the child).
Launch launch(const char* program, const std::string& drawn) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) broken("pipe");
    const std::string errors = home->filePath("stderr.txt").toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> environment = programEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};

    const auto start = Stopwatch::now();
    pid_t child = 0;
    if (posix_spawn(&child, program, &actions, nullptr, argv, envp.data()) != 0)
        broken(std::string("could not start ") + program);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);

    std::string output;
    Launch result;
    const auto limit = start + std::chrono::seconds(60);
    while (output.find(drawn + "\n") == std::string::npos) {
        pollfd ready{pipeEnds[0], POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - Stopwatch::now());
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            broken(std::string(program) + " drew nothing within 60 s; its errors are in " + errors);
        }
        char buffer[256];
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) broken(std::string(program) + " ended before drawing; see " + errors);
        output.append(buffer, static_cast<std::size_t>(got));
    }
    result.millis = std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count();
    close(pipeEnds[0]);

    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) broken("wait4");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        broken(std::string(program) + " did not end cleanly after drawing; see " + errors);
    result.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_LaunchToLockScreen(benchmark::State& state) {
    // The first start of each reads its files from disk; the figures are for warm starts.
    const Launch coldCounter = launch(MOVANI_HOST, "lock screen drawn");
    const Launch coldBare = launch(BARE_WINDOW, "window drawn");
    std::vector<double> counter, bare;
    double counterPeak = 0, barePeak = 0;
    for (auto _ : state) {
        const Launch anchor = launch(BARE_WINDOW, "window drawn");
        const Launch measured = launch(MOVANI_HOST, "lock screen drawn");
        state.SetIterationTime(measured.millis / 1000);
        counter.push_back(measured.millis);
        bare.push_back(anchor.millis);
        counterPeak = std::max(counterPeak, measured.peakMegabytes);
        barePeak = std::max(barePeak, anchor.peakMegabytes);
    }
    state.counters["counter_med_ms"] = median(counter);
    state.counters["bare_med_ms"] = median(bare);
    state.counters["ratio"] = median(counter) / median(bare);
    state.counters["counter_peak_MB"] = counterPeak;
    state.counters["bare_peak_MB"] = barePeak;
    state.counters["first_counter_ms"] = coldCounter.millis;
    state.counters["first_bare_ms"] = coldBare.millis;
}
BENCHMARK(BM_LaunchToLockScreen)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// Nothing started here may reach a real network: a namespace of our own (as root, or through a
// user namespace where the system allows it), before any thread exists.
bool ownNetwork() {
    return unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

// Built in a process of its own: the kernel's peak memory of a child counts what the parent held
// when the child started, so the benchmark itself stays small.
bool buildCounter(int argc, char** argv, const std::string& folder) {
    const pid_t builder = fork();
    if (builder < 0) return false;
    if (builder == 0) {
        QCoreApplication application(argc, argv);
        try {
            const movani::bench::CounterShape shape;
            const auto start = Stopwatch::now();
            const std::string database = movani::bench::buildEnrolledCounter(folder, shape);
            std::fprintf(stderr, "counter built in %.1f s: %lld entries, %d products, %s\n",
                         std::chrono::duration<double>(Stopwatch::now() - start).count(),
                         static_cast<long long>(shape.entries), shape.products, database.c_str());
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "the counter could not be built: %s\n", failure.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(builder, &status, 0) == builder && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!ownNetwork()) {
        std::fprintf(stderr,
                     "startup_bench needs a network namespace of its own (run it as root, "
                     "or where user namespaces are allowed): %s\n",
                     std::strerror(errno));
        return 1;
    }
    QTemporaryDir dir;
    home = &dir;
    if (!buildCounter(argc, argv, dir.path().toStdString())) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
