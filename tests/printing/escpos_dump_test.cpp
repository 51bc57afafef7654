/*
 * Turns raw printer jobs into readable text and checks the listing exactly, column padding
 * included. Jobs come either from the EscPos builder or from hand-written bytes, which show how
 * the dump copes with unknown, cut-off or unprintable input. The listing follows the job from
 * front to back, one line for a command, with runs of text joined in quotes.
 */
#include "printing/escpos_dump.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printing/escpos.h"

namespace movani {
namespace {

std::string dump(const Bytes& job) {
    return escposDump(job);
}

TEST(EscPosDump, ShowsEachCommandOnItsOwnLineAndTextAsText) {
    EscPos p(32);
    // Quotes inside the text are escaped, and Ọ shows as ? because the code page has no such
    // letter. Size 17 is 1 x 16 + 1, double width and double height.
    p.init().line("Café \"Ọ\"", Align::center, true, 2).feed(3).cut().drawer();
    EXPECT_EQ(dump(p.bytes()), "ESC @               initialise\n"
                               "ESC t 19            character table 19 (code page 858)\n"
                               "ESC a 1             align centre\n"
                               "ESC E 1             bold on\n"
                               "GS ! 17             size 2x2\n"
                               "\"Café \\\"?\\\"\" LF\n"
                               "GS ! 0              size 1x1\n"
                               "ESC E 0             bold off\n"
                               "ESC a 0             align left\n"
                               "ESC d 3             feed 3 lines\n"
                               "GS V 66 3           partial cut after feeding to the cutter + 3\n"
                               "ESC p 0 25 250      drawer pulse, pin 2, 50 ms on, 500 ms off\n");
}

TEST(EscPosDump, ShowsTheQrFunctionsAndTheStoredAddress) {
    EscPos p(48);
    // The length in the store command, 22, is the 19 bytes of the address plus the 3 bytes 49 80
    // 48 before it.
    p.qr("https://r.example/X", 6);
    EXPECT_EQ(dump(p.bytes()), "ESC a 1             align centre\n"
                               "GS ( k 4 0 49 65 50 QR model 2\n"
                               "GS ( k 3 0 49 67 6  QR module size 6\n"
                               "GS ( k 3 0 49 69 49 QR error correction M\n"
                               "GS ( k 22 0 49 80 48 QR store \"https://r.example/X\"\n"
                               "GS ( k 3 0 49 81 48 QR print\n"
                               "LF\n"
                               "ESC a 0             align left\n");
}

TEST(EscPosDump, KeepsGoingPastBytesItDoesNotKnow) {
    struct Case {
        const char* name;
        Bytes job;
        std::string expected;
    };
    // An unknown command takes only its ESC and the byte after it, so 1 is then reported alone and
    // A is text again. The QR job that is cut short promises 10 bytes and has 2. In the last QR
    // case the 9 covers three function bytes and six of data.
    const std::vector<Case> cases = {
        {"unknown ESC command",
         {27, 'M', 1, 'A'},
         "ESC 0x4D            unknown command\n0x01                unknown control byte\n\"A\"\n"},
        {"byte outside the table", {'a', 0xB0, 'b', 10}, "\"a\\xB0b\" LF\n"},
        {"command cut short",
         {'x', 10, 27, 'd'},
         "\"x\" LF\nESC d (cut short: 27 100) job ends inside a command\n"},
        {"QR data cut short",
         {29, '(', 'k', 10, 0, 49, 80},
         "GS ( k 10 0 (cut short: 29 40 107 10 0 49 80) job ends inside a command\n"},
        // Stored QR data is shown escaped, so a captured job cannot drive the terminal.
        {"QR data with control bytes",
         {29, '(', 'k', 9, 0, 49, 80, 48, 27, '[', '2', 'J', 0x9B, '"'},
         "GS ( k 9 0 49 80 48 QR store \"\\x1B[2J\\x9B\\\"\"\n"},
        {"empty job", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dump(c.job), c.expected) << c.name;
}

} // namespace
} // namespace movani
