// This counter's numbering kept in the protected store as well as in the database file: a
// database put back from an older copy must not give out sequence or order numbers again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>

#include "crypto/secret_store.h"
#include "data/local_store.h"

namespace movani {

// What the protected store keeps under SecretKeys::ownNumbers.
struct NumberMark {
    std::string station;
    // The highest own sequence number recorded.
    std::int64_t seq = 0;
    // The business date (yymmdd) of `order`, and the highest order sequence printed that day.
    std::string orderDay;
    std::int64_t order = 0;

    Json toJson() const;
    // None for anything that is not a mark this program wrote.
    static std::optional<NumberMark> fromText(const std::string& text);
    // This mark with an own entry taken in (a sale's order number too); an entry of another
    // counter starts a new mark.
    NumberMark with(const LogEntry& entry) const;
    bool operator==(const NumberMark&) const = default;
};

// Reads the mark at start and writes it after every own entry. A write is one small value in
// the protected store; it is not awaited by the sale, and writes never overlap: while one is
// under way, later entries only move the mark it writes next.
class NumberKeeper {
public:
    explicit NumberKeeper(DeviceSecretStore& secrets);

    // The mark kept for `station`; none when there is none, it is another counter's, or the
    // protected store cannot be read. Later notes build on what it read.
    QCoro::Task<std::optional<NumberMark>> load(std::string station);
    // Loads the mark and makes `store` number after it: its head for `station` at least the
    // mark's number, and the mark's day's order counter at least the mark's. Returns the mark's
    // number when the database was behind it (an older copy put back). Failures leave
    // numbering to the database alone.
    QCoro::Task<std::optional<std::int64_t>> restore(LocalStore& store, std::string station);
    void note(const LogEntry& entry);

private:
    struct Shared {
        DeviceSecretStore* secrets;
        std::optional<NumberMark> wanted;
        std::optional<NumberMark> written;
        bool writing = false;
    };
    static QCoro::Task<> _write(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> _shared;
};

} // namespace movani
