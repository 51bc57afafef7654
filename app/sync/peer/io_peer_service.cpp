/*
 * Runs entry exchanges with the other counters over TLS, on accepted connections and on ones it
 * opens itself. start() sets identity, log, pack and TLS, then the listener, discovery and timer
 * feed work in. Accepted sockets go through _serve; sightings and the timer lead to _exchangeWith,
 * which tries addresses through _exchangeAt. Both directions check the peer's certificate before
 * building a PeerExchange, and report through _received and _publish. The coroutines share the
 * maps and counters without locks, and these can change at a co_await, so iterators into them must
 * not be kept across one.
 */
#include "sync/peer/io_peer_service.h"

#include <algorithm>

#include <QSslKey>
#include <QSslSocket>
#include <qcorotimer.h>

#include "core/errors.h"
#include "crypto/device_key.h"
#include "sync/peer/link_waker.h"
#include "sync/peer/peer_conversation.h"
#include "sync/peer/peer_trust.h"
#include "sync/peer/socket_link.h"

namespace movani {
namespace {

// _publish gives no network hint until the service has run longer than this, which leaves counters
// time to be found.
constexpr auto kRecently = std::chrono::seconds(120);
// Addresses other than the proven one kept per counter.
constexpr std::size_t kMaxCandidates = 4;

// Text without a readable certificate gives an empty list, which start() turns into an error.
QList<QSslCertificate> certificates(const std::string& pem) {
    return QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem);
}

std::string couldNotStart(const std::string& why) {
    return "Counter-to-counter sync could not start (" + why +
           "). Another copy of the app may be open.";
}

// Forgets a mark when the coroutine that set it ends, however it ends.
template <typename Set, typename Key> struct Marked {
    // Held by reference, so the set must outlive the coroutine; stop() waits for the coroutines
    // for that reason.
    Set& set;
    Key key;
    ~Marked() { set.erase(key); }
};

} // namespace

// Hands each accepted connection to the service, which serves it or, at the cap, closes it.
class IoPeerService::Listener final : public QTcpServer {
public:
    explicit Listener(IoPeerService& service) : _service(service) {}

protected:
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on by itself,
    // and `_serving` is how stop() knows of it.
    void incomingConnection(qintptr descriptor) override { _service._serve(descriptor); }

private:
    IoPeerService& _service;
};

IoPeerService::IoPeerService(PeerServiceOptions options)
    : _options(options), _handOver(options.handOverPerMinute) {
    // Connected once here, so repeated starts never stack up a second timer connection.
    connect(&_timer, &QTimer::timeout, this, [this] { syncNow(); });
}

IoPeerService::~IoPeerService() {
    for (auto* link : _links)
        link->cancel();
}

void IoPeerService::watchStatus(QObject* context, std::function<void(const PeerStatus&)> onStatus) {
    _status.watch(context, std::move(onStatus));
}

// Can be called again with a new identity. When it cannot run, it publishes the reason as
// `unavailable` and returns before the timer or discovery starts.
QCoro::Task<> IoPeerService::start(Identity identity, CommandLog log,
                                   std::shared_ptr<const RosterPack> pack,
                                   DeviceSecretStore& secrets) {
    // Ends the previous run first, so no old conversation is still using the identity, log or pack
    // replaced below.
    co_await stop();
    // What was seen of another counter's numbers says nothing about this one's.
    if (!_identity || _identity->stationId() != identity.stationId()) _ownHeadSeen = 0;
    _identity = identity;
    _log = log;
    // Must follow the two assignments above: updatePack reads `_identity` to leave this counter
    // out and `_log` to decide whether to publish.
    updatePack(std::move(pack));
    std::optional<std::string> key;
    try {
        key = co_await devicePrivatePem(secrets);
    } catch (const UserError&) {
        key.reset();
    }
    // A key that could not be read ends here as well, with the same message as a missing
    // certificate.
    if (!identity.canTls() || !key || identity.certPem().empty()) {
        _publish(kNoCertificate);
        co_return;
    }
    try {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        auto chain = certificates(identity.certPem());
        QSslKey privateKey(QByteArray::fromStdString(*key), QSsl::Ec, QSsl::Pem);
        // The identity's own authority comes first, then the pack's. With neither, the list is
        // empty and the check below throws.
        auto authority = certificates(!identity.caCertPem().empty() ? identity.caCertPem()
                                      : _pack                       ? _pack->caCertPem()
                                                                    : std::string());
        if (chain.isEmpty()) throw std::runtime_error("the device certificate does not read");
        if (privateKey.isNull()) throw std::runtime_error("the device key does not read");
        if (authority.isEmpty()) throw std::runtime_error("the branch authority does not read");
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(privateKey);
        // Only the branch authority; none of the computer's own.
        tls.setCaCertificates(authority);
        // On the accepting side this makes Qt ask the client for a certificate and fail the
        // handshake when it does not verify. _exchangeAt loosens it for outgoing connections.
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        auto server = std::make_unique<Listener>(*this);
        if (!server->listen(_options.listenAddress, _options.port))
            throw std::runtime_error(server->errorString().toStdString());
        _tls = tls;
        _server = std::move(server);
    } catch (const std::exception& error) {
        _publish(couldNotStart(error.what()));
        co_return;
    }
    if (_options.discovery) {
        _discovery = std::make_unique<Discovery>(identity.stationCode(), identity.stationId(),
                                                 _pack ? _pack->tenantId() : std::string(),
                                                 _options.discoveryOptions);
        // Set before start(), so the first sighting already has somewhere to go.
        _discovery->watch([this](const Sighting& sighting) { sighted(sighting); });
        _discovery->start();
    }
    // Starts the waiting period that _publish applies before it shows a hint.
    _startedAt = Clock::now();
    _timer.start(_options.interval);
    _publish();
}

// The order matters: the timer, discovery and listener go first so that nothing new begins, then
// running conversations are cancelled and waited for.
QCoro::Task<> IoPeerService::stop() {
    _timer.stop();
    if (_discovery) {
        co_await _discovery->stop();
        _discovery.reset();
    }
    _server.reset();
    // Conversations in flight end now rather than at their next time limit.
    for (auto* link : _links)
        link->cancel();
    // Accepted and outgoing work both use this object's members, so neither may outlive the wait.
    // A socket still in its handshake has no link to cancel yet, so it ends by its own handshake
    // limit.
    while (_serving > 0 || !_exchanging.empty())
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    _startedAt.reset();
}

// Rebuilds the peer list from the pack. Counters already known keep their address, counts and last
// error; new ones start blank, and those no longer listed drop out. A null pack empties the list.
void IoPeerService::updatePack(std::shared_ptr<const RosterPack> pack) {
    _pack = std::move(pack);
    std::map<std::string, PeerInfo> peers;
    if (_pack) {
        for (const auto& peer : _pack->peers()) {
            // Leaving this counter out also makes sighted() ignore sightings of itself, since it
            // accepts only ids in `_peers`.
            if (_identity && peer.stationId == _identity->stationId()) continue;
            auto known = _peers.find(peer.stationId);
            if (known != _peers.end()) {
                peers.emplace(peer.stationId, known->second);
            } else {
                PeerInfo fresh;
                fresh.stationId = peer.stationId;
                fresh.code = peer.code;
                fresh.name = peer.name;
                peers.emplace(peer.stationId, std::move(fresh));
            }
        }
    }
    _peers = std::move(peers);
    // What was learnt of counters that left the pack goes with them.
    auto prune = [this](auto& byCounter) {
        std::erase_if(byCounter, [this](const auto& item) { return !_peers.contains(item.first); });
    };
    prune(_proven);
    prune(_candidates);
    prune(_connectedFrom);
    // Before the first start there is no log, and nothing is published.
    if (_log) _publish();
}

// Exchanges with one counter after another. A round that overlaps an earlier one skips counters
// still being talked to, through the `_exchanging` check.
QCoro::Task<> IoPeerService::syncNow() {
    // The ids are copied first because updatePack may replace `_peers` during an exchange, which
    // would break a loop running over the map itself.
    std::vector<std::string> ids;
    for (const auto& [id, info] : _peers) {
        if (info.address) ids.push_back(id);
    }
    for (const auto& id : ids)
        co_await _exchangeWith(id);
    _publish();
}

// Sightings are unproven claims, so they only add addresses to try. Ids outside the pack are
// ignored.
void IoPeerService::sighted(const Sighting& sighting) {
    auto found = _peers.find(sighting.station);
    if (found == _peers.end()) return;
    PeerInfo& info = found->second;
    bool firstTime = !info.address.has_value();
    auto proven = _proven.find(sighting.station);
    // A sighting at the proven address only refreshes how the counter was found; it needs no
    // candidate entry.
    if (proven != _proven.end() && proven->second == sighting.address) {
        info.via = sighting.via;
    } else {
        auto& candidates = _candidates[sighting.station];
        // Removing the same address before inserting keeps the list free of duplicates and newest
        // first: with B, C held, a sighting of C gives C, B. The oldest beyond four falls off.
        std::erase_if(candidates,
                      [&](const Sighting& seen) { return seen.address == sighting.address; });
        candidates.insert(candidates.begin(), sighting);
        if (candidates.size() > kMaxCandidates) candidates.resize(kMaxCandidates);
        // Until an address is proven, the newest sighting is the one shown.
        if (proven == _proven.end()) {
            info.address = sighting.address;
            info.via = sighting.via;
        }
    }
    info.lastSeen = Clock::now();
    // A counter without an address until now is contacted at once instead of at the next timer
    // tick. The task is not awaited and runs by itself.
    if (firstTime) _exchangeWith(sighting.station);
    _publish();
}

// Returns a copy in the order to try, proven address first, so sightings that arrive during an
// attempt cannot disturb the caller's loop.
std::vector<std::string> IoPeerService::_addressesOf(const std::string& stationId) const {
    std::vector<std::string> addresses;
    if (auto proven = _proven.find(stationId); proven != _proven.end())
        addresses.push_back(proven->second);
    if (auto candidates = _candidates.find(stationId); candidates != _candidates.end()) {
        for (const Sighting& seen : candidates->second)
            addresses.push_back(seen.address);
    }
    return addresses;
}

// Records the address that answered with the right certificate and takes it out of the candidates,
// so it is not tried twice. An earlier proven address is replaced, not kept as a candidate.
void IoPeerService::_proved(const std::string& stationId, const std::string& address) {
    auto found = _peers.find(stationId);
    if (found == _peers.end()) return;
    _proven[stationId] = address;
    found->second.address = address;
    auto candidates = _candidates.find(stationId);
    if (candidates == _candidates.end()) return;
    auto& list = candidates->second;
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const Sighting& seen) { return seen.address == address; });
    if (at != list.end()) {
        found->second.via = at->via;
        list.erase(at);
    }
}

// True when a counter of the pack has connected from here with its certificate; _serve then does
// not apply the unproven cap.
bool IoPeerService::_knownSource(const std::string& address) const {
    for (const auto& [id, from] : _connectedFrom) {
        if (from == address) return true;
    }
    return false;
}

// Built anew for each exchange from the current pack, with this counter's own id added even when
// the pack is missing.
std::set<std::string> IoPeerService::_trustedSet() const {
    std::set<std::string> trusted;
    if (_identity) trusted.insert(_identity->stationId());
    if (_pack) {
        for (const auto& peer : _pack->peers())
            trusted.insert(peer.stationId);
    }
    return trusted;
}

EntryVouching IoPeerService::_vouching() const {
    EntryVouching vouching;
    if (_identity) {
        vouching.ownStation = _identity->stationId();
        vouching.ownCertPem = _identity->certPem();
        vouching.authorityPem = _identity->caCertPem();
    }
    // The same order of preference as in start(): the identity's authority, then the pack's.
    if (vouching.authorityPem.empty() && _pack) vouching.authorityPem = _pack->caCertPem();
    vouching.pack = _pack;
    // Shared by all exchanges, so a certificate checked in one need not be checked again in the
    // next.
    vouching.checked = _checked;
    return vouching;
}

// Keeps the highest number seen: after 120, an exchange reporting 90 changes nothing. Only start()
// with another station id sets it back to 0.
void IoPeerService::_learn(const PeerExchange& exchange) {
    _ownHeadSeen = std::max(_ownHeadSeen, exchange.ownHeadSeen());
}

// Returns true once encrypted, false when the socket closes or the time runs out. A wake only says
// that something changed, so the loop reads the socket's state again each time.
QCoro::Task<bool> IoPeerService::_handshake(QSslSocket& socket) {
    LinkWaker waker;
    QObject::connect(&socket, &QSslSocket::encrypted, &waker, &LinkWaker::wake);
    QObject::connect(&socket, &QAbstractSocket::stateChanged, &waker, &LinkWaker::wake);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &waker, &LinkWaker::wake);
    // Fixed once, so frequent wakes cannot stretch the limit: with 3,000 ms and a wake after
    // 1,000, the next wait is at most 2,000.
    auto deadline = std::chrono::steady_clock::now() + _options.handshakeLimit;
    for (;;) {
        if (socket.isEncrypted()) co_return true;
        if (socket.state() == QAbstractSocket::UnconnectedState) co_return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) co_return false;
        co_await waker.wait(left);
    }
}

QCoro::Task<> IoPeerService::_serve(qintptr descriptor) {
    auto socket = std::make_unique<QSslSocket>();
    if (!socket->setSocketDescriptor(descriptor)) co_return;
    // The IPv4 form gives one key per address, used for both `_perAddress` and `_connectedFrom`.
    std::string from = QHostAddress(socket->peerAddress().toIPv4Address()).toString().toStdString();
    bool known = _knownSource(from);
    // With the defaults of 16 and 8, strangers in the handshake hold at most 8 slots. The minimum
    // keeps this cap within a smaller connection limit.
    int unprovenCap = std::min(_options.maxUnproven, _options.maxConnections);
    if (_serving >= _options.maxConnections || _perAddress[from] >= _options.maxPerAddress ||
        (!known && _unproven >= unprovenCap) || !_tls || !_log || !_pack) {
        // Reading `_perAddress[from]` above creates a zero entry; removing it keeps refused
        // addresses from filling the map.
        if (_perAddress[from] == 0) _perAddress.erase(from);
        socket->abort();
        co_return;
    }
    // Counted before the first co_await, so connections arriving during this handshake already see
    // the slot as taken.
    ++_serving;
    ++_perAddress[from];
    if (!known) ++_unproven;
    // Gives the slots back at every exit, including an exception. `unproven` is cleared after the
    // handshake so that slot is not given back twice.
    struct Served {
        IoPeerService& service;
        std::string from;
        bool unproven;
        ~Served() {
            --service._serving;
            if (unproven) --service._unproven;
            if (--service._perAddress[from] <= 0) service._perAddress.erase(from);
        }
    } served{*this, from, !known};
    socket->setSslConfiguration(*_tls);
    socket->startServerEncryption();
    bool encrypted = co_await _handshake(*socket);
    std::optional<Peer> peer;
    if (encrypted) peer = trustedPeer(socket->peerCertificate(), _pack.get(), Clock::now());
    // The log and pack are checked again because updatePack may have replaced the pack during the
    // handshake.
    if (!peer || !_log || !_pack) {
        socket->abort();
        co_return;
    }
    // Past the handshake: its slot no longer counts against strangers, and a counter of the
    // pack gets the reserved slots from this address from now on.
    if (served.unproven) {
        served.unproven = false;
        --_unproven;
    }
    if (_peers.contains(peer->stationId)) _connectedFrom[peer->stationId] = from;
    PeerExchange exchange(*_log, _pack->tenantId(), _trustedSet());
    // The same budget serves outgoing exchanges, so a counter gets no second allowance by talking
    // in both directions.
    exchange.limit(_handOver, peer->stationId);
    exchange.vouch(_vouching());
    SocketLink link(*socket);
    _links.insert(&link);
    // Declared after `link`, so it is destroyed first and `_links` never holds a pointer to a link
    // that is gone.
    Marked<std::set<SocketLink*>, SocketLink*> listed{_links, &link};
    std::string id = peer->stationId;
    std::int64_t clashesTold = 0;
    // clashes() is a running total, so each turn reports only the increase: totals of 2 and then 5
    // are passed on as 2 and 3. The captured locals stay valid because the conversation is awaited
    // in this frame.
    std::function<void(std::int64_t)> onTurn = [this, id, &exchange,
                                                &clashesTold](std::int64_t added) {
        _learn(exchange);
        _received(id, added, exchange.clashes() - clashesTold);
        clashesTold = exchange.clashes();
    };
    co_await converseAsAccepting(exchange, link, id, onTurn);
    socket->disconnectFromHost();
    socket->abort();
}

// Allows one outgoing exchange per counter at a time. The id is taken by value because the
// coroutine can outlive the caller's string.
QCoro::Task<> IoPeerService::_exchangeWith(std::string stationId) {
    auto found = _peers.find(stationId);
    if (found == _peers.end() || !found->second.address || !_tls || !_log || !_pack ||
        _exchanging.contains(stationId)) {
        co_return;
    }
    _exchanging.insert(stationId);
    Marked<std::set<std::string>, std::string> marked{_exchanging, stationId};
    // The proven address first; the others only when it does not answer as this counter.
    std::optional<std::string> failure;
    for (const std::string& address : _addressesOf(stationId)) {
        Attempt attempt = co_await _exchangeAt(stationId, address);
        // The right counter answered, so no other address is tried, even if the conversation then
        // failed. Success also clears an earlier failure: if A does not answer but B does, no
        // error is shown.
        if (attempt.proven) {
            failure = attempt.failure;
            break;
        }
        // The proven address's failure says most; a stray sighting's says little.
        if (!failure) failure = attempt.failure;
    }
    if (failure) {
        // Looked up again, since `_peers` may have been replaced while the attempts ran.
        auto peer = _peers.find(stationId);
        if (peer != _peers.end()) peer->second.error = *failure;
        _publish();
    }
}

// Makes one attempt at one address. Exceptions from the handshake or conversation become
// `failure`, while `proven` tells the caller whether the right counter answered.
QCoro::Task<IoPeerService::Attempt> IoPeerService::_exchangeAt(std::string stationId,
                                                               std::string address) {
    Attempt attempt;
    auto found = _peers.find(stationId);
    if (found == _peers.end() || !_tls || !_log || !_pack) co_return attempt;
    // Copied now because `found` may no longer be valid after the handshake.
    std::string code = found->second.code;
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = *_tls;
    // The trust rule below decides: a certificate the authority check refuses still counts
    // when it is exactly this counter's, pinned by its fingerprint in the pack.
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    socket->setSslConfiguration(tls);
    socket->connectToHostEncrypted(QString::fromStdString(address), _options.port);

    try {
        bool encrypted = co_await _handshake(*socket);
        if (!encrypted) {
            // Still connected here means TCP worked but encryption did not finish in time, which
            // is reported as a refusal.
            bool tlsFailed = socket->error() == QAbstractSocket::SslHandshakeFailedError ||
                             socket->error() == QAbstractSocket::SslInternalError ||
                             socket->error() == QAbstractSocket::SslInvalidUserDataError ||
                             socket->state() == QAbstractSocket::ConnectedState;
            if (tlsFailed) throw UserError(kHandshakeRefused);
            // UnknownSocketError is also what Qt reports when no error has occurred, so here it
            // means the time limit passed.
            std::string why = socket->error() == QAbstractSocket::UnknownSocketError
                                  ? std::string("no answer in time")
                                  : socket->errorString().toStdString();
            throw UserError("Cannot connect (" + why + ").");
        }
        auto peer = trustedPeer(socket->peerCertificate(), _pack.get(), Clock::now());
        // A certificate of another counter in the pack is refused too, as the address may now
        // belong to that counter.
        if (!peer || peer->stationId != stationId)
            throw UserError(code + " showed a certificate that is not in the staff pack.");
        attempt.proven = true;
        _proved(stationId, address);
        PeerExchange exchange(*_log, _pack->tenantId(), _trustedSet());
        exchange.limit(_handOver, stationId);
        exchange.vouch(_vouching());
        SocketLink link(*socket);
        _links.insert(&link);
        Marked<std::set<SocketLink*>, SocketLink*> listed{_links, &link};
        std::int64_t total = co_await converseAsConnecting(exchange, link);
        _learn(exchange);
        if (auto info = _peers.find(stationId); info != _peers.end())
            info->second.diverging.assign(exchange.diverged().begin(), exchange.diverged().end());
        // Called once per outgoing exchange, so the full clash total is passed, unlike the
        // per-turn differences in _serve.
        _received(stationId, total, exchange.clashes());
    } catch (const std::exception& error) {
        attempt.failure = error.what();
    }
    socket->abort();
    co_return attempt;
}

// Records a successful turn in either direction. It clears the last error, and entriesStored is
// emitted only when something was added.
void IoPeerService::_received(const std::string& stationId, std::int64_t count,
                              std::int64_t clashes) {
    auto found = _peers.find(stationId);
    if (found == _peers.end()) return;
    Instant now = Clock::now();
    found->second.lastSync = now;
    found->second.lastSeen = now;
    found->second.received += count;
    found->second.clashes += clashes;
    found->second.error.reset();
    if (count > 0) emit entriesStored();
    _publish();
}

// Rebuilds the whole status each time, so a call without `unavailable` clears an earlier reason.
void IoPeerService::_publish(std::optional<std::string> unavailable) {
    PeerStatus status;
    for (const auto& [id, info] : _peers)
        status.peers.push_back(info);
    // The map is ordered by id, so counters with equal codes stay in id order.
    std::stable_sort(status.peers.begin(), status.peers.end(),
                     [](const PeerInfo& a, const PeerInfo& b) { return a.code < b.code; });
    Instant now = Clock::now();
    if (!unavailable && !status.peers.empty() && _startedAt && now - *_startedAt > kRecently) {
        std::vector<std::string> failing;
        bool anySeen = false;
        for (const auto& peer : status.peers) {
            // Counters not seen recently are not named as failing; if none was seen, the general
            // hint is shown instead.
            if (!peer.seenRecently(now)) continue;
            anySeen = true;
            if (peer.error) failing.push_back(peer.code);
        }
        if (!anySeen) {
            status.hint = kNoAnswerHint;
        } else if (!failing.empty()) {
            std::string codes;
            // Joins the codes with commas: A1 and B2 become "A1, B2" ahead of the tail.
            for (const auto& code : failing)
                codes += (codes.empty() ? "" : ", ") + code;
            status.hint = codes + kBlockedHintTail;
        }
    }
    status.unavailable = std::move(unavailable);
    _status.set(std::move(status));
}

} // namespace movani
