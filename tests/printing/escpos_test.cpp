/*
 * Checks the byte stream that EscPos builds for a printer and the text functions beside it:
 * encode, wrap and qrPrintable. Commands are compared with bytes written out by hand. Rows and
 * wrapped text are compared with a second EscPos driven through line(), so those cases rely on the
 * line() test and look only at the layout. Widths are counted in characters as printed, not in
 * UTF-8 bytes.
 */
#include "printing/escpos.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace movani {
namespace {

// Takes ints so that numbers and character literals can stand in one list; each is cut down to a
// single byte.
Bytes b(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Copies the bytes without encoding them, so text beyond ASCII stays raw UTF-8, which is what the
// QR data needs.
Bytes ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct CommandCase {
    const char* name;
    std::function<void(EscPos&)> build;
    Bytes expected;
};

TEST(EscPosCommands, SendTheirExactBytes) {
    // The size byte is (width - 1) x 16 + (height - 1): 2x1 gives 16 and 1x3 gives 2. Both factors
    // are held between 1 and 8, so 9 and 9 give 7 x 16 + 7 = 119. A feed is held between 0 and 255
    // because its count has to fit in one byte.
    const std::vector<CommandCase> cases = {
        {"init", [](EscPos& p) { p.init(); }, b({27, 64, 27, 116, 19})},
        {"align left", [](EscPos& p) { p.align(Align::left); }, b({27, 97, 0})},
        {"align centre", [](EscPos& p) { p.align(Align::center); }, b({27, 97, 1})},
        {"bold on", [](EscPos& p) { p.bold(true); }, b({27, 69, 1})},
        {"bold off", [](EscPos& p) { p.bold(false); }, b({27, 69, 0})},
        {"size 2x1", [](EscPos& p) { p.size(2, 1); }, b({29, 33, 16})},
        {"size 1x3", [](EscPos& p) { p.size(1, 3); }, b({29, 33, 2})},
        {"size 9 is 8", [](EscPos& p) { p.size(9, 9); }, b({29, 33, 119})},
        {"size 0 is 1", [](EscPos& p) { p.size(0, -4); }, b({29, 33, 0})},
        {"feed 3", [](EscPos& p) { p.feed(3); }, b({27, 100, 3})},
        {"feed 300 is 255", [](EscPos& p) { p.feed(300); }, b({27, 100, 255})},
        {"feed -1 is 0", [](EscPos& p) { p.feed(-1); }, b({27, 100, 0})},
        {"cut", [](EscPos& p) { p.cut(); }, b({29, 86, 66, 3})},
        {"drawer", [](EscPos& p) { p.drawer(); }, b({27, 112, 0, 25, 250})},
        {"rule", [](EscPos& p) { p.rule(); }, cat({b({27, 97, 0}), ascii("--------"), b({10})})},
        {"chained", [](EscPos& p) { p.bold(true).feed(1).bold(false); },
         b({27, 69, 1, 27, 100, 1, 27, 69, 0})},
    };
    for (const auto& c : cases) {
        // The width of 8 shows only in the rule, which prints eight dashes.
        EscPos p(8);
        c.build(p);
        EXPECT_EQ(p.bytes(), c.expected) << c.name;
    }
}

TEST(EscPosCommands, LineSetsItsStyleAndAlwaysReturnsToPlainLeft) {
    struct Case {
        const char* name;
        Align align;
        bool bold;
        int size;
        Bytes expected;
    };
    // Styles are switched on in the order align, bold, size and undone in reverse after the line
    // feed. Only what was changed is undone, so a plain line sends nothing after its feed. Without
    // the reset the next text would inherit the style.
    const std::vector<Case> cases = {
        {"plain", Align::left, false, 1, cat({b({27, 97, 0}), ascii("Hi"), b({10})})},
        {"centred bold double", Align::center, true, 2,
         cat({b({27, 97, 1, 27, 69, 1, 29, 33, 17}), ascii("Hi"),
              b({10, 29, 33, 0, 27, 69, 0, 27, 97, 0})})},
        {"bold left", Align::left, true, 1,
         cat({b({27, 97, 0, 27, 69, 1}), ascii("Hi"), b({10, 27, 69, 0})})},
    };
    for (const auto& c : cases) {
        EscPos p(32);
        p.line("Hi", c.align, c.bold, c.size);
        EXPECT_EQ(p.bytes(), c.expected) << c.name;
    }
}

TEST(EscPosCommands, QrStoresUtf8DataWithItsLengthAndPrintsCentred) {
    EscPos p(48);
    p.qr("https://r.example/AB₦", 20); // 21 characters, 23 UTF-8 bytes; module clamped to 16
    const std::string data = "https://r.example/AB₦";
    ASSERT_EQ(data.size(), 23u);
    // The store length 26 is the 23 bytes of data plus the 3 bytes 49 80 48. The data goes out as
    // UTF-8 and not through the code page, which would turn ₦ into N and change the address.
    const Bytes expected = cat({
        b({27, 97, 1}),
        b({29, 40, 107, 4, 0, 49, 65, 50, 0}),
        b({29, 40, 107, 3, 0, 49, 67, 16}),
        b({29, 40, 107, 3, 0, 49, 69, 49}),
        b({29, 40, 107, 26, 0, 49, 80, 48}),
        ascii(data),
        b({29, 40, 107, 3, 0, 49, 81, 48}),
        b({10, 27, 97, 0}),
    });
    EXPECT_EQ(p.bytes(), expected);

    EscPos small(32);
    small.qr("x", 0);
    // Skips the align command (3 bytes) and the model command (9) to reach the last of the module
    // command's 8 bytes.
    EXPECT_EQ(small.bytes()[3 + 9 + 7], 1) << "module size below 1 is sent as 1";
}

TEST(EscPosCommands, QrLengthOver255UsesTheHighByte) {
    EscPos p(48);
    p.qr(std::string(300, 'a'), 6);
    const Bytes job = p.bytes();
    // After align (3), model (9), module (8), level (8): GS ( k pL pH.
    EXPECT_EQ(job[28 + 3], (303 & 0xFF));
    // 303 is 1 x 256 + 47, so the low byte is 47 and the high byte 1.
    EXPECT_EQ(job[28 + 4], 1);
}

// A QR code holds at most 2331 bytes at level M; beyond that, or with a control character in it,
// the text is not sent at all and a sentence stands in its place.
TEST(EscPosCommands, QrTextThatCannotBeAQrCodeIsReplacedByASentence) {
    EscPos largest(48);
    largest.qr(std::string(kQrMaxBytes, 'a'), 6);
    const Bytes job = largest.bytes();
    EXPECT_EQ(job[28 + 3], ((kQrMaxBytes + 3) & 0xFF));
    EXPECT_EQ(job[28 + 4], ((kQrMaxBytes + 3) >> 8));
    // In order: the 28 bytes before the store command, its 8-byte head, the data, the 8-byte print
    // command, one line feed and 3 bytes to align left again.
    EXPECT_EQ(job.size(), 28 + 8 + kQrMaxBytes + 8 + 1 + 3);

    // The expected job holds the sentence alone, so a refused text must leave no QR command
    // behind.
    EscPos sentence(48);
    sentence.wrapped(kQrUnprintable, Align::center);
    struct Case {
        const char* name;
        std::string text;
    };
    // The second text has 65543 bytes: with the 3 function bytes added, the low 16 bits of its
    // length are just 10, which would pass for a short code. The nul text states its length of 19
    // because a string built from a bare literal ends at the first zero byte.
    const std::vector<Case> cases = {
        {"one byte too many", std::string(kQrMaxBytes + 1, 'a')},
        {"wraps the 16-bit length", std::string(65536 - 3 + 10, 'a')},
        {"line feed", "https://r.example/A\nB"},
        {"escape", "https://r.example/\x1bp\x00\x19\xfa"},
        {"delete", "https://r.example/\x7f"},
        {"nul", std::string("https://r.example/\0", 19)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(qrPrintable(c.text)) << c.name;
        EscPos p(48);
        p.qr(c.text, 6);
        EXPECT_EQ(p.bytes(), sentence.bytes()) << c.name;
    }
    EXPECT_TRUE(qrPrintable("https://r.example/AB₦"));
    EXPECT_TRUE(qrPrintable(""));
}

TEST(EscPosRow, PadsBetweenAndShortensTheLeftText) {
    struct Case {
        const char* name;
        int width;
        std::string left, right, printed;
    };
    // The right text is kept whole and the left gets width - right - 1 columns: 32 - 10 - 1 = 21.
    // For "Café crème" that is 10 - 4 - 1 = 5, which keeps the space after Café, hence two spaces
    // before the price. A right text one short of the width leaves room for the gap alone.
    const std::vector<Case> cases = {
        {"fits", 16, "Tea", "1.00", "Tea         1.00"},
        {"10-char right on 32 keeps 21 of left", 32, std::string(40, 'L'), "1,500.00 X",
         std::string(21, 'L') + " 1,500.00 X"},
        {"left exactly a-1 keeps one space", 10, "abcde", "wxyz", "abcde wxyz"},
        {"right as wide as the line prints alone", 8, "Total", "12345678", "12345678"},
        {"right wider than the line prints alone", 8, "Total", "123456789", "123456789"},
        {"right one short of the line", 8, "Total", "1234567", " 1234567"},
        {"counts characters, not bytes", 10, "Café crème", "9.00", "Café  9.00"},
    };
    for (const auto& c : cases) {
        EscPos expected(c.width);
        expected.line(c.printed);
        EscPos p(c.width);
        p.row(c.left, c.right);
        EXPECT_EQ(p.bytes(), expected.bytes()) << c.name;
    }
    EscPos bold(16), boldLine(16);
    bold.row("TOTAL", "9.00", true);
    boldLine.line("TOTAL       9.00", Align::left, true);
    EXPECT_EQ(bold.bytes(), boldLine.bytes());
}

TEST(EscPosEncode, MapsTextToCodePage858) {
    struct Case {
        const char* name;
        std::string text;
        Bytes expected;
    };
    // Tab, line feed and delete become ?, so text cannot move the paper by itself. A truncated
    // sequence gives a ? for each of its two bytes, while an encoded half of an emoji gives one
    // for all three. Some literals are split before b because it would otherwise be read as part
    // of the hex escape.
    const std::vector<Case> cases = {
        {"printable ascii", "Aa ~}", ascii("Aa ~}")},
        {"naira sign", "₦1,500", ascii("N1,500")},
        {"curly quotes", "‘a’ “b”", ascii("'a' \"b\"")},
        {"dashes", "a–b—c", ascii("a-b-c")},
        {"ellipsis is three bytes", "wait…", ascii("wait...")},
        {"bullet", "• x", ascii("* x")},
        {"accents", "Çüé Ñ€Ú £", b({128, 129, 130, 32, 165, 213, 233, 32, 156})},
        {"an option's count", "Plantain ×2",
         b({'P', 'l', 'a', 'n', 't', 'a', 'i', 'n', 32, 158, '2'})},
        {"sharp s", "ß", ascii("?")},
        {"emoji is one character", "a😀b", ascii("a?b")},
        {"emoji as two encoded halves is one character",
         "a\xED\xA0\xBD\xED\xB8\x80"
         "b",
         ascii("a?b")},
        {"lone half",
         "a\xED\xA0\xBD"
         "b",
         ascii("a?b")},
        {"tab and line feed", "a\tb\nc", ascii("a?b?c")},
        {"delete", "\x7f", ascii("?")},
        {"broken utf-8 byte",
         "a\xff"
         "b",
         ascii("a?b")},
        {"truncated sequence", "a\xe2\x82", ascii("a??")},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode(c.text), c.expected) << c.name;
}

TEST(EscPosEncode, EveryCodePageEntryRoundTripsThroughTheDumpTable) {
    const std::string table = "ÇüéâäàåçêëèïîìÄÅÉôöòûùÖÜ£áíóúñÑÁÂÀ€ÍÓÔÒÚ";
    const Bytes bytes = encode(table);
    // Each of the 40 characters must take one byte. The check for 128 and up in the loop then
    // rules out a ? sent in place of a letter the encoder lacks.
    ASSERT_EQ(bytes.size(), 40u);
    std::string back;
    for (std::uint8_t byte : bytes) {
        ASSERT_GE(byte, 128);
        back += cp858Char(byte).value_or("?");
    }
    EXPECT_EQ(back, table);
}

TEST(EscPosWrap, BreaksAtWordsAndSplitsLongWords) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string text;
        std::size_t width;
        Lines expected;
    };
    // Each line takes as many words as fit. A word longer than the width starts on a new line and
    // is cut: 60 characters at 32 give 32 and 28. The lines come back as they will print, so
    // "wait…" returns as seven characters and just fits a width of 7.
    const std::vector<Case> cases = {
        {"60-char word at 32", std::string(60, 'w'), 32,
         Lines{std::string(32, 'w'), std::string(28, 'w')}},
        {"double spaces collapse", "two  spaces", 32, Lines{"two spaces"}},
        {"leading and trailing spaces vanish", "  hi  ", 32, Lines{"hi"}},
        {"words fill the line", "aa bb cc dd", 5, Lines{"aa bb", "cc dd"}},
        {"exact fit", "abc de", 6, Lines{"abc de"}},
        {"long word after text", "ab cdefghij", 4, Lines{"ab", "cdef", "ghij"}},
        {"a broken word's tail takes the next word", "abcdef g", 4, Lines{"abcd", "ef g"}},
        {"paragraphs", "one\ntwo", 32, Lines{"one", "two"}},
        {"empty paragraph gives an empty line", "a\n\nb", 32, Lines{"a", "", "b"}},
        {"empty text", "", 32, Lines{""}},
        {"only spaces", "   ", 32, Lines{""}},
        {"characters, not bytes", "éééé éé", 4, Lines{"éééé", "éé"}},
        {"a tab is one column and an ellipsis three", "a\tb wait…", 7, Lines{"a?b", "wait..."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrap(c.text, c.width), c.expected) << c.name;
}

// Text from outside, however it is made, never runs past the paper: every line is measured as
// printed (a tab is "?", "…" is three dots) and a text too wide is wrapped at the size it prints.
TEST(EscPosLine, NothingRunsPastThePaper) {
    using Lines = std::vector<std::string>;
    const std::string x49(49, 'x');
    struct Case {
        const char* name;
        int width;
        int size;
        std::function<void(EscPos&)> print;
        Lines printed;
    };
    // A tab and 49 x take 50 columns, so they push out the label and wrap to 48 and 2. Twenty
    // ellipses are 60 dots, split into 48 and 12. "Tea……" is 9 columns, of which 12 - 4 - 1 = 7
    // stay. The last case fits, so it is not wrapped and its run of spaces survives.
    const std::vector<Case> cases = {
        {"a tab plus 49 characters beside a label", 48, 1,
         [&](EscPos& p) { p.row("Served by", "\t" + x49); },
         Lines{"?" + std::string(47, 'x'), "xx"}},
        {"ellipses beside a label", 48, 1,
         [](EscPos& p) {
             std::string dots;
             for (int i = 0; i < 20; ++i)
                 dots += "…";
             p.row("Served by", dots);
         },
         Lines{std::string(48, '.'), std::string(12, '.')}},
        {"ellipses shorten the left text", 12, 1, [](EscPos& p) { p.row("Tea……", "1.00"); },
         Lines{"Tea.... 1.00"}},
        {"a long line wraps at its words", 10, 1,
         [](EscPos& p) { p.line("Mama Put Kitchen Lekki"); },
         Lines{"Mama Put", "Kitchen", "Lekki"}},
        {"double size wraps at half the columns", 48, 2,
         [](EscPos& p) { p.line(std::string(30, 'x'), Align::left, false, 2); },
         Lines{std::string(24, 'x'), std::string(6, 'x')}},
        {"a line that fits keeps its spaces", 8, 1, [](EscPos& p) { p.line("a   b"); },
         Lines{"a   b"}},
    };
    for (const auto& c : cases) {
        // Each wrapped piece is expected as a line of its own, with its style set and reset around
        // it.
        EscPos expected(c.width);
        for (const auto& line : c.printed)
            expected.line(line, Align::left, false, c.size);
        EscPos p(c.width);
        c.print(p);
        EXPECT_EQ(p.bytes(), expected.bytes()) << c.name;
    }
}

TEST(EscPosWrap, WrappedPrintsOneLinePerPiece) {
    EscPos expected(5);
    // The alignment is repeated for each piece because line() goes back to left after printing.
    expected.line("aa bb", Align::center).line("cc", Align::center);
    EscPos p(5);
    p.wrapped("aa bb cc", Align::center);
    EXPECT_EQ(p.bytes(), expected.bytes());
}

} // namespace
} // namespace movani
