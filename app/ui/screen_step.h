// The one shape of a screen's slot that waits: a busy flag set for the wait and undone however it
// ends, and the work's failure turned into the sentence staff see. After any wait the screen may
// be gone (its window closed, the lock came): `gone()` says so, and nothing of it may be touched.
#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include "ui/staff_sentence.h"

namespace movani {

class BusyStep {
public:
    // Sets `flag` and calls `show` (to draw the busy state); none when `flag` is set already, a
    // step running.
    [[nodiscard]] static std::optional<BusyStep> start(QObject* owner, bool& flag,
                                                       std::function<void()> show = {});
    // Undoes the flag and shows again, if not done already and the owner lives.
    ~BusyStep() { end(); }
    BusyStep(BusyStep&& other) noexcept;
    BusyStep(const BusyStep&) = delete;
    BusyStep& operator=(const BusyStep&) = delete;
    BusyStep& operator=(BusyStep&&) = delete;

    bool gone() const { return _owner.isNull(); }
    // Ends the step early: before a message or a dialog that should find the screen free.
    void end();

private:
    BusyStep(QObject* owner, bool& flag, std::function<void()> show);

    QPointer<QObject> _owner;
    bool* _flag;
    std::function<void()> _show;
};

template <typename T> struct Attempt {
    std::optional<T> value;
    std::optional<QString> failure;
};
template <> struct Attempt<void> { std::optional<QString> failure; };

// Awaits what `work()` starts, catching any failure as its staff sentence (its detail is logged).
// `work` is called inside, so a failure while starting is caught too; write the call as one
// `co_await attempt([&] { ... })` expression, which keeps what the lambda refers to alive.
template <typename Work>
requires std::invocable<Work&>
auto attempt(Work&& work)
    -> QCoro::Task<Attempt<typename std::invoke_result_t<Work&>::value_type>> {
    using T = typename std::invoke_result_t<Work&>::value_type;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await work();
            co_return Attempt<void>{};
        } else {
            // Awaited apart from the braces: GCC 12 mishandles a co_await inside an initializer list.
            T value = co_await work();
            co_return Attempt<T>{std::move(value), std::nullopt};
        }
    } catch (const std::exception& error) {
        QString sentence = QString::fromStdString(staffSentence(error));
        if constexpr (std::is_void_v<T>)
            co_return Attempt<void>{std::move(sentence)};
        else
            co_return Attempt<T>{std::nullopt, std::move(sentence)};
    }
}

} // namespace movani
