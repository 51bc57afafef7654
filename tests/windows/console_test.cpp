// Console attach: the parent's console, a new one only under a debugger, and nothing otherwise.
#include <string>

#include <gtest/gtest.h>

#include "console_windows.h"

namespace movani {
namespace {

struct Script {
    bool parent = false;
    bool debugger = false;
    bool allocates = true;
    std::string done;
};
Script script;

const ConsoleCalls kScripted{
    [] { return script.done += "attach ", script.parent; },
    [] { return script.done += "debugger? ", script.debugger; },
    [] { return script.done += "allocate ", script.allocates; },
    [] { script.done += "reopen"; },
};

TEST(Console, AttachesToTheParentOrMakesOneUnderADebugger) {
    struct Case {
        const char* what;
        bool parent, debugger, allocates;
        ConsoleOutcome outcome;
        const char* done;
    };
    const Case cases[] = {
        {"started from a console", true, true, true, ConsoleOutcome::parent, "attach reopen"},
        {"under a debugger without a console", false, true, true, ConsoleOutcome::created,
         "attach debugger? allocate reopen"},
        {"no console, no debugger", false, false, true, ConsoleOutcome::none, "attach debugger? "},
        {"a console that cannot be made", false, true, false, ConsoleOutcome::none,
         "attach debugger? allocate "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script = Script{c.parent, c.debugger, c.allocates, {}};
        EXPECT_EQ(attachConsole(kScripted), c.outcome);
        EXPECT_EQ(script.done, c.done);
    }
}

TEST(Console, TheRealCallsLeaveRedirectedOutputWhereItWas) {
    // ctest reads this program's output through a pipe; after attaching it must still arrive.
    attachConsole();
    std::fputs("console-check-stdout\n", stdout);
    std::fflush(stdout);
    EXPECT_NE(_fileno(stdout), -2);
}

} // namespace
} // namespace movani
