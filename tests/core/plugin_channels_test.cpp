/*
 * Checks how a call travels from a MessageChannel through the PluginRegistrar to the handler
 * registered under the channel's name, and how its reply or error comes back. Handlers are
 * coroutines, so runTask drives each call to its end and hands over the result or the exception. A
 * handler must be registered before the call, or the call ends in a ChannelError.
 */
#include "core/plugin_channels.h"

#include <gtest/gtest.h>

#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;

// A fake plug-in: echoes its arguments, returns bytes for "pdf", refuses "fail".
QCoro::Task<ChannelReply> fakeStorage(ChannelCall call) {
    // Thrown inside a coroutine, the error is kept in the task and rises again where the task is
    // awaited, not at the call itself.
    if (call.method == "fail") throw ChannelError("denied", "The store refused the call.");
    if (call.method == "pdf") co_return ChannelReply{Json::object(), call.bytes + "!"};
    co_return ChannelReply{Json{{"method", call.method}, {"args", call.arguments}}, {}};
}

TEST(PluginChannels, CallsReachTheRegisteredPlugin) {
    PluginRegistrar registrar;
    registrar.registerChannel(Channels::secureStorage, fakeStorage);
    MessageChannel channel(registrar, Channels::secureStorage);

    Json answer = runTask(channel.invokeMethod("read", Json{{"key", "device_token"}}));
    // The text comparison also pins the order of members: "method" stays before "args" as
    // inserted, not sorted by name.
    EXPECT_EQ(answer.dump(), R"({"method":"read","args":{"key":"device_token"}})");

    ChannelReply pdf = runTask(channel.invoke(ChannelCall{"pdf", Json::object(), "%PDF"}));
    EXPECT_EQ(pdf.bytes, QByteArray("%PDF!"));
}

TEST(PluginChannels, ErrorsArriveAsChannelErrors) {
    PluginRegistrar registrar;
    registrar.registerChannel(Channels::secureStorage, fakeStorage);
    try {
        runTask(MessageChannel(registrar, Channels::secureStorage).invokeMethod("fail"));
        FAIL() << "no error";
    } catch (const ChannelError& e) {
        EXPECT_EQ(e.code(), "denied");
        EXPECT_STREQ(e.what(), "The store refused the call.");
    }
    try {
        // Nothing is registered for printing here, so the error comes from the channel layer and
        // has its own code, unlike "denied", which passes through from the handler unchanged.
        runTask(MessageChannel(registrar, Channels::printing).invokeMethod("print"));
        FAIL() << "no error";
    } catch (const ChannelError& e) {
        EXPECT_EQ(e.code(), "missing_plugin");
        EXPECT_STREQ(e.what(), "No plug-in answers on the channel \"movani/printing\".");
    }
}

TEST(PluginChannels, RegistrationKeepsFirstOrderAndLastHandler) {
    PluginRegistrar registrar;
    auto answer = [](std::string text) {
        // The captured text lives in the lambda object, not in the coroutine's frame, so the
        // handler has to outlive the task it returns.
        return [text](ChannelCall) -> QCoro::Task<ChannelReply> {
            co_return ChannelReply{Json(text), {}};
        };
    };
    registrar.registerChannel("update", answer("old"));
    registrar.registerChannel("storage", answer("storage"));
    // Registering "update" again replaces its handler but keeps its place ahead of "storage".
    registrar.registerChannel("update", answer("new"));
    EXPECT_EQ(registrar.channels(), (std::vector<std::string>{"update", "storage"}));
    EXPECT_EQ(runTask(MessageChannel(registrar, "update").invokeMethod("check")), Json("new"));
}

} // namespace
} // namespace movani
