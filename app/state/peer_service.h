// Counter-to-counter sync as the rest of the program sees it: start, stop, a new roster pack,
// swap now, a status to watch and a signal for entries stored from other counters. The station
// controller starts and stops it; tests put a recording one in its place. Declared here, beside
// its users; the service itself lives with the rest of counter-to-counter sync.
#pragma once

#include <functional>
#include <memory>

#include <QCoroTask>
#include <QObject>

#include "crypto/secret_store.h"
#include "data/command_log.h"
#include "data/roster_pack.h"
#include "state/identity.h"
#include "state/peer_status.h"

namespace movani {

class PeerService : public QObject {
    Q_OBJECT
public:
    ~PeerService() override = default;

    // Stops first, then serves and finds the other counters of the pack's branch. Problems end in
    // the status's `unavailable` text, never in an error. `secrets` outlives the service.
    virtual QCoro::Task<> start(Identity identity, CommandLog log,
                                std::shared_ptr<const RosterPack> pack,
                                DeviceSecretStore& secrets) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual void updatePack(std::shared_ptr<const RosterPack> pack) = 0;
    // One exchange with every counter that has an address, one after the other.
    virtual QCoro::Task<> syncNow() = 0;

    virtual const PeerStatus& status() const = 0;
    // Runs `onStatus` with each new status until `context` is destroyed.
    virtual void watchStatus(QObject* context, std::function<void(const PeerStatus&)> onStatus) = 0;
    // The highest number of this counter that another counter proved holding since the start,
    // by handing over its entries (0 when none): where this counter's numbering must go on after
    // its log was lost. A new status follows each exchange that may have raised it.
    virtual std::int64_t ownHeadSeen() const = 0;

signals:
    // An exchange stored at least one entry.
    void entriesStored();
};

} // namespace movani
