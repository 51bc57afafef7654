// The updater over its plug-in channel: the Linux plug-in leaves it inert with the reason shown;
// a scripted plug-in shows configuration, checks and every event's status.
#include <deque>

#include <gtest/gtest.h>

#include <QCoroTimer>

#include "auto_update_plugin.h"
#include "support/run_task.h"
#include "update/windows_updater.h"

namespace movani {
namespace {

using test::runTask;

// Answers every call, remembering it; "nextEvent" gives the queued events one per call and waits
// while there are none.
struct ScriptedPlugin {
    std::vector<ChannelCall> calls;
    std::deque<Json> events;
    std::optional<std::string> refuse; // a method to refuse
    bool closed = false;
    // Ends a waiting "nextEvent" as a plug-in going away would, so no wait outlives the test.
    void close() {
        closed = true;
        test::processEventsFor(std::chrono::milliseconds(20));
    }
};

QCoro::Task<ChannelReply> answer(std::shared_ptr<ScriptedPlugin> plugin, ChannelCall call) {
    if (call.method == AutoUpdateMethods::nextEvent) {
        while (plugin->events.empty()) {
            if (plugin->closed) throw ChannelError("closed", "the plug-in has gone");
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        }
        Json event = plugin->events.front();
        plugin->events.pop_front();
        co_return ChannelReply{std::move(event), {}};
    }
    plugin->calls.push_back(call);
    if (plugin->refuse == call.method) throw ChannelError("refused", "the feed cannot be set");
    co_return ChannelReply{Json::object(), {}};
}

std::shared_ptr<ScriptedPlugin> registerScripted(PluginRegistrar& plugins) {
    auto plugin = std::make_shared<ScriptedPlugin>();
    plugins.registerChannel(Channels::autoUpdate,
                            [plugin](ChannelCall call) { return answer(plugin, std::move(call)); });
    return plugin;
}

TEST(WindowsUpdaterTest, OnLinuxTheUpdaterStaysInertAndSaysWhy) {
    PluginRegistrar plugins;
    registerAutoUpdatePlugin(plugins);
    WindowsUpdater updater(plugins);
    EXPECT_EQ(updater.status(), "Not checked yet.");
    runTask(updater.checkNow(false));
    EXPECT_EQ(updater.status(), "Not checked yet.") << "no effect before configuration";
    runTask(updater.configure("http://127.0.0.1:8000/feed.xml", "tok"));
    EXPECT_FALSE(updater.configured());
    EXPECT_EQ(updater.status(),
              "Updates are not available on this computer (the update library WinSparkle.dll "
              "cannot be loaded on Linux).");
    runTask(updater.checkNow(false));
    EXPECT_FALSE(updater.configured());
}

TEST(WindowsUpdaterTest, ConfiguresOnceThenChecksAndShowsEachEvent) {
    PluginRegistrar plugins;
    auto plugin = registerScripted(plugins);
    WindowsUpdater updater(plugins);
    std::vector<std::string> seen;
    QObject context;
    updater.watchStatus(&context, [&](const std::string& status) { seen.push_back(status); });

    runTask(updater.checkNow(true));
    EXPECT_TRUE(plugin->calls.empty());
    runTask(updater.configure("http://127.0.0.1:8000/feed.xml", "tok-1"));
    runTask(updater.configure("http://127.0.0.1:8000/feed.xml", "tok-1"));
    EXPECT_TRUE(updater.configured());
    EXPECT_EQ(updater.status(), "Updates are checked hourly while no shift is open.");
    ASSERT_EQ(plugin->calls.size(), 3u) << "the same configuration again does nothing";
    EXPECT_EQ(plugin->calls[0].method, "setHttpHeader");
    EXPECT_EQ(plugin->calls[0].arguments,
              Json::parse(R"({"name": "Authorization", "value": "Bearer tok-1"})"));
    EXPECT_EQ(plugin->calls[1].arguments, Json::parse(R"({"enabled": false})"));
    EXPECT_EQ(plugin->calls[2].arguments,
              Json::parse(R"({"url": "http://127.0.0.1:8000/feed.xml"})"));

    // A renewed token, then a new enrolment's server: the header and the feed follow.
    runTask(updater.configure("http://127.0.0.1:8000/feed.xml", "tok-2"));
    runTask(updater.configure("http://127.0.0.1:9000/feed.xml", "tok-2"));
    ASSERT_EQ(plugin->calls.size(), 5u);
    EXPECT_EQ(plugin->calls[3].arguments,
              Json::parse(R"({"name": "Authorization", "value": "Bearer tok-2"})"));
    EXPECT_EQ(plugin->calls[4].arguments,
              Json::parse(R"({"url": "http://127.0.0.1:9000/feed.xml"})"));

    runTask(updater.checkNow());
    runTask(updater.checkNow(false));
    ASSERT_EQ(plugin->calls.size(), 7u);
    EXPECT_EQ(plugin->calls[5].arguments, Json::parse(R"({"inBackground": true})"));
    EXPECT_EQ(plugin->calls[6].arguments, Json::parse(R"({"inBackground": false})"));

    for (const char* event :
         {R"({"event": "checking"})", R"({"event": "updateAvailable", "version": "1.4.2"})",
          R"({"event": "updateAvailable"})", R"({"event": "noUpdate"})",
          R"({"event": "updateDownloaded"})", R"({"event": "beforeQuit"})",
          R"({"event": "error", "message": "The feed was not found."})", R"({"event": "error"})",
          R"({"event": 7})", R"([])"}) {
        plugin->events.push_back(Json::parse(event));
    }
    for (int turn = 0; turn < 2000 && seen.size() < 8; ++turn) {
        test::processEventsFor(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Updates are checked hourly while no shift is open.",
                                        "Checking for updates...", "Version 1.4.2 is available.",
                                        "Version  is available.", "This is the latest version.",
                                        "Update downloaded; it installs when the app restarts.",
                                        "Update check failed: The feed was not found.",
                                        "Update check failed: unknown"}));
    plugin->close();
}

TEST(WindowsUpdaterTest, AFailedConfigurationIsTriedAgainLater) {
    PluginRegistrar plugins;
    auto plugin = registerScripted(plugins);
    plugin->refuse = "setFeedUrl";
    WindowsUpdater updater(plugins);
    runTask(updater.configure("http://127.0.0.1:8000/feed.xml", "tok-1"));
    EXPECT_FALSE(updater.configured());
    EXPECT_EQ(updater.status(),
              "Updates are not available on this computer (the feed cannot be set).");
    runTask(updater.checkNow(false));
    EXPECT_EQ(plugin->calls.back().method, "setFeedUrl") << "no check while inert";
    plugin->refuse.reset();
    runTask(updater.configure("http://127.0.0.1:8000/feed.xml", "tok-1"));
    EXPECT_TRUE(updater.configured());
    plugin->close();
}

} // namespace
} // namespace movani
