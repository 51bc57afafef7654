// One counter program for controller tests: its store in a folder (so a restart finds the same
// file), an in-memory protected store, recording peer, print and update services, and the
// station controller, started.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "state/app_services.h"
#include "state/open_store.h"
#include "state/station_controller.h"
#include "support/doc_recorder.h"
#include "support/memory_secrets.h"
#include "support/recording_services.h"
#include "support/run_task.h"

namespace movani::test {

struct StationCounter {
    // `secrets` are the protected store's values at start: a restart on the same Windows user
    // passes the last run's, another user none.
    explicit StationCounter(const std::string& folder,
                            std::map<std::string, std::string> secretValues = {}) {
        secrets = registerMemorySecrets(plugins);
        secrets->values = std::move(secretValues);
        OpenedStore opened = runTask(openStore(folder));
        ServiceParts parts;
        parts.peers = std::make_unique<RecordingPeers>(peerCalls);
        auto recorder = std::make_unique<DocRecorder>();
        printer = recorder.get();
        parts.printer = std::move(recorder);
        parts.updater = std::make_unique<RecordingUpdater>(updateCalls);
        services = std::make_unique<AppServices>(
            std::move(opened.theme), createPlatformSecretStore(plugins), std::move(opened.store),
            std::move(opened.warning), plugins, std::move(parts));
        controller = std::make_unique<StationController>(*services);
        runTask(controller->whenStarted());
    }
    ~StationCounter() {
        controller.reset();
        services.reset();
    }

    const StationState& state() const { return controller->read(); }
    LocalStore& store() const { return services->store(); }
    std::vector<LogEntry> entries() const {
        return runTask(services->store().entriesAfter({}, 1000));
    }
    std::optional<std::string> value(const std::string& key) const {
        return runTask(services->store().getValue(key));
    }

    PluginRegistrar plugins;
    std::shared_ptr<MemorySecrets> secrets;
    std::shared_ptr<PeerCalls> peerCalls = std::make_shared<PeerCalls>();
    DocRecorder* printer = nullptr; // owned by the services
    std::shared_ptr<UpdateCalls> updateCalls = std::make_shared<UpdateCalls>();
    std::unique_ptr<AppServices> services;
    std::unique_ptr<StationController> controller;
};

} // namespace movani::test
