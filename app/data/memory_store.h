// The in-memory store: the reference behaviour of the store contract, and the fallback when the
// database cannot be opened. Nothing survives the process.
#pragma once

#include <map>

#include "data/local_store.h"

namespace movani {

class MemoryStore : public LocalStore {
public:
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

private:
    struct Stored {
        LogEntry entry;
        // Storing order: entries of the same millisecond are listed as they were stored.
        std::uint64_t order;
    };

    bool _add(const LogEntry& entry);
    // After the counter's highest entry and its raised head.
    std::int64_t _nextOwn(const std::string& station);
    std::int64_t _head(const std::string& station) const;
    std::vector<LogEntry> _sortedWhere(const std::function<bool(const LogEntry&)>& keep) const;

    std::map<std::string, std::string> _values;
    std::map<std::string, Stored> _entries;
    // Storing order (from 1, never reused) to id: what was stored after a position is read
    // without looking at the rest.
    std::map<std::uint64_t, std::string> _byOrder;
    std::uint64_t _stored = 0;
    std::map<std::string, std::map<std::int64_t, std::string>> _seqs;
    SignerCertificates _signers;
    // Heads raised past entries that are not here.
    std::map<std::string, std::int64_t> _floors;
};

} // namespace movani
