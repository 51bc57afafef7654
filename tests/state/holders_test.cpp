/*
 * Exercises an observable value holder and the registry that builds such objects on demand. The
 * first test drives one value through a series of sets and compares what a plain watcher and a
 * field selection each recorded. The second makes two keyed objects, then disposes the registry
 * and reads the order of events from a shared log.
 */
#include "state/holders.h"

#include <gtest/gtest.h>

#include "data/memory_store.h"
#include "state/app_services.h"

namespace movani {
namespace {

struct Shift {
    int dataVersion = 0;
    std::string staff;
    bool operator==(const Shift&) const = default;
};

TEST(HolderTest, ReadWatchAndSelect) {
    Holder<Shift> holder(Shift{0, "ada"});
    EXPECT_EQ(holder.read().staff, "ada");

    std::vector<int> watched;
    std::vector<std::string> selected;
    auto context = std::make_unique<QObject>();
    // Subscribing does not deliver the current value: the list checked below starts at version 1,
    // not 0.
    holder.watch(context.get(), [&](const Shift& s) { watched.push_back(s.dataVersion); });
    holder.select(
        context.get(), [](const Shift& s) { return s.staff; },
        [&](const std::string& staff) { selected.push_back(staff); });

    holder.set(Shift{1, "ada"}); // staff unchanged: the selection stays quiet
    holder.set(Shift{2, "bayo"});
    holder.set(Shift{2, "bayo"}); // a new whole value, equal: watchers are still told
    // The selection compares with the last staff seen, not with all earlier ones, so going back to
    // "ada" is reported again.
    holder.set(Shift{3, "ada"});
    EXPECT_EQ(watched, (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(selected, (std::vector<std::string>{"bayo", "ada"}));

    // Subscriptions end with their context.
    context.reset();
    holder.set(Shift{4, "chi"});
    EXPECT_EQ(watched.size(), 4u);
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_EQ(holder.read(), (Shift{4, "chi"}));
}

struct Counter {
    explicit Counter(std::vector<std::string>& log) : log(log) { log.push_back("made"); }
    ~Counter() { log.push_back("gone"); }
    std::vector<std::string>& log;
};

TEST(HolderRegistryTest, MakesEachHolderOnceAndDisposesNewestFirst) {
    PluginRegistrar plugins;
    AppServices services(std::nullopt, createPlatformSecretStore(plugins),
                         std::make_unique<MemoryStore>(), std::nullopt, plugins);
    // Declared before the registry so that it outlives it; the factories, cleanups and Counter all
    // write here by reference.
    std::vector<std::string> log;
    HolderKey<Counter> first{[&](HolderRegistry& registry) {
        registry.onDispose([&] { log.push_back("clean first"); });
        return std::make_unique<Counter>(log);
    }};
    HolderKey<Holder<int>> second{[&](HolderRegistry& registry) {
        registry.onDispose([&] { log.push_back("clean second"); });
        return std::make_unique<Holder<int>>(7);
    }};

    HolderRegistry registry(services);
    EXPECT_EQ(&registry.services(), &services);
    EXPECT_FALSE(registry.has(first));
    Counter& a = registry.use(first);
    EXPECT_EQ(&registry.use(first), &a);
    EXPECT_EQ(registry.use(second).read(), 7);
    EXPECT_EQ(log, (std::vector<std::string>{"made"}));

    registry.dispose();
    // Cleanups run newest first, and a Counter is destroyed only after its own cleanup, so "gone"
    // follows "clean first".
    EXPECT_EQ(log, (std::vector<std::string>{"made", "clean second", "clean first", "gone"}));
    EXPECT_FALSE(registry.has(first));
}

} // namespace
} // namespace movani
