// The auto-update plug-in's WinSparkle side against a stand-in WinSparkle.dll: the calls it makes,
// the events the library's callbacks become and the status line each one shows, and the reasons
// given when the library cannot be used.
#include <vector>

#include <gtest/gtest.h>

#include "support.h"
#include "update/update_status.h"
#include "winsparkle_windows.h"

namespace movani {
namespace {

// Events arrive on the library's threads.
class Events {
public:
    // Takes the event by value and moves it in, so the lock is held only for the push.
    void add(Json event) {
        AcquireSRWLockExclusive(&_lock);
        _events.push_back(std::move(event));
        ReleaseSRWLockExclusive(&_lock);
    }
    // Hands over what has gathered and leaves the list empty, so a test that takes after each
    // callback sees that callback's events alone.
    std::vector<Json> take() {
        AcquireSRWLockExclusive(&_lock);
        std::vector<Json> events = std::move(_events);
        // A moved-from vector is valid but its contents are unspecified; clearing it guarantees
        // the next batch starts empty.
        _events.clear();
        ReleaseSRWLockExclusive(&_lock);
        return events;
    }

private:
    SRWLOCK _lock = SRWLOCK_INIT;
    std::vector<Json> _events;
};

class WinSparkleTest : public testing::Test {
protected:
    void SetUp() override {
        // Held by the test too, so the stand-in outlives the loader and can still be asked.
        fake = LoadLibraryW((test::programFolder() + L"\\WinSparkle.dll").c_str());
        ASSERT_NE(fake, nullptr);
        // GetProcAddress returns a generic function pointer, so nothing checks that the signatures
        // written here match the exports.
        calls = reinterpret_cast<const char* (*)()>(
            reinterpret_cast<void*>(GetProcAddress(fake, "fake_calls")));
        clearCalls = reinterpret_cast<void (*)()>(
            reinterpret_cast<void*>(GetProcAddress(fake, "fake_clear_calls")));
        fire = reinterpret_cast<int (*)(const char*)>(
            reinterpret_cast<void*>(GetProcAddress(fake, "fake_fire")));
        // The tests compare the whole log, so lines left from before would break them.
        clearCalls();
    }
    // Releases only the fixture's own reference. The WinSparkle objects are locals of the test
    // bodies and are gone by now.
    void TearDown() override { FreeLibrary(fake); }

    HMODULE fake = nullptr;
    const char* (*calls)() = nullptr;
    void (*clearCalls)() = nullptr;
    int (*fire)(const char*) = nullptr;
};

TEST_F(WinSparkleTest, ConfiguresChecksAndTurnsCallbacksIntoStatusLines) {
    // Declared outside the block so that it outlives the library, whose listener holds a reference
    // to it, and can show that nothing arrives afterwards.
    Events events;
    {
        // By name: the copy beside the program.
        std::unique_ptr<WinSparkle> library = WinSparkle::load();
        library->setHttpHeader("Authorization", "Bearer tok-1");
        library->setAutomaticCheck(false);
        library->listen([&events](Json event) { events.add(std::move(event)); });
        library->setFeedUrl(
            "http://127.0.0.1:8000/api/v1/station/business/station/appcast/stable.xml");
        library->check(true);
        library->check(false);
        // The order matters: the settings come before init, and init appears once although check
        // ran twice. Passing true gives the check without UI, false the one with it.
        EXPECT_STREQ(calls(), "set_http_header Authorization: Bearer tok-1\n"
                              "set_automatic_check_for_updates 0\n"
                              "set_appcast_url "
                              "http://127.0.0.1:8000/api/v1/station/business/station/appcast/"
                              "stable.xml\n"
                              "init\n"
                              "check_update_without_ui\n"
                              "check_update_with_ui\n");

        std::vector<Json> checking = events.take();
        ASSERT_EQ(checking.size(), 2u) << "each check is announced";
        EXPECT_EQ(updateStatusFor(checking[0]), "Checking for updates...");

        struct Case {
            const char* callback;
            int answer; // what the callback gives the library
            // Empty when the event has no status line to show.
            std::optional<std::string> status;
        };
        // The gap in "Version  is available." is where a version would stand; this callback's
        // event supplies none.
        const Case cases[] = {
            {"did_find_update", 0, "Version  is available."},
            {"did_not_find_update", 0, "This is the latest version."},
            {"error", 0, "Update check failed: unknown"},
            {"user_run_installer", 0, "Update downloaded; it installs when the app restarts."},
            {"shutdown_request", 0, std::nullopt},
            {"can_shutdown", 1, std::nullopt},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.callback);
            EXPECT_EQ(fire(c.callback), c.answer);
            std::vector<Json> got = events.take();
            if (std::string(c.callback) == "can_shutdown") {
                EXPECT_TRUE(got.empty()) << "a question, not an event";
                continue;
            }
            // Stops the test here if the list is empty, because got[0] below would read past its
            // end.
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(updateStatusFor(got[0]), c.status) << got[0].dump();
        }
        // The table showed only that this event has no status line, so it is fired again to check
        // its exact content.
        EXPECT_EQ(fire("shutdown_request"), 0);
        EXPECT_EQ(events.take().at(0), Json::parse(R"({"event": "beforeQuit"})"));
    }
    // Gone: the library was stopped and its callbacks reach nobody.
    EXPECT_NE(std::string(calls()).find("cleanup\n"), std::string::npos);
    EXPECT_EQ(fire("error"), 0);
    EXPECT_TRUE(events.take().empty());
}

TEST_F(WinSparkleTest, ALibraryThatIsNeverCheckedIsNeverStarted) {
    {
        std::unique_ptr<WinSparkle> library = WinSparkle::load();
        library->setAutomaticCheck(false);
    }
    // Neither init nor cleanup appears, although the object has been destroyed: a library that was
    // not started is not stopped either.
    EXPECT_STREQ(calls(), "set_automatic_check_for_updates 0\n");
}

TEST(WinSparkleLoad, AMissingOrBrokenLibraryGivesTheStatusWithTheReason) {
    test::TemporaryFolder temporary;
    const std::wstring notALibrary = temporary.path() + L"\\WinSparkle.dll";
    // Opened with no sharing, so the handle has to be closed before the load below, or Windows
    // would report a sharing violation in place of error 193.
    HANDLE file = CreateFileW(notALibrary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD wrote = 0;
    // The 16 bytes are the text without its terminating zero. It starts with the MZ signature of a
    // Windows program, but no valid image follows.
    WriteFile(file, "MZ not a library", 16, &wrote, nullptr);
    CloseHandle(file);

    struct Case {
        std::wstring library;
        const char* status;
    };
    const Case cases[] = {
        {temporary.path() + L"\\missing\\WinSparkle.dll",
         "Updates are not available on this computer (WinSparkle.dll is missing)."},
        {test::programFolder() + L"\\old\\WinSparkle.dll",
         "Updates are not available on this computer (WinSparkle.dll has no function "
         "win_sparkle_set_http_header)."},
        {notALibrary, "Updates are not available on this computer (WinSparkle.dll cannot be "
                      "loaded, Windows error 193)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::utf8(c.library));
        try {
            WinSparkle::load(c.library);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& failure) {
            // The exception carries only the reason; updatesUnavailable makes the full sentence
            // from it.
            EXPECT_EQ(updatesUnavailable(failure.what()), c.status);
        }
    }
}

} // namespace
} // namespace movani
