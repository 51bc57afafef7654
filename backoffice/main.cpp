// movani-backoffice: the development back office for tests and the demo, on 127.0.0.1 only.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "backoffice/server.h"

namespace {

// volatile std::sig_atomic_t is the type a signal handler may portably write; the handler does no
// more than set it, and main does the stopping.
volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

// Gives back 2 so that callers can return it directly as the exit code, apart from the 1 used for
// a failure at start or while running.
int usage(const char* message) {
    std::cerr << message << "\n"
              << "Usage: movani-backoffice [--host 127.0.0.1] [--port 8000] "
                 "[--db backoffice-data/backoffice.sqlite] [--seed demo.json] "
                 "[--lease-seconds N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    movani::backoffice::ServerOptions options;
    options.port = 8000;
    // A folder of its own: it is made owner-only, as it holds the signing and CA keys.
    options.databasePath = "backoffice-data/backoffice.sqlite";
    options.adminEndpoints = true;
    std::string seedPath;
    // Options come in pairs, a name and its value, and the loop takes both in one pass. A repeated
    // option keeps its last value.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // This comes before the name is looked at, so a lone last argument gets this message even
        // when the option is unknown.
        if (i + 1 >= argc) return usage(("Missing a value after " + arg).c_str());
        std::string value = argv[++i];
        if (arg == "--host")
            options.host = value;
        else if (arg == "--port")
            options.port = std::atoi(value.c_str());
        else if (arg == "--db")
            options.databasePath = value;
        else if (arg == "--seed")
            seedPath = value;
        else if (arg == "--lease-seconds")
            options.leaseSeconds = std::atoll(value.c_str());
        else
            return usage(("Unknown option " + arg).c_str());
    }
    // Checked once all options are read but before the seed is read or a server made, so a refused
    // host leaves no database behind.
    if (options.host != "127.0.0.1") {
        return usage("The development back office listens on 127.0.0.1 only.");
    }
    try {
        // The seed must be in `options` before the server is constructed from them; it is read
        // again below for the sign-in lines.
        if (!seedPath.empty()) options.seed = movani::backoffice::readSeedFile(seedPath);
        movani::backoffice::Server server(options);
        std::cout << "Movani development back office on " << server.baseUrl() << "\n"
                  << "Database: " << options.databasePath << "\n";
        if (!seedPath.empty()) {
            for (const auto& line : movani::backoffice::signInLines(options.seed)) {
                std::cout << line << "\n";
            }
        }
        // The closing std::endl flushes, so the token and address appear at once even when the
        // output goes to a pipe or a file.
        std::cout << "Admin token (new at every start, also in " << server.adminTokenPath()
                  << "): " << server.adminToken() << "\n"
                  << "Admin: POST " << server.baseUrl()
                  << "/admin/{retire,wipe,refuse,flag,price,expire-lease,lease-seconds,"
                     "renew-token,print-test,fail,hang,branches-missing}, GET /admin/stations\n"
                  << "  with -H \"Authorization: Bearer $(cat " << server.adminTokenPath()
                  << ")\" -H \"Content-Type: application/json\"\n"
                  << "Stop with Ctrl+C." << std::endl;
        // Until the handlers are set here, Ctrl+C has its default effect and ends the process
        // directly.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        // The flag is looked at every 200 milliseconds, so a stop may take about that long to
        // begin.
        while (stopRequested == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.stop();
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
