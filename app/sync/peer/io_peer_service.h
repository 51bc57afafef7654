// Counter-to-counter sync on the shop network: a TLS server the other counters of the branch
// connect to, connections out to the counters discovery finds, a schedule, the trust rule and the
// status the network screen shows.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <set>

#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

#include "state/holders.h"
#include "state/peer_service.h"
#include "sync/peer/discovery.h"
#include "sync/peer/peer_exchange.h"

namespace movani {

class SocketLink;

struct PeerServiceOptions {
    // Where to listen: every IPv4 address of the computer; tests give one loopback address each.
    QHostAddress listenAddress = QHostAddress::AnyIPv4;
    std::uint16_t port = kPeerPort;
    bool discovery = true;
    // Which means of discovery run and how often; a test network turns them down to seconds.
    DiscoveryOptions discoveryOptions;
    std::chrono::milliseconds interval{30'000};
    // Connections being served at once; more are closed at once.
    int maxConnections = 16;
    // Connections from one address at once.
    int maxPerAddress = 4;
    // Connections still in the handshake from addresses no counter of the pack has connected
    // from: the other slots stay free for the counters themselves.
    int maxUnproven = 8;
    // A client that has not finished the TLS handshake by then is dropped: a counter of the
    // shop network takes a fraction of a second.
    std::chrono::milliseconds handshakeLimit{3'000};
    // Entries each other counter may hand this one per minute, in both directions of talking.
    std::int64_t handOverPerMinute = kHandOverPerMinute;
};

inline constexpr const char* kNoCertificate =
    "This counter has no device certificate, so it cannot sync with other counters. Register it "
    "again.";
inline constexpr const char* kHandshakeRefused =
    "The secure connection was refused. Check that both counters are registered to this "
    "business.";
inline constexpr const char* kNoAnswerHint =
    "No other counter has answered on this network. If the other counters are switched on and "
    "on the same Wi-Fi or router, the router probably has \"client isolation\" (also called \"AP "
    "isolation\" or \"guest mode\") switched on, which stops devices talking to each other. "
    "Switch it off in the router settings, or use a phone hotspot. Sales still reach the cloud "
    "from each counter once it is online.";
inline constexpr const char* kBlockedHintTail =
    " can be seen on the network but will not connect. The Windows firewall on that computer may "
    "be blocking Movani Station (the installer adds a rule; reinstalling puts it back), or the "
    "router has \"client isolation\" or \"AP isolation\" switched on.";

class IoPeerService final : public PeerService {
public:
    explicit IoPeerService(PeerServiceOptions options = {});
    // Stop (and wait for it) before destroying a started service.
    ~IoPeerService() override;

    QCoro::Task<> start(Identity identity, CommandLog log, std::shared_ptr<const RosterPack> pack,
                        DeviceSecretStore& secrets) override;
    QCoro::Task<> stop() override;
    void updatePack(std::shared_ptr<const RosterPack> pack) override;
    QCoro::Task<> syncNow() override;
    const PeerStatus& status() const override { return _status.read(); }
    void watchStatus(QObject* context, std::function<void(const PeerStatus&)> onStatus) override;

    // A counter was found (by discovery, or by a test).
    void sighted(const Sighting& sighting);
    std::int64_t ownHeadSeen() const override { return _ownHeadSeen; }

private:
    class Listener;

    QCoro::Task<> _exchangeWith(std::string stationId);
    struct Attempt {
        // The address answered with this counter's certificate.
        bool proven = false;
        std::optional<std::string> failure;
    };
    QCoro::Task<Attempt> _exchangeAt(std::string stationId, std::string address);
    std::vector<std::string> _addressesOf(const std::string& stationId) const;
    void _proved(const std::string& stationId, const std::string& address);
    bool _knownSource(const std::string& address) const;
    QCoro::Task<> _serve(qintptr descriptor);
    void _received(const std::string& stationId, std::int64_t count, std::int64_t clashes);
    void _publish(std::optional<std::string> unavailable = std::nullopt);
    std::set<std::string> _trustedSet() const;
    EntryVouching _vouching() const;
    void _learn(const PeerExchange& exchange);
    QCoro::Task<bool> _handshake(QSslSocket& socket);

    PeerServiceOptions _options;
    Holder<PeerStatus> _status{PeerStatus{}};
    std::optional<Identity> _identity;
    std::optional<CommandLog> _log;
    std::shared_ptr<const RosterPack> _pack;
    // Kept across exchanges: each counter's certificate is checked once, not once per message.
    std::shared_ptr<CheckedCertificates> _checked = std::make_shared<CheckedCertificates>();
    std::optional<QSslConfiguration> _tls;
    std::unique_ptr<Listener> _server;
    std::unique_ptr<Discovery> _discovery;
    QTimer _timer;
    std::optional<Instant> _startedAt;
    std::map<std::string, PeerInfo> _peers;
    std::set<std::string> _exchanging;
    std::set<SocketLink*> _links;
    // Per counter of the pack: the address that last answered with its certificate, and newer
    // sightings elsewhere (newest first, a few), tried only when that address fails. A sighting
    // alone never moves a counter that has proven where it is.
    std::map<std::string, std::string> _proven;
    std::map<std::string, std::vector<Sighting>> _candidates;
    // Per counter of the pack: the address it last connected from with its certificate.
    std::map<std::string, std::string> _connectedFrom;
    std::map<std::string, int> _perAddress;
    HandOverBudget _handOver;
    int _serving = 0;
    int _unproven = 0;
    std::int64_t _ownHeadSeen = 0;
};

} // namespace movani
