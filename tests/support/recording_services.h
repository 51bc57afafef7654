// Recording stand-ins for the peer service and the updater: they do nothing but remember how the
// station controller used them (the print service's is DocRecorder).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "state/peer_service.h"
#include "update/updater.h"

namespace movani::test {

struct PeerCalls {
    int starts = 0;
    int stops = 0;
    std::vector<std::shared_ptr<const RosterPack>> packs; // given at start or through updatePack
    std::optional<std::string> startedStation;
    // What the service says it saw of the counter's own numbers; tell() announces a new status.
    std::int64_t ownHeadSeen = 0;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const PeerStatus&)>>> watchers;
    void tell() {
        for (auto& [context, onStatus] : watchers) {
            if (context) onStatus(PeerStatus{});
        }
    }
    int swaps = 0; // syncNow calls
    // Runs inside stop(), before it completes: what lands while the service stops.
    std::function<QCoro::Task<>()> onStop;
};

class RecordingPeers : public PeerService {
public:
    explicit RecordingPeers(std::shared_ptr<PeerCalls> calls) : _calls(std::move(calls)) {}

    QCoro::Task<> start(Identity identity, CommandLog log, std::shared_ptr<const RosterPack> pack,
                        DeviceSecretStore&) override {
        ++_calls->starts;
        _calls->startedStation = log.station();
        (void)identity;
        _calls->packs.push_back(std::move(pack));
        co_return;
    }
    QCoro::Task<> stop() override {
        ++_calls->stops;
        if (_calls->onStop) co_await _calls->onStop();
    }
    void updatePack(std::shared_ptr<const RosterPack> pack) override {
        _calls->packs.push_back(std::move(pack));
    }
    QCoro::Task<> syncNow() override {
        ++_calls->swaps;
        co_return;
    }
    const PeerStatus& status() const override { return _status; }
    void watchStatus(QObject* context, std::function<void(const PeerStatus&)> onStatus) override {
        _calls->watchers.emplace_back(context, std::move(onStatus));
    }
    // Shows `status` to every watcher still alive.
    void publish(PeerStatus status) {
        _status = std::move(status);
        for (const auto& [context, onStatus] : _calls->watchers)
            if (context) onStatus(_status);
    }
    std::int64_t ownHeadSeen() const override { return _calls->ownHeadSeen; }

private:
    std::shared_ptr<PeerCalls> _calls;
    PeerStatus _status;
};

struct UpdateCalls {
    std::vector<std::pair<std::string, std::string>> configures; // (feed, token)
    std::vector<bool> checks;                                    // quiet flags
};

class RecordingUpdater : public Updater {
public:
    explicit RecordingUpdater(std::shared_ptr<UpdateCalls> calls) : _calls(std::move(calls)) {}

    QCoro::Task<> configure(std::string feed, std::string token) override {
        _calls->configures.emplace_back(std::move(feed), std::move(token));
        _configured = true;
        co_return;
    }
    QCoro::Task<> checkNow(bool quiet) override {
        if (_configured) _calls->checks.push_back(quiet);
        co_return;
    }
    bool configured() const override { return _configured; }
    const std::string& status() const override { return _status; }
    void watchStatus(QObject*, std::function<void(const std::string&)>) override {}

private:
    std::shared_ptr<UpdateCalls> _calls;
    bool _configured = false;
    std::string _status = "Not checked yet.";
};

} // namespace movani::test
