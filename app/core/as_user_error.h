// Translating a technical failure at a layer's edge: a task that fails with anything but a
// UserError fails instead with a sentence for staff, the technical text kept as its detail.
#pragma once

#include <exception>

#include <QCoroTask>

#include "core/errors.h"

namespace movani {

// `sentence` must outlive the task (a string literal or named constant).
template <class T> QCoro::Task<T> asUserError(QCoro::Task<T> task, const char* sentence) {
    try {
        co_return co_await std::move(task);
    } catch (const UserError&) {
        throw; // already a sentence from the layer below
    } catch (const std::exception& error) {
        throw UserError(sentence, error.what());
    }
}

inline QCoro::Task<> asUserError(QCoro::Task<> task, const char* sentence) {
    try {
        co_await std::move(task);
    } catch (const UserError&) {
        throw;
    } catch (const std::exception& error) {
        throw UserError(sentence, error.what());
    }
}

} // namespace movani
