// The store contract on the counter's SQLite database.
#pragma once

#include "data/local_store.h"
#include "data/station_database.h"

namespace movani {

class DriftStore final : public LocalStore {
public:
    explicit DriftStore(std::shared_ptr<StationDatabase> db)
        : _dbHandle(std::move(db)), _db(*_dbHandle) {}

    StationDatabase& database() { return _db; }

    QCoro::Task<std::optional<std::string>> getValue(std::string key) override;
    QCoro::Task<> setValue(std::string key, std::optional<std::string> value) override;
    QCoro::Task<std::string> update(std::string key, ValueChange change) override;
    QCoro::Task<> clearValues() override;
    QCoro::Task<> wipe() override;
    QCoro::Task<std::int64_t> wipeIfSent() override;
    QCoro::Task<std::int64_t> setValueIfSent(std::string key, std::string value) override;
    QCoro::Task<LogEntry> appendOwn(std::string stationId, EntryBuilder build,
                                    std::optional<AppendStamp> stamp = std::nullopt,
                                    EntrySigner sign = {}) override;
    QCoro::Task<std::int64_t> insertMany(std::vector<LogEntry> entries) override;
    QCoro::Task<std::vector<std::string>> clashing(std::vector<LogEntry> entries) override;
    QCoro::Task<Vector> vector() override;
    QCoro::Task<std::int64_t> raiseHead(std::string stationId, std::int64_t seq,
                                        std::int64_t maxJump = kMaxSeq) override;
    QCoro::Task<std::optional<LogEntry>> renumberOwn(std::string stationId, std::string id,
                                                     EntrySigner sign = {}) override;
    QCoro::Task<HeldRuns> heldRuns(Vector heads, std::int64_t perCounter) override;
    QCoro::Task<std::vector<std::pair<std::int64_t, std::string>>>
    idsBetween(std::string stationId, std::int64_t after, std::int64_t upto) override;
    QCoro::Task<std::vector<LogEntry>> entriesAfter(Vector vector, std::int64_t limit) override;
    QCoro::Task<std::vector<LogEntry>> entriesSince(std::string instant) override;
    QCoro::Task<StoredSince> entriesStoredAfter(std::string instant,
                                                std::int64_t position) override;
    QCoro::Task<std::vector<LogEntry>> pendingUpload(std::int64_t limit) override;
    QCoro::Task<std::int64_t> pendingCount() override;
    QCoro::Task<std::int64_t> waitingCount() override;
    QCoro::Task<> markResults(std::vector<ServerResult> results) override;
    QCoro::Task<SignerCertificates> signerCertificates() override;
    QCoro::Task<> keepSignerCertificates(SignerCertificates certificates) override;

    QCoro::Task<std::optional<LogEntry>> byId(std::string id);

private:
    // Runs one job on the database; SQLite's failures come back as UserErrors, and a damaged
    // file is told as damaged first (once).
    template <typename Work> QCoro::Task<std::invoke_result_t<Work&, Connection&>> _run(Work work);

    std::shared_ptr<StationDatabase> _dbHandle;
    StationDatabase& _db;
    // Entries not yet uploaded, kept as this store's own writes change it so a sale never pays
    // for counting the backlog; none until first counted. Touched only by jobs, on the worker.
    std::shared_ptr<std::optional<std::int64_t>> _pending =
        std::make_shared<std::optional<std::int64_t>>();
    bool _damageReported = false;
};

} // namespace movani
