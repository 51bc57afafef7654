// Finds the other counters of the business on the shop network, by multicast DNS (answering for
// this counter and browsing for the others) and by a broadcast beacon, and reports each finding.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include "sync/peer/mdns_codec.h"

namespace movani {

class LinkWaker;

struct Sighting {
    std::string station;
    std::string address;
    // "mdns" or "broadcast"
    std::string via;
    bool operator==(const Sighting&) const = default;
};

struct DiscoveryOptions {
    bool beacon = true;
    bool mdns = true;
    std::chrono::milliseconds beaconEvery{10'000};
    std::chrono::milliseconds browseEvery{60'000};
};

class Discovery {
public:
    Discovery(std::string code, std::string stationId, std::string tenantId,
              DiscoveryOptions options = {});
    // Stop (and wait for it) before destroying a started discovery.
    ~Discovery();

    void start();
    // Closes the sockets and waits for a running browse to end.
    QCoro::Task<> stop();
    // Every listener hears every sighting.
    void watch(std::function<void(const Sighting&)> listener);

    // One browse: asks for every counter of the service type and resolves each instance it
    // hears of (not only the first); ends when the network has been quiet for a while.
    QCoro::Task<> browse();

    // The IPv4 addresses of the computer's interfaces, as the platform lists them, without
    // loopback and link-local ones.
    static std::vector<QHostAddress> localAddresses();
    // The address to give a host that asked from `asker` on interface `interfaceIndex`: the
    // interface's own address in the asker's subnet, else that interface's first, else the
    // first local address; none when there is no local address.
    static std::optional<QHostAddress> answerAddress(const QHostAddress& asker, int interfaceIndex);

private:
    void _report(const Sighting& sighting);
    void _sendBeacon();
    void _readBeacons();
    void _answerQueries();
    void _answer(const QNetworkDatagram& datagram);

    std::string _code;
    std::string _stationId;
    std::string _tenantId;
    DiscoveryOptions _options;
    std::vector<std::function<void(const Sighting&)>> _listeners;
    std::unique_ptr<QUdpSocket> _beacon;
    std::unique_ptr<QUdpSocket> _responder;
    QTimer _beaconTimer;
    QTimer _browseTimer;
    bool _running = false;
    bool _stopping = false;
    int _browsing = 0;
    std::set<LinkWaker*> _browseWakers;
};

} // namespace movani
