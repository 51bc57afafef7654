/*
 * Checks how copyWith lays a SyncChange over an existing status: a field given in the change
 * replaces the old value, and a field left out keeps it. One base status is built first, then each
 * change in a table is applied to that same base and the result compared with an expected status.
 * The defaults of a fresh status are checked last.
 */
#include <gtest/gtest.h>

#include "sync/sync_status.h"

namespace movani {
namespace {

TEST(SyncStatus, CopyWithReplacesWhatIsGivenAndTheClearFlagsWin) {
    const Instant t1 = Instant(std::chrono::seconds(1'700'000'000));
    const Instant t2 = t1 + std::chrono::minutes(5);
    SyncStatus base = SyncStatus{}.copyWith({.online = false,
                                             .offlineSince = t1,
                                             .pending = 4,
                                             .lastSync = t1,
                                             .message = "Down.",
                                             .busy = true,
                                             .flagged = 2});
    EXPECT_EQ(base.online, false);
    EXPECT_EQ(base.offlineSince, t1);
    EXPECT_EQ(base.message, "Down.");

    struct Case {
        const char* name;
        SyncChange change;
        SyncStatus expected;
    };
    // Each expected status starts as a copy of base, so only the differences are written out
    // below.
    SyncStatus noOffline = base, noMessage = base, both = base, kept = base;
    noOffline.offlineSince.reset();
    noMessage.message.reset();
    both.offlineSince.reset();
    both.message.reset();
    both.online = true;
    kept.lastSync = t2;
    for (const Case& c :
         {Case{"nothing given", {}, base},
          Case{"clearOffline beats a time", {.offlineSince = t2, .clearOffline = true}, noOffline},
          Case{"clearMessage beats a text", {.message = "x", .clearMessage = true}, noMessage},
          Case{"both, with online",
               {.online = true, .clearOffline = true, .clearMessage = true},
               both},
          Case{"one field", {.lastSync = t2}, kept}}) {
        EXPECT_EQ(base.copyWith(c.change), c.expected) << c.name;
    }
    // No value is a third state beside true and false, so readers must handle it.
    EXPECT_EQ(SyncStatus{}.online, std::nullopt);
    EXPECT_EQ(SyncStatus{}.pending, 0);
    EXPECT_FALSE(SyncStatus{}.busy);
}

} // namespace
} // namespace movani
