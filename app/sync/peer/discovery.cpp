/*
 * Runs two ways of finding counters side by side and passes what both find to the same listeners.
 * Beacons go out on a timer and are read as they arrive. mDNS questions are answered through one
 * long-lived socket, while each browse opens a socket of its own and runs as a coroutine until the
 * network falls quiet. Browses share _browsing and _browseWakers with stop(), which wakes them and
 * waits until the count is zero.
 */
#include "sync/peer/discovery.h"

#include <algorithm>
#include <map>
#include <set>

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QVariant>
#include <qcorotimer.h>

#include "sync/peer/beacon.h"
#include "sync/peer/browse_book.h"
#include "sync/peer/link_waker.h"

namespace movani {
namespace {

const QHostAddress kMdnsGroup(QStringLiteral("224.0.0.251"));
constexpr quint16 kMdnsPort = 5353;
// A browse waits 4 s for a first answer; each pass that hears something relevant sets the end to 3
// s from then, and 15 s after the start it ends whatever still arrives. Something heard at 2 s
// moves the end to 5 s; heard at 0.5 s, it brings the end forward to 3.5 s.
constexpr std::chrono::milliseconds kPtrWait{4000};
constexpr std::chrono::milliseconds kFollowWait{3000};
constexpr std::chrono::milliseconds kBrowseLimit{15000};
constexpr qint64 kMaxDatagram = 9000;
// Datagrams kept between two passes of a browse; more in that moment are dropped.
constexpr std::size_t kMaxInbox = 256;

Bytes bytesOf(const QByteArray& data) {
    return Bytes(data.begin(), data.end());
}

QByteArray dataOf(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Only IPv4 passes, since addresses are handled here as 32-bit numbers, in the mDNS answers as in
// the browse book.
bool usable(const QHostAddress& address) {
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
           !address.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16);
}

// Reuse so a second program (or a test's own client) can share the well-known ports.
constexpr auto kShared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

} // namespace

Discovery::Discovery(std::string code, std::string stationId, std::string tenantId,
                     DiscoveryOptions options)
    : _code(std::move(code)), _stationId(std::move(stationId)), _tenantId(std::move(tenantId)),
      _options(options) {
    QObject::connect(&_beaconTimer, &QTimer::timeout, [this] { _sendBeacon(); });
    QObject::connect(&_browseTimer, &QTimer::timeout, [this] { browse(); });
}

Discovery::~Discovery() = default;

void Discovery::watch(std::function<void(const Sighting&)> listener) {
    _listeners.push_back(std::move(listener));
}

void Discovery::_report(const Sighting& sighting) {
    for (const auto& listener : _listeners)
        listener(sighting);
}

std::vector<QHostAddress> Discovery::localAddresses() {
    std::vector<QHostAddress> out;
    for (const auto& interface : QNetworkInterface::allInterfaces()) {
        for (const auto& entry : interface.addressEntries()) {
            if (usable(entry.ip())) out.push_back(entry.ip());
        }
    }
    return out;
}

std::optional<QHostAddress> Discovery::answerAddress(const QHostAddress& asker,
                                                     int interfaceIndex) {
    // An index that names no interface gives an invalid one without entries, so the loop finds
    // nothing and `first` stays empty.
    QNetworkInterface interface = QNetworkInterface::interfaceFromIndex(interfaceIndex);
    std::optional<QHostAddress> first;
    for (const auto& entry : interface.addressEntries()) {
        if (!usable(entry.ip())) continue;
        if (asker.isInSubnet(entry.ip(), entry.prefixLength())) return entry.ip();
        if (!first) first = entry.ip();
    }
    if (first) return first;
    // The platform did not say where the query came in: an address in the asker's subnet, else
    // the first.
    for (const auto& any : QNetworkInterface::allInterfaces()) {
        for (const auto& entry : any.addressEntries()) {
            if (usable(entry.ip()) && asker.isInSubnet(entry.ip(), entry.prefixLength()))
                return entry.ip();
        }
    }
    auto all = localAddresses();
    if (all.empty()) return std::nullopt;
    return all.front();
}

void Discovery::start() {
    _running = true;
    _stopping = false;
    if (_options.beacon) {
        auto socket = std::make_unique<QUdpSocket>();
        // When the port cannot be bound, _beacon stays null: beacons are neither sent nor read,
        // and mDNS still starts.
        if (socket->bind(QHostAddress::AnyIPv4, kBeaconPort, kShared)) {
            QObject::connect(socket.get(), &QUdpSocket::readyRead, [this] { _readBeacons(); });
            _beacon = std::move(socket);
        }
    }
    if (_options.mdns) {
        auto socket = std::make_unique<QUdpSocket>();
        if (socket->bind(QHostAddress::AnyIPv4, kMdnsPort, kShared)) {
            for (const auto& interface : QNetworkInterface::allInterfaces()) {
                if (interface.flags().testFlag(QNetworkInterface::CanMulticast))
                    socket->joinMulticastGroup(kMdnsGroup, interface);
            }
            socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, QVariant(0));
            QObject::connect(socket.get(), &QUdpSocket::readyRead, [this] { _answerQueries(); });
            _responder = std::move(socket);
        }
    }
    _beaconTimer.start(_options.beaconEvery);
    if (_options.mdns) _browseTimer.start(_options.browseEvery);
    // The timers first fire after a full interval, so the first beacon and the first browse are
    // started here.
    _sendBeacon();
    if (_options.mdns) browse();
}

QCoro::Task<> Discovery::stop() {
    _running = false;
    // Set before the wakers are called: a woken browse tests it at the top of its loop and leaves.
    _stopping = true;
    for (auto* waker : _browseWakers)
        waker->wake();
    _beaconTimer.stop();
    _browseTimer.stop();
    _beacon.reset();
    _responder.reset();
    // A browse uses members of this object after each wait, so returning sooner would let the
    // owner destroy what it still refers to.
    while (_browsing > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
}

void Discovery::_sendBeacon() {
    // The beacon timer runs even when the beacon is turned off or its port was not bound; there is
    // then no socket to send from.
    if (!_beacon) return;
    std::string payload = beaconPayload(_tenantId, _stationId, _code);
    _beacon->writeDatagram(payload.data(), static_cast<qint64>(payload.size()),
                           QHostAddress::Broadcast, kBeaconPort);
}

void Discovery::_readBeacons() {
    // The socket is tested on each round because stop() resets it, and a listener run by _report
    // may call stop().
    while (_beacon && _beacon->hasPendingDatagrams()) {
        QNetworkDatagram datagram = _beacon->receiveDatagram(kMaxDatagram);
        QByteArray data = datagram.data();
        auto station =
            readBeacon(std::string_view(data.constData(), data.size()), _tenantId, _stationId);
        QHostAddress from(datagram.senderAddress().toIPv4Address());
        if (station && !from.isNull())
            _report({*station, from.toString().toStdString(), "broadcast"});
    }
}

void Discovery::_answerQueries() {
    while (_responder && _responder->hasPendingDatagrams())
        _answer(_responder->receiveDatagram(kMaxDatagram));
}

void Discovery::_answer(const QNetworkDatagram& datagram) {
    Bytes query = bytesOf(datagram.data());
    // browse() also hands questions to this method, possibly when the responder could not be
    // bound. Answers leave through the responder's socket, whichever socket received the question.
    if (!_responder || !asksForUs(query)) return;
    // The address of the interface the question came in on: one the asker can reach.
    auto address =
        answerAddress(datagram.senderAddress(), static_cast<int>(datagram.interfaceIndex()));
    if (!address) return;
    Advertised us{_stationId, _tenantId, _code};
    QNetworkInterface interface =
        QNetworkInterface::interfaceFromIndex(static_cast<int>(datagram.interfaceIndex()));
    // On a computer with several networks the group answer has to leave by the interface the
    // question came in on, or it could go out where the asker is not listening.
    if (interface.isValid()) _responder->setMulticastInterface(interface);
    _responder->writeDatagram(dataOf(mdnsAnswer(us, address->toIPv4Address())), kMdnsGroup,
                              kMdnsPort);
    // A question from port 5353 comes from a full mDNS program, which hears the group answer just
    // sent. Another source port marks a simple resolver that waits for a reply straight to its own
    // address and port.
    if (datagram.senderPort() == kMdnsPort) return;
    if (auto reply = legacyAnswer(us, address->toIPv4Address(), query))
        _responder->writeDatagram(dataOf(*reply), datagram.senderAddress(),
                                  static_cast<quint16>(datagram.senderPort()));
}

QCoro::Task<> Discovery::browse() {
    ++_browsing;
    // Declared before the socket and the waker, so it is destroyed after them: stop() sees the
    // count fall only when this browse has let go of both.
    struct Done {
        int& count;
        ~Done() { --count; }
    } done{_browsing};

    QUdpSocket socket;
    // If the shared port cannot be had, a free one will do: questions then come from a port other
    // than 5353, and _answer on another counter also replies straight to it. With neither, the
    // browse ends without a finding.
    if (!socket.bind(QHostAddress::AnyIPv4, kMdnsPort, kShared) &&
        !socket.bind(QHostAddress::AnyIPv4, 0)) {
        co_return;
    }
    for (const auto& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::CanMulticast))
            socket.joinMulticastGroup(kMdnsGroup, interface);
    }
    // A TTL of 1 keeps the questions on the local network, as routers do not pass them on.
    socket.setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
    LinkWaker waker;
    // Read at once, inside the signal: Qt does not signal again until a datagram is read, so a
    // signal answered later, after an earlier pass emptied the socket, would leave it deaf.
    std::vector<QNetworkDatagram> inbox;
    QObject::connect(&socket, &QUdpSocket::readyRead, &waker, [&socket, &inbox, &waker] {
        while (socket.hasPendingDatagrams()) {
            QNetworkDatagram datagram = socket.receiveDatagram(kMaxDatagram);
            // A datagram that finds the inbox full has still been read from the socket, so the
            // signals keep coming.
            if (inbox.size() < kMaxInbox) inbox.push_back(std::move(datagram));
        }
        waker.wake();
    });
    // Lets stop() cut the wait short. `forget` is declared after the waker and so destroyed before
    // it, which keeps pointers to a dead waker out of the set.
    _browseWakers.insert(&waker);
    struct Forget {
        std::set<LinkWaker*>& wakers;
        LinkWaker* waker;
        ~Forget() { wakers.erase(waker); }
    } forget{_browseWakers, &waker};
    auto ask = [&socket](std::string_view name, std::uint16_t type) {
        socket.writeDatagram(dataOf(dnsQuery(name, type)), kMdnsGroup, kMdnsPort);
    };
    ask(kServiceType, DnsType::ptr);

    BrowseBook book(_stationId);

    auto started = std::chrono::steady_clock::now();
    auto quietUntil = started + kPtrWait;
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        auto end = std::min(quietUntil, started + kBrowseLimit);
        if (_stopping || now >= end) break;
        co_await waker.wait(std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
        bool heard = false;
        for (const QNetworkDatagram& datagram : std::exchange(inbox, {})) {
            std::vector<DnsRecord> records;
            try {
                records = readDnsResponse(bytesOf(datagram.data()));
            } catch (const std::exception&) {
                // A query sent straight to this computer's port 5353 reaches only the socket
                // bound last, this one while a browse runs; the group's queries reach the
                // responder itself.
                if (!datagram.destinationAddress().isMulticast()) _answer(datagram);
                continue;
            }
            // Twice: a responder may give the host's address before the record naming it.
            for (int pass = 0; pass < 2; ++pass) {
                // hear() stands on the left so that it runs for each record; with `heard` first,
                // the records after the first match would never reach the book.
                for (const auto& record : records)
                    heard = book.hear(record) || heard;
            }
        }
        BrowseBook::Step next = book.step();
        // A question whose answer is lost is not repeated in this browse; the next browse starts
        // with an empty book and asks anew.
        for (const auto& [name, type] : next.ask)
            ask(name, type);
        for (const auto& [id, address] : next.found)
            _report({id, QHostAddress(address).toString().toStdString(), "mdns"});
        // Records about other services leave the deadline alone, so unrelated mDNS traffic does
        // not prolong a browse.
        if (heard) quietUntil = std::chrono::steady_clock::now() + kFollowWait;
    }
}

} // namespace movani
