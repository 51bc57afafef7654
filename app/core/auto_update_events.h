// The auto-update plug-in's event names, on their own so that the Windows plug-in's parts built
// without Qt use the same words.
#pragma once

namespace movani::AutoUpdateEvents {
inline constexpr const char* error = "error";
inline constexpr const char* checking = "checking";
inline constexpr const char* updateAvailable = "updateAvailable";
inline constexpr const char* noUpdate = "noUpdate";
inline constexpr const char* updateDownloaded = "updateDownloaded";
inline constexpr const char* beforeQuit = "beforeQuit";
} // namespace movani::AutoUpdateEvents
