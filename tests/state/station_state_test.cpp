/*
 * Checks the plain values behind a counter's state: copying a state with some fields replaced,
 * ordering the staff who signed in lately, and reading and writing an open shift as JSON. The
 * tests build their values by hand and compare whole results with ==, so they need no store,
 * server or event loop and share nothing.
 */
#include <gtest/gtest.h>

#include "state/station_state.h"

namespace movani {
namespace {

TEST(StationStateTest, CopyWithReplacesGivenFieldsAndTheFlagsWin) {
    StationState state = StationState::initial();
    EXPECT_EQ(state.phase, Phase::loading);
    EXPECT_EQ(StationState::setup().copyWith({.phase = Phase::loading}), state);

    StaffMember ada;
    ada.userId = "u-ada";
    ShiftInfo shift{"sh-1", "2026-12-15T08:00:00Z", 500000, "Ada"};
    StationState selling = state.copyWith(
        {.phase = Phase::selling, .staff = ada, .shift = shift, .notice = "Hello", .unsent = 3});
    EXPECT_EQ(selling.staff, ada);
    EXPECT_EQ(selling.shift, shift);
    EXPECT_EQ(selling.unsent, 3);
    EXPECT_EQ(selling.dataVersion, 0);

    // Staff, shift and notice get a value and a clearing flag in the same call. The flag wins, so
    // all three end empty, while phase and unsent, not named here, carry over.
    StationState cleared = selling.copyWith({.staff = ada,
                                             .shift = shift,
                                             .notice = "Again",
                                             .signOut = true,
                                             .clearShift = true,
                                             .clearNotice = true});
    EXPECT_EQ(cleared.staff, std::nullopt);
    EXPECT_EQ(cleared.shift, std::nullopt);
    EXPECT_EQ(cleared.notice, std::nullopt);
    EXPECT_EQ(cleared.phase, Phase::selling);
    EXPECT_EQ(cleared.unsent, 3);
}

TEST(StationStateTest, RecentStaffPutsTheLatestFirstWithoutRepeatsAndKeepsSix) {
    struct Case {
        std::vector<std::string> before;
        std::string signedIn;
        std::vector<std::string> after;
    };
    // In the fourth case G joins six names, so the oldest, A, drops off. In the fifth C is already
    // listed, so it moves to the front and nobody is dropped.
    const std::vector<Case> cases{
        {{}, "A", {"A"}},
        {{"B", "A"}, "A", {"A", "B"}},
        {{"A"}, "A", {"A"}},
        {{"F", "E", "D", "C", "B", "A"}, "G", {"G", "F", "E", "D", "C", "B"}},
        {{"F", "E", "D", "C", "B", "A"}, "C", {"C", "F", "E", "D", "B", "A"}},
    };
    for (const Case& c : cases) {
        StationState state;
        state.recentStaff = c.before;
        EXPECT_EQ(state.recentWith(c.signedIn), c.after) << c.signedIn;
    }
}

TEST(StationStateTest, ShiftInfoReadsAndWritesItsJson) {
    ShiftInfo shift{"sh-1", "2026-12-15T08:00:00Z", 500000, "Ada"};
    EXPECT_EQ(shift.toJson().dump(),
              R"({"id":"sh-1","opened_at":"2026-12-15T08:00:00Z","float":500000,"by":"Ada"})");
    EXPECT_EQ(ShiftInfo::fromJson(shift.toJson()), shift);
    ShiftInfo noBy = ShiftInfo::fromJson(
        Json::parse(R"({"id":"sh-2","opened_at":"2026-12-15T08:00:00Z","float":0})"));
    EXPECT_EQ(noBy.by, "");
    // A missing id, opened_at or float, a float given as text and a value that is no object are
    // refused; a missing by is not.
    for (const char* bad :
         {R"({"opened_at":"x","float":0})", R"({"id":"a","float":0})",
          R"({"id":"a","opened_at":"x"})", R"({"id":"a","opened_at":"x","float":"1"})", R"([])"}) {
        EXPECT_THROW(ShiftInfo::fromJson(Json::parse(bad)), FormatError) << bad;
    }
}

} // namespace
} // namespace movani
