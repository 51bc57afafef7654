// Self-update as the rest of the program sees it: configure once with the feed and the device
// token, ask for checks, show one status line. Tests put a recording one in its place.
#pragma once

#include <functional>
#include <string>

#include <QCoroTask>
#include <QObject>

namespace movani {

class Updater {
public:
    virtual ~Updater() = default;

    // Prepares the updater once per program run; a failure leaves it inert with the reason in the
    // status, and a later call tries again. Once configured, a call with another token or feed
    // gives the new one to every later request. Never raises.
    virtual QCoro::Task<> configure(std::string feed, std::string token) = 0;
    // Starts a check when configured (quiet: no windows unless an update is found); does nothing
    // otherwise. Never raises: trouble shows in the status.
    virtual QCoro::Task<> checkNow(bool quiet = true) = 0;
    virtual bool configured() const = 0;
    virtual const std::string& status() const = 0;
    // Runs `onStatus` with each new status until `context` is destroyed.
    virtual void watchStatus(QObject* context,
                             std::function<void(const std::string&)> onStatus) = 0;
};

} // namespace movani
