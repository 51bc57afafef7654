// A whole counter without a window, built as the app's entry point builds it (the store in its
// own folder, the protected store on disk, the station controller, the counter service, the
// upload loop and counter-to-counter sync with discovery), driven by one command per line on
// standard input and answering each with one JSON line on standard output. The whole-counter
// network tests start one per network namespace. Not shipped.
//
//   whole_counter <folder> [--peer-ms N] [--beacon-ms N] [--browse-ms N]
//
// Commands: enroll <server> <branch> <name> | sign-in | sell <n> | state | vector | heads | ids |
// sync | swap | peers | quit
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include "core/ids.h"
#include "crypto/device_key.h"
#include "crypto/entry_signing.h"
#include "domain/cart.h"
#include "domain/payments.h"
#include "secure_storage_plugin.h"
#include "state/app_services.h"
#include "state/counter_service.h"
#include "state/open_store.h"
#include "state/station_controller.h"
#include "support/recording_services.h"
#include "sync/peer/io_peer_service.h"
#include "sync/sync_controller.h"

namespace movani {
namespace {

// The server named in "enroll" must know this business, manager and cashier, or enroll and sign-in
// fail.
constexpr const char* kBusiness = "mama";
constexpr const char* kManager = "ada@mama.ng";
constexpr const char* kManagerPassword = "boss-pass";
constexpr const char* kCashier = "u-ada";
constexpr const char* kCashierPin = "2580";

// These words go out as "phase" in the JSON answers, so changing one changes what the tests read.
// The return after the switch serves a value outside the listed phases.
std::string phaseName(Phase phase) {
    switch (phase) {
    case Phase::loading:
        return "loading";
    case Phase::setup:
        return "setup";
    case Phase::locked:
        return "locked";
    case Phase::selling:
        return "selling";
    case Phase::retired:
        return "retired";
    }
    return "";
}

// An absent text becomes null instead of a left-out key, so each answer keeps the same keys.
Json optionalText(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// Lets the constructor create the folder inside its initialiser list, before the lock is built on
// it. It returns its own argument by reference, so the result lives only as long as that string.
const std::string& made(const std::string& folder) {
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

PeerServiceOptions peerOptions(int argc, char** argv) {
    PeerServiceOptions options;
    // Options are read as name and value pairs after the folder, and a last word without a partner
    // is passed over. With "folder --peer-ms 200 --unsigned" argc is 5: the pair at 2 and 3 is
    // read, then i is 4 and the loop ends. The value is converted before the name is looked at, so
    // even an unknown name needs a number after it.
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::chrono::milliseconds value(std::stoll(argv[i + 1]));
        if (name == "--peer-ms") options.interval = value;
        if (name == "--beacon-ms") options.discoveryOptions.beaconEvery = value;
        if (name == "--browse-ms") options.discoveryOptions.browseEvery = value;
    }
    return options;
}

// "--unsigned" runs the counter as a program from before entries were signed.
bool signsEntries(int argc, char** argv) {
    // Goes word by word, not in pairs, so the flag is found wherever it stands after the folder.
    for (int i = 2; i < argc; ++i)
        if (std::string(argv[i]) == "--unsigned") return false;
    return true;
}

// Owns the parts of one counter and turns a command line into a JSON answer. start() has to finish
// before handle() is called, because the station, selling and sync pointers are null until then.
// Failures are thrown from here, and Console turns them into an answer.
class WholeCounter {
public:
    // Members are built in the order they are declared, so _folder already holds the path when
    // made(_folder) runs for the lock. The parameter has been moved from by then, so the body uses
    // the member too.
    WholeCounter(std::string folder, PeerServiceOptions options, bool signs)
        : _folder(std::move(folder)), _options(options), _signs(signs), _lock(made(_folder)) {
        registerSecureStoragePlugin(_plugins, _folder + "/secrets");
    }

    QCoro::Task<> start() {
        // Asked before the store is opened, so a second copy on the same folder stops without
        // touching the first one's data.
        if (_lock.heldElsewhere()) throw std::runtime_error(kAlreadyRunning);
        OpenedStore opened = co_await openStore(_folder);
        ServiceParts parts;
        parts.peers = std::make_unique<IoPeerService>(_options);
        parts.updater = std::make_unique<test::RecordingUpdater>(_updates);
        parts.signEntries = _signs;
        _services = std::make_unique<AppServices>(
            std::move(opened.theme), createPlatformSecretStore(_plugins), std::move(opened.store),
            std::move(opened.warning), _plugins, std::move(parts));
        _station = std::make_unique<StationController>(*_services);
        // The station has to finish starting before the selling service and the sync controller
        // are built on it.
        co_await _station->whenStarted();
        _selling = std::make_unique<CounterService>(std::make_unique<ControllerDesk>(*_station),
                                                    _services->store(), nullptr);
        _sync = std::make_unique<SyncController>(*_services, *_station);
        co_await _sync->whenStarted();
    }

    // Does nothing when there are no services or no peer service, so it can be called whatever
    // start() managed to build.
    QCoro::Task<> stop() {
        if (_services && _services->peers()) co_await _services->peers()->stop();
    }

    // The line is taken by value, so the coroutine keeps its own copy while it is suspended. Words
    // missing from the line are read as empty strings and passed on as such.
    QCoro::Task<Json> handle(std::string line) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "enroll") {
            std::string server, branch, name;
            words >> server >> branch >> name;
            co_return co_await _enroll(server, branch, name);
        }
        if (command == "sign-in") co_return co_await _signIn();
        if (command == "sell") {
            // A missing or unreadable number leaves the count at 0, so a bare "sell" sells nothing
            // and still answers with the current head.
            int count = 0;
            words >> count;
            co_return co_await _sell(count);
        }
        if (command == "state") co_return _stateJson();
        if (command == "vector") co_return co_await _vectorJson();
        if (command == "heads") co_return co_await _headsJson();
        if (command == "ids") co_return co_await _idsJson();
        if (command == "sync") {
            co_await _sync->syncNow();
            co_return _syncJson();
        }
        if (command == "swap") {
            // The round is awaited first, so the answer shows the peers as they stand after it;
            // "peers" gives the same answer without starting a round.
            co_await _services->peers()->syncNow();
            co_return _peersJson();
        }
        if (command == "peers") co_return _peersJson();
        if (command == "plant") {
            std::string station, how;
            int count = 0;
            words >> station >> count >> how;
            co_return co_await _plant(station, count, how);
        }
        // An empty line ends here as well, so it too gets an answer.
        throw std::runtime_error("unknown command: " + command);
    }

private:
    QCoro::Task<Json> _enroll(std::string server, std::string branch, std::string name) {
        // The manager's session comes first because its token is what enroll needs; setup is
        // finished only once enrolment has succeeded.
        ManagerSession session =
            co_await _station->managerSignIn(server, kBusiness, kManager, kManagerPassword);
        Identity identity = co_await _station->enroll(branch, kBusiness, session.token, name);
        _station->finishSetup();
        Json answer = Json::object();
        answer["station"] = identity.stationId();
        answer["code"] = identity.stationCode();
        co_return answer;
    }

    QCoro::Task<Json> _signIn() {
        const StationState& state = _station->read();
        if (!state.pack) throw std::runtime_error("no staff list");
        // Held as its own value, so it does not depend on the pack still being there while the
        // sign-in is awaited.
        std::optional<StaffMember> cashier = state.pack->staffById(kCashier);
        if (!cashier) throw std::runtime_error("the cashier is not in the staff list");
        SignInResult result = co_await _station->signInPin(*cashier, kCashierPin);
        if (result.outcome != SignInOutcome::ok) throw std::runtime_error("the PIN was refused");
        co_return _stateJson();
    }

    // Each sale a chapman paid in cash, through the counter service as the sell screen does it:
    // after a restart the counter is locked, so the cashier signs in first.
    QCoro::Task<Json> _sell(int count) {
        if (!_station->read().staff) co_await _signIn();
        const StationState& state = _station->read();
        if (!state.pack || !state.pack->priceBook()) throw std::runtime_error("no price book");
        // This refers into the pack, which may change while the coroutine is suspended, so the
        // cart, total and settlement are all worked out before the first sale is awaited.
        const PriceBook& book = *state.pack->priceBook();
        Cart cart = Cart::fresh(false).add(
            buildLine(book, book.productById("p-chapman"), nullptr, {}, std::nullopt, 1));
        Kobo total = _selling->totalsOf(cart).totalKobo;
        // The cash given is exactly the total, so nothing is left owing and no change is due.
        std::vector<Tender> tenders{{PaymentMethod::cash, total, ""}};
        Settlement settlement = settle(total, tenders, state.pack->creditOn(), false);
        std::int64_t lastSeq = 0;
        // One sale is awaited before the next begins, and the same cart and settlement serve for
        // each.
        for (int i = 0; i < count; ++i) {
            co_await _selling->completeSale(cart, settlement);
        }
        // "head" is this station's highest number in the store after the sales, or 0 without a
        // log. "sold" repeats the count asked for; if a sale throws, the caller gets an error
        // instead of this answer.
        std::optional<CommandLog> log = _station->log();
        if (log) {
            Vector vector = co_await _services->store().vector();
            lastSeq = vector[log->station()];
        }
        Json answer = Json::object();
        answer["sold"] = count;
        answer["head"] = lastSeq;
        co_return answer;
    }

    // What a counter planting sales in another's name does: the next `count` numbers of
    // `station` after what this log holds of it, put straight into the log, so the peer service
    // hands them over as that counter's. `how` they are signed: "unsigned"; "own-key", with this
    // counter's key, its own certificate kept as the other's; "forged", a signature of no key.
    QCoro::Task<Json> _plant(std::string station, int count, std::string how) {
        LocalStore& store = _services->store();
        Vector heads = co_await store.vector();
        Json payload = Json::object();
        std::vector<LogEntry> all = co_await _allEntries();
        // The last sale found is the model for the planted ones. A log without sales leaves the
        // payload an empty object.
        for (const LogEntry& entry : all)
            if (entry.kind == "sale") payload = entry.payload;
        std::shared_ptr<const EntrySigningKey> key;
        if (how == "own-key") {
            std::optional<std::string> pem = co_await devicePrivatePem(_services->secrets());
            key = EntrySigningKey::fromPem(pem.value_or(""));
            // The loop below takes a null key to mean "do not sign", so a key that could not be
            // loaded must stop here or the entries would go in unsigned.
            if (!key) throw std::runtime_error("no device key");
            SignerCertificates named;
            named[station] = _station->read().identity->certPem();
            co_await store.keepSignerCertificates(std::move(named));
        } else if (how != "unsigned" && how != "forged") {
            throw std::runtime_error("plant how: unsigned, own-key or forged");
        }
        std::vector<LogEntry> planted;
        for (int i = 1; i <= count; ++i) {
            LogEntry entry;
            entry.id = newId();
            entry.stationId = station;
            // Numbers follow on from the head read at the start: with 7 held for the station, a
            // count of 2 plants 8 and 9.
            entry.seq = heads[station] + i;
            entry.kind = "sale";
            entry.staffId = kCashier;
            entry.occurredAt = isoNow();
            entry.payload = payload;
            // The signed text is taken from the entry itself, so signing comes after the other
            // fields are filled in.
            if (key) entry.signature = key->sign(entry.signedText());
            if (how == "forged") entry.signature = base64Encode(Bytes(71, 0x30));
            planted.push_back(std::move(entry));
        }
        Json answer = Json::object();
        // Reports what the store returned for the insert, not the count asked for.
        answer["planted"] = co_await store.insertMany(std::move(planted));
        co_return answer;
    }

    // Nothing is awaited here, so all the fields come from one moment. _signIn and _syncJson build
    // on the same answer.
    Json _stateJson() const {
        const StationState& state = _station->read();
        Json answer = Json::object();
        answer["phase"] = phaseName(state.phase);
        answer["station"] = state.identity ? Json(state.identity->stationId()) : Json(nullptr);
        answer["notice"] = optionalText(state.notice);
        answer["warning"] = optionalText(_services->storeWarning());
        return answer;
    }

    // Every entry held, page by page: the total and the heads.
    QCoro::Task<std::vector<LogEntry>> _allEntries() {
        std::vector<LogEntry> all;
        // The highest number seen so far for each station; passing it back asks the store for what
        // comes after.
        Vector after;
        while (true) {
            std::vector<LogEntry> page = co_await _services->store().entriesAfter(after, 1000);
            // The maximum keeps a station's place from moving back should a page not come in
            // number order.
            for (const LogEntry& entry : page)
                after[entry.stationId] = std::max(after[entry.stationId], entry.seq);
            all.insert(all.end(), page.begin(), page.end());
            // A short page is the last one, so this number must equal the page size asked for
            // above. 2500 entries take three reads (1000, 1000, 500); exactly 2000 also take
            // three, the last one empty.
            if (page.size() < 1000) break;
        }
        co_return all;
    }

    // The heads alone: cheap enough to ask for again and again while waiting.
    QCoro::Task<Json> _headsJson() {
        // The heads and the pending count are two separate reads, so an entry recorded between
        // them may show in only one.
        Vector vector = co_await _services->store().vector();
        std::int64_t pending = co_await _services->store().pendingCount();
        // Made an object at once, so an empty log answers {} and not null.
        Json heads = Json::object();
        for (const auto& [station, head] : vector)
            heads[station] = head;
        Json answer = Json::object();
        answer["vector"] = heads;
        answer["pending"] = pending;
        co_return answer;
    }

    // The heads and every entry counted.
    QCoro::Task<Json> _vectorJson() {
        // Entries are counted before the heads are read, so the heads may already include an entry
        // that arrived in between.
        std::vector<LogEntry> all = co_await _allEntries();
        Json answer = co_await _headsJson();
        answer["entries"] = all.size();
        co_return answer;
    }

    QCoro::Task<Json> _idsJson() {
        std::vector<LogEntry> all = co_await _allEntries();
        // The ids keep the order of the pages, and none is sorted or dropped.
        Json ids = Json::array();
        for (const LogEntry& entry : all)
            ids.push_back(entry.id);
        Json answer = Json::object();
        answer["ids"] = ids;
        co_return answer;
    }

    Json _syncJson() const {
        const SyncStatus& status = _sync->read();
        Json answer = _stateJson();
        // Null here means the status holds no answer yet about being online, which is not the same
        // as false.
        answer["online"] = status.online ? Json(*status.online) : Json(nullptr);
        answer["pending"] = status.pending;
        answer["message"] = optionalText(status.message);
        return answer;
    }

    Json _peersJson() const {
        const PeerStatus& status = _services->peers()->status();
        Json peers = Json::array();
        for (const PeerInfo& peer : status.peers) {
            Json one = Json::object();
            one["station"] = peer.stationId;
            one["code"] = peer.code;
            one["address"] = optionalText(peer.address);
            one["via"] = peer.via;
            // Tells only whether a last sync is recorded, not when it was.
            one["synced"] = peer.lastSync.has_value();
            one["received"] = peer.received;
            one["clashes"] = peer.clashes;
            one["error"] = optionalText(peer.error);
            peers.push_back(std::move(one));
        }
        Json answer = Json::object();
        answer["peers"] = peers;
        answer["unavailable"] = optionalText(status.unavailable);
        return answer;
    }

    std::string _folder;
    PeerServiceOptions _options;
    bool _signs = true;
    StationLock _lock;
    PluginRegistrar _plugins;
    std::shared_ptr<test::UpdateCalls> _updates = std::make_shared<test::UpdateCalls>();
    // These are destroyed from the bottom up, so the sync controller and the selling service go
    // before the station and services they were built on. Keep this order when adding a part.
    std::unique_ptr<AppServices> _services;
    std::unique_ptr<StationController> _station;
    std::unique_ptr<CounterService> _selling;
    std::unique_ptr<SyncController> _sync;
};

void say(const Json& answer) {
    // endl flushes, which matters when standard output is a pipe: a test waiting for the answer
    // would otherwise wait on a full buffer.
    std::cout << answer.dump() << std::endl;
}

// Lines from standard input, handled one after another in the order they came.
class Console {
public:
    // Waiting on the notifier instead of a blocking read lets the event loop go on running sync
    // and discovery between commands. The connection holds this object's address, so a Console
    // must not be moved.
    explicit Console(WholeCounter& counter)
        : _counter(&counter), _notifier(STDIN_FILENO, QSocketNotifier::Read) {
        QObject::connect(&_notifier, &QSocketNotifier::activated, [this] { _read(); });
    }

private:
    void _read() {
        char buffer[4096];
        ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input or a read error counts as "quit". The notifier is switched off because a
        // closed input would keep waking it. The quit goes behind the lines already queued, so
        // those are answered first.
        if (got <= 0) {
            _notifier.setEnabled(false);
            _lines.push_back("quit");
        } else {
            _partial.append(buffer, static_cast<std::size_t>(got));
            // A read may end in the middle of a line, and the rest waits in _partial. "sta"
            // followed by "te\nquit\n" gives "state" and "quit" and leaves nothing over.
            for (std::size_t end = _partial.find('\n'); end != std::string::npos;
                 end = _partial.find('\n')) {
                _lines.push_back(_partial.substr(0, end));
                _partial.erase(0, end + 1);
            }
        }
        // More input can arrive while a command is suspended. The running _drain picks up the new
        // lines itself; starting a second one would let commands overlap and answers change order.
        if (!_busy) _drain();
    }

    QCoro::Task<> _drain() {
        _busy = true;
        while (!_lines.empty()) {
            // Copied out and removed before anything is awaited, because _read may add to the
            // queue meanwhile.
            std::string line = _lines.front();
            _lines.pop_front();
            if (line == "quit") {
                // Peers are stopped before the loop is told to exit. _busy stays true on this way
                // out, so no later line is handled.
                co_await _counter->stop();
                say(Json::object({{"quit", true}}));
                QCoreApplication::exit(0);
                co_return;
            }
            Json answer;
            try {
                answer = co_await _counter->handle(line);
                answer["ok"] = true;
            } catch (const std::exception& failure) {
                // Starts from a fresh object, so a failed command answers with only "ok" and
                // "error", and the loop goes on to the next line.
                answer = Json::object();
                answer["ok"] = false;
                answer["error"] = failure.what();
            }
            say(answer);
        }
        _busy = false;
    }

    // Not owned; the counter must outlive the console.
    WholeCounter* _counter;
    QSocketNotifier _notifier;
    std::deque<std::string> _lines;
    std::string _partial;
    bool _busy = false;
};

// Both references are to locals of main, which stay alive while the event loop runs this
// coroutine.
QCoro::Task<> run(WholeCounter& counter, std::unique_ptr<Console>& console) {
    try {
        co_await counter.start();
    } catch (const std::exception& failure) {
        // Goes to standard error, so standard output carries nothing but JSON lines.
        std::fprintf(stderr, "The counter could not start: %s\n", failure.what());
        QCoreApplication::exit(1);
        co_return;
    }
    // Made only after the start has succeeded, so no command can reach a half-built counter. Input
    // is read only once control is back in the event loop, so "ready" is printed before the first
    // answer.
    console = std::make_unique<Console>(counter);
    say(Json::object({{"ready", true}}));
}

} // namespace
} // namespace movani

// The exit code is 2 for missing arguments, 1 when the counter could not start and 0 after a quit.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: whole_counter <folder> [--peer-ms N] [--beacon-ms N] [--browse-ms N] "
                   "[--unsigned]\n",
                   stderr);
        return 2;
    }
    // Declared before the counter and the console, so it exists before their Qt objects and is
    // destroyed after them.
    QCoreApplication app(argc, argv);
    movani::WholeCounter counter(argv[1], movani::peerOptions(argc, argv),
                                 movani::signsEntries(argc, argv));
    std::unique_ptr<movani::Console> console;
    // Started from the running loop: a start refused at once (another copy holds the folder)
    // must end the program, and exit() before exec() would be lost.
    QTimer::singleShot(0, &app, [&] { movani::run(counter, console); });
    int code = QCoreApplication::exec();
    // The console points at the counter, so it goes first and its notifier with it.
    console.reset();
    return code;
}
