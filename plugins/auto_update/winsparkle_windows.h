// WinSparkle, the update library, loaded by name at run time: the calls the updater needs and
// its callbacks turned into the auto-update plug-in's events ({"event": …}, see
// core/auto_update_events.h). Without Qt, so it is tested under Wine against a stand-in library.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/json.h"

namespace movani {

// Receives each event. WinSparkle calls from threads of its own, so the receiver hands the event
// over to the thread it belongs to.
using UpdateEventSink = std::function<void(Json event)>;

class WinSparkle {
public:
    // Loads `library` (by default the copy beside the program) and looks up every function used.
    // Throws std::runtime_error naming what is missing, e.g. "WinSparkle.dll is missing".
    static std::unique_ptr<WinSparkle> load(const std::wstring& library = L"WinSparkle.dll");
    // Stops the library's threads and releases it; no event is passed on afterwards.
    ~WinSparkle();
    WinSparkle(const WinSparkle&) = delete;
    WinSparkle& operator=(const WinSparkle&) = delete;

    void setHttpHeader(const std::string& name, const std::string& value);
    void setAutomaticCheck(bool enabled);
    void setFeedUrl(const std::string& url);
    // Events go to `sink` from now on, until this object is destroyed. WinSparkle's callbacks are
    // process-wide: the last listener set wins.
    void listen(UpdateEventSink sink);
    // Starts the library on the first check, announces "checking" and asks for one check. Quiet
    // shows no window unless an update is found.
    void check(bool quiet);

    struct Functions;

private:
    WinSparkle(void* module, std::unique_ptr<Functions> functions);

    void* _module;
    std::unique_ptr<Functions> _functions;
    bool _started = false;
};

} // namespace movani
