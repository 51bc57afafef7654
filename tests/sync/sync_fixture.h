// A counter's store and client against the development back office on 127.0.0.1, with the
// counter enrolled at a branch and helpers to fill its log.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "api/station_api.h"
#include "backoffice/authority.h"
#include "backoffice/back_office_test.h"
#include "data/drift_store.h"
#include "support/run_task.h"

namespace movani::test {

class SyncFixture : public backoffice::BackOfficeTest {
protected:
    void SetUp() override {
        _dir = std::filesystem::temp_directory_path() / ("movani-sync-" + backoffice::randomHex(6));
        std::filesystem::create_directories(_dir);
        Json seed = backoffice::testSeed();
        seed["businesses"][0]["printers"] = Json::array({Json{{"id", "pr-front"},
                                                              {"name", "Front counter"},
                                                              {"role", "receipt"},
                                                              {"connection", "network"},
                                                              {"address", "127.0.0.1:9"},
                                                              {"paper", "80mm"}}});
        start(std::move(seed));
        device = enrollDevice();
        client.setBase(server->baseUrl());
        client.setToken(device.token);
        client.setDevice(device.deviceId);
        store = openStore();
        drift = store.get();
    }

    std::string storePath() const { return (_dir / "movani_station.sqlite").string(); }

    std::unique_ptr<DriftStore> openStore() {
        auto opened = std::make_unique<DriftStore>(std::make_shared<StationDatabase>(storePath()));
        runTask(opened->database().probe());
        return opened;
    }

    backoffice::Device enrollDevice(const std::string& name = "Front till") {
        auto [publicPem, privatePem] = backoffice::newDeviceKeyPems();
        Json answer = server->enrollStation("t-mama", "b-lek", name, publicPem);
        return {answer["token"], answer["device_id"], answer["station"]["id"], answer, privatePem};
    }

    // A sale of `station` numbered `seq` that the back office takes; its id names both.
    static LogEntry sale(const std::string& station, std::int64_t seq) {
        return LogEntry::fromCommand(
            command("e-" + station + "-" + std::to_string(seq), station, seq));
    }

    // Entries from..to of `station`, stored as entries received from a peer are.
    void fill(const std::string& station, std::int64_t from, std::int64_t to) {
        std::vector<LogEntry> entries;
        for (std::int64_t seq = from; seq <= to; ++seq)
            entries.push_back(sale(station, seq));
        runTask(drift->insertMany(std::move(entries)));
    }
    void fill(std::int64_t from, std::int64_t to) { fill(device.stationId, from, to); }

    std::int64_t pending() { return runTask(drift->pendingCount()); }
    std::int64_t waiting() { return runTask(drift->waitingCount()); }

    // Runs SQL on the counter's file through a connection of its own, as another program would.
    void plant(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    backoffice::Device device;
    ApiClient client;
    std::unique_ptr<DriftStore> store;
    // The store, also once something else owns it.
    DriftStore* drift = nullptr;
};

} // namespace movani::test
