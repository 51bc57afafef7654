/*
 * Turns one auto-update event, a JSON object whose event text names its kind, into the status line
 * to show, or into nothing when the current line should stay.
 */
#include "update/update_status.h"

#include "core/auto_update_events.h"

namespace movani {

std::optional<std::string> updateStatusFor(const Json& event) {
    // Input that is not an object, or has no event text, counts as no news.
    if (!event.is_object()) return std::nullopt;
    const std::string* kind = textIf(event, "event");
    if (kind == nullptr) return std::nullopt;
    if (*kind == AutoUpdateEvents::error) {
        // When the message is null or empty, the line ends in the word unknown.
        const std::string* message = textIf(event, "message");
        return "Update check failed: " +
               (message != nullptr && !message->empty() ? *message : std::string("unknown"));
    }
    if (*kind == AutoUpdateEvents::checking) return "Checking for updates...";
    if (*kind == AutoUpdateEvents::updateAvailable) {
        return "Version " + lenientString(event, "version") + " is available.";
    }
    if (*kind == AutoUpdateEvents::noUpdate) return "This is the latest version.";
    if (*kind == AutoUpdateEvents::updateDownloaded) {
        return "Update downloaded; it installs when the app restarts.";
    }
    // beforeQuit and anything unknown leave the status as it is.
    return std::nullopt;
}

// The reason goes in unchanged, so "no network" ends the line with "(no network).".
std::string updatesUnavailable(const std::string& reason) {
    return "Updates are not available on this computer (" + reason + ").";
}

} // namespace movani
