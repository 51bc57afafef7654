// The in-memory store with chosen keys that fail to read or write, as a damaged or full disk
// would, with the kind of text a database library gives.
#pragma once

#include <set>
#include <stdexcept>
#include <string>

#include "data/memory_store.h"

namespace movani::test {

class FailingStore : public MemoryStore {
public:
    QCoro::Task<std::optional<std::string>> getValue(std::string key) override {
        if (failingReads.contains(key))
            throw std::runtime_error("database disk image is malformed");
        co_return co_await MemoryStore::getValue(std::move(key));
    }
    QCoro::Task<> setValue(std::string key, std::optional<std::string> value) override {
        if (failingWrites.contains(key)) throw std::runtime_error("disk I/O error");
        co_await MemoryStore::setValue(std::move(key), std::move(value));
    }

    std::set<std::string, std::less<>> failingReads;
    std::set<std::string, std::less<>> failingWrites;
};

} // namespace movani::test
