/*
 * Pins down how a LogEntry travels as JSON, what is refused on the way in and which text is
 * signed. The command tests share one sample: they parse it with fromCommand, then write it back
 * with toCommand, toSignedCommand or signedText, or spoil a member and expect a FormatError. The
 * remaining tests cover what is derived from an entry, its flags and time, and which server
 * statuses settle it.
 */
#include "data/log_entry.h"

#include <gtest/gtest.h>

#include "support/entries.h"

namespace movani {
namespace {

// The payload is chosen to be easy to alter by accident: "z" stands before "a", 2.0 is a float
// with a whole value, and there is a letter outside ASCII.
const char* kCommand = R"({"id":"e-1","station_id":"s-1","seq":7,"kind":"sale","staff_id":null,)"
                       R"("occurred_at":"2024-05-01T09:30:12.345Z","pack_etag":"p-1",)"
                       R"("payload":{"z":1,"a":[2.0,"é"]}})";

TEST(LogEntryCommand, RoundTripKeepsEightMembersInOrderAndDropsUploadState) {
    LogEntry entry = LogEntry::fromCommand(Json::parse(kCommand));
    // Compared as text, so a changed member order, or 2.0 turned into 2, fails the test.
    EXPECT_EQ(entry.toCommand().dump(), Json::parse(kCommand).dump());
    EXPECT_FALSE(entry.staffId.has_value());

    LogEntry sent = test::entry("s-1", 3);
    // Upload state belongs to the counter that holds the entry. It is set here to show that
    // toCommand leaves it out, so the receiver starts again from the defaults.
    sent.uploaded = true;
    sent.serverStatus = "applied";
    sent.serverOut = Json{{"number", "LAG-1"}};
    LogEntry received = LogEntry::fromCommand(sent.toCommand());
    EXPECT_FALSE(received.uploaded);
    EXPECT_EQ(received.serverStatus, "");
    EXPECT_EQ(received.serverOut, Json::object());
    EXPECT_EQ(received.payload, sent.payload);
}

TEST(LogEntryCommand, PackEtagNullOrMissingIsEmpty) {
    for (const char* variant : {"null", "missing"}) {
        Json command = Json::parse(kCommand);
        if (std::string(variant) == "null") {
            command["pack_etag"] = nullptr;
        } else {
            command.erase("pack_etag");
        }
        EXPECT_EQ(LogEntry::fromCommand(command).packEtag, "") << variant;
    }
}

TEST(LogEntryCommand, EveryWrongShapeIsRejectedWhole) {
    struct Case {
        const char* what;
        std::function<void(Json&)> spoil;
    };
    // Each case breaks one rule. A number must be a JSON integer, so 7.0 is refused though it
    // equals 7, and it must lie between 1 and kMaxSeq, which is 2^53 - 1.
    const Case cases[] = {
        {"id missing", [](Json& c) { c.erase("id"); }},
        {"id a number", [](Json& c) { c["id"] = 5; }},
        {"station_id null", [](Json& c) { c["station_id"] = nullptr; }},
        {"seq a text", [](Json& c) { c["seq"] = "7"; }},
        {"seq a float", [](Json& c) { c["seq"] = 7.0; }},
        {"seq zero", [](Json& c) { c["seq"] = 0; }},
        {"seq negative", [](Json& c) { c["seq"] = -3; }},
        {"seq above 64 bits", [](Json& c) { c["seq"] = 18446744073709551615ULL; }},
        {"seq INT64_MAX", [](Json& c) { c["seq"] = INT64_MAX; }},
        {"seq 2^53", [](Json& c) { c["seq"] = kMaxSeq + 1; }},
        {"kind missing", [](Json& c) { c.erase("kind"); }},
        {"kind a list", [](Json& c) { c["kind"] = Json::array(); }},
        {"staff_id a number", [](Json& c) { c["staff_id"] = 12; }},
        {"occurred_at missing", [](Json& c) { c.erase("occurred_at"); }},
        {"occurred_at not a date", [](Json& c) { c["occurred_at"] = "yesterday"; }},
        {"pack_etag a boolean", [](Json& c) { c["pack_etag"] = true; }},
        {"payload missing", [](Json& c) { c.erase("payload"); }},
        {"payload a list", [](Json& c) { c["payload"] = Json::array({1}); }},
        {"payload a text", [](Json& c) { c["payload"] = "{}"; }},
        {"signature a number", [](Json& c) { c["signature"] = 42; }},
        {"signature an object", [](Json& c) { c["signature"] = Json::object(); }},
        {"signature far too long", [](Json& c) { c["signature"] = std::string(10'000, 'A'); }},
        {"whole command a list", [](Json& c) { c = Json::array(); }},
    };
    for (const auto& c : cases) {
        // Parsed afresh for each case, so one spoiled member cannot hide the effect of the next.
        Json command = Json::parse(kCommand);
        c.spoil(command);
        EXPECT_THROW(LogEntry::fromCommand(command), FormatError) << c.what;
    }
}

// The signature travels after the eight members and is never part of what is signed.
TEST(LogEntryCommand, TheSignatureTravelsBesideTheEightMembersAndIsNotSigned) {
    LogEntry entry = LogEntry::fromCommand(Json::parse(kCommand));
    EXPECT_EQ(entry.signature, "");
    // Without a signature no ninth member is written, not even an empty one.
    EXPECT_EQ(entry.toSignedCommand(), entry.toCommand());
    const std::string unsigned_ = entry.signedText();
    // The signed text sorts the members by name at every level, so "a" now precedes "z" inside the
    // payload. The order in which an entry was received therefore cannot change what its signature
    // covers.
    EXPECT_EQ(unsigned_, R"({"id":"e-1","kind":"sale","occurred_at":"2024-05-01T09:30:12.345Z",)"
                         R"("pack_etag":"p-1","payload":{"a":[2.0,"é"],"z":1},"seq":7,)"
                         R"("staff_id":null,"station_id":"s-1"})");
    entry.signature = "MEUCIQ==";
    Json sent = entry.toSignedCommand();
    EXPECT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent.back(), "MEUCIQ==");
    EXPECT_EQ(entry.signedText(), unsigned_);
    LogEntry received = LogEntry::fromCommand(sent);
    EXPECT_EQ(received.signature, "MEUCIQ==");
    EXPECT_EQ(received.signedText(), unsigned_);
    // Null reads as unsigned, as a reader that never signs would write it.
    sent["signature"] = nullptr;
    EXPECT_EQ(LogEntry::fromCommand(sent).signature, "");
}

TEST(LogEntryCommand, TheLastExactNumberIsTaken) {
    Json command = Json::parse(kCommand);
    // This is 2^53 - 1, the last number up to which a double holds every integer exactly. One more
    // is refused in the test of wrong shapes.
    command["seq"] = 9007199254740991;
    EXPECT_EQ(LogEntry::fromCommand(command).seq, kMaxSeq);
}

TEST(LogEntryDerived, FlagsAndTime) {
    LogEntry e = test::entry("s", 1, "2024-05-01T09:30:12.345678Z");
    EXPECT_TRUE(e.flags().empty());
    // Flags that are not a list count as none instead of failing, and in the list below a number
    // is turned into its text, so 3 becomes "3".
    e.serverOut = Json{{"flags", "price_below_floor"}};
    EXPECT_TRUE(e.flags().empty());
    e.serverOut = Json{{"flags", Json::array({"price_below_floor", 3})}};
    EXPECT_EQ(e.flags(), (std::vector<std::string>{"price_below_floor", "3"}));
    // The time has 345678 microseconds after the second; the milliseconds keep 345 and drop the
    // rest.
    EXPECT_EQ(epochMillis(e.time()), 1714555812345);
}

TEST(ServerResultTest, OnlyAppliedHeldAndDuplicateSettle) {
    // The status must match exactly: "Applied" with a capital does not settle an entry, and
    // neither does an empty status.
    const std::pair<const char*, bool> cases[] = {
        {"applied", true},  {"held", true}, {"duplicate", true},
        {"invalid", false}, {"", false},    {"Applied", false},
    };
    for (const auto& [status, settled] : cases) {
        EXPECT_EQ(ServerResult::fromJson(Json{{"id", "x"}, {"status", status}}).settled(), settled)
            << status;
    }
    // A reply is read leniently, unlike a command: a missing id or a status that is not a text
    // becomes empty, which leaves the entry unsettled.
    ServerResult bare = ServerResult::fromJson(Json{{"status", 5}});
    EXPECT_EQ(bare.id, "");
    EXPECT_EQ(bare.status, "");
}

} // namespace
} // namespace movani
