/*
 * Answers the secure-storage channel from a map in memory. The registered handler and the returned
 * pointer share one state, so a test can seed values, set a failure or read the call count between
 * calls.
 */
#include "support/memory_secrets.h"

#include <chrono>

#include <QCoroTimer>

namespace movani::test {
namespace {

QCoro::Task<ChannelReply> answer(std::shared_ptr<MemorySecrets> state, ChannelCall call) {
    ++state->calls;
    if (state->deferred) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Comes after the count and before the map is touched: a failed write is counted but leaves
    // the old value.
    if (state->failure) throw ChannelError("failed", *state->failure);
    Json reply = Json::object();
    if (call.method == SecureStorageMethods::read) {
        // A key that was not stored answers null, which keeps it apart from a stored empty text.
        auto it = state->values.find(requireString(call.arguments, "key"));
        reply["value"] = it == state->values.end() ? Json(nullptr) : Json(it->second);
    } else if (call.method == SecureStorageMethods::write) {
        state->values[requireString(call.arguments, "key")] =
            requireString(call.arguments, "value");
    } else if (call.method == SecureStorageMethods::deleteAll) {
        state->values.clear();
    } else {
        throw ChannelError("unknown_method", "unknown method");
    }
    co_return ChannelReply{std::move(reply), {}};
}

} // namespace

std::shared_ptr<MemorySecrets> registerMemorySecrets(PluginRegistrar& registrar) {
    auto state = std::make_shared<MemorySecrets>();
    registrar.registerChannel(Channels::secureStorage,
                              [state](ChannelCall call) { return answer(state, std::move(call)); });
    return state;
}

} // namespace movani::test
