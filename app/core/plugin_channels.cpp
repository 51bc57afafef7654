/*
 * A call goes from a MessageChannel, which holds a name and a pointer to the registrar, to the
 * handler filed under that name. The lookup happens at each call, so a channel object may be made
 * before its handler is registered, but the registrar must outlive it.
 */
#include "core/plugin_channels.h"

#include <algorithm>

namespace movani {

void PluginRegistrar::registerChannel(const std::string& name, ChannelHandler handler) {
    if (std::find(_order.begin(), _order.end(), name) == _order.end()) _order.push_back(name);
    _handlers[name] = std::move(handler);
}

bool PluginRegistrar::has(const std::string& name) const {
    return _handlers.contains(name);
}

QCoro::Task<ChannelReply> PluginRegistrar::invoke(std::string channel, ChannelCall call) const {
    auto it = _handlers.find(channel);
    if (it == _handlers.end()) {
        // Thrown inside a coroutine, so the caller meets it when it awaits the task.
        throw ChannelError("missing_plugin",
                           "No plug-in answers on the channel \"" + channel + "\".");
    }
    // A copy: the handler stays alive even if the channel is registered again while we wait.
    ChannelHandler handler = it->second;
    QCoro::Task<ChannelReply> reply = handler(std::move(call));
    co_return co_await std::move(reply);
}

QCoro::Task<ChannelReply> MessageChannel::invoke(ChannelCall call) const {
    QCoro::Task<ChannelReply> reply = _registrar->invoke(_name, std::move(call));
    co_return co_await std::move(reply);
}

QCoro::Task<Json> MessageChannel::invokeMethod(std::string method, Json arguments) const {
    ChannelCall call{std::move(method), std::move(arguments), {}};
    QCoro::Task<ChannelReply> pending = invoke(std::move(call));
    ChannelReply reply = co_await std::move(pending);
    // Bytes in the reply are dropped here; a caller that needs them uses invoke.
    co_return std::move(reply.value);
}

} // namespace movani
