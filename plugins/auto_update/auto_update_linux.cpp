// The update library exists for Windows only: every call is refused, so the app's updater stays
// inert and says why.
#include "auto_update_plugin.h"

namespace movani {

void registerAutoUpdatePlugin(PluginRegistrar& registrar) {
    registrar.registerChannel(Channels::autoUpdate, [](ChannelCall) -> QCoro::Task<ChannelReply> {
        throw ChannelError("library_missing", kUpdateLibraryMissing);
        co_return ChannelReply{};
    });
}

} // namespace movani
