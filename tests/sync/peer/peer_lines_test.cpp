// Framing of peer messages: line ends, limits, and lines that are not a JSON object.
#include <gtest/gtest.h>

#include "sync/peer/peer_lines.h"

namespace movani {
namespace {

std::vector<std::string> linesOf(const std::vector<std::string>& pieces, std::size_t limit = 64) {
    LineFramer framer(limit);
    std::vector<std::string> out;
    for (const auto& piece : pieces) {
        framer.feed(piece);
        while (auto line = framer.take())
            out.push_back(*line);
    }
    return out;
}

TEST(LineFramerTest, SplitsAtLineFeedCarriageReturnOrThePair) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    } cases[] = {
        {{"a\nb\n"}, {"a", "b"}},
        {{"a\rb\r"}, {"a", "b"}},
        {{"a\r\nb\r\n"}, {"a", "b"}},
        // The pair split between two reads is still one line end.
        {{"a\r", "\nb\n"}, {"a", "b"}},
        {{"{\"t\":", "\"done\"}", "\n"}, {"{\"t\":\"done\"}"}},
        {{"a\n\nb\n"}, {"a", "", "b"}},
        // A line growing over several reads after one taken from the same buffer: the part
        // already searched is not searched again, and nothing is skipped.
        {{"a\nbb", "b", "b\nc", "c\r", "\n", "d", "\n"}, {"a", "bbbb", "cc", "d"}},
        {{"unfinished"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesOf(c.pieces), c.lines);
}

TEST(LineFramerTest, ALineOverTheLimitIsRefusedEvenBeforeItEnds) {
    EXPECT_EQ(linesOf({std::string(64, 'x') + "\n"}).size(), 1u);
    EXPECT_THROW(linesOf({std::string(65, 'x') + "\n"}), FormatError);
    EXPECT_THROW(linesOf({std::string(40, 'x'), std::string(40, 'x')}), FormatError);
}

TEST(PeerLineTest, OnlyJsonObjectsAreMessages) {
    EXPECT_EQ(readPeerLine(R"({"t":"done","added":2})"), (Json{{"t", "done"}, {"added", 2}}));
    for (std::string bad :
         std::vector<std::string>{"", "[1,2]", "\"hello\"", "42", "{\"t\":", "{\"t\":\"\xff\"}",
                                  std::string(100, '[') + std::string(100, ']')}) {
        EXPECT_THROW(readPeerLine(bad), FormatError) << bad;
    }
}

TEST(PeerLineTest, WritesOneLineAndReadsItBack) {
    Json message{{"t", "entries"}, {"entries", Json::array()}, {"more", false}};
    std::string line = writePeerLine(message);
    EXPECT_EQ(line, "{\"t\":\"entries\",\"entries\":[],\"more\":false}\n");
    EXPECT_EQ(readPeerLine(line.substr(0, line.size() - 1)), message);
}

} // namespace
} // namespace movani
