// Reactive state holders: one value each, read once, watched, or watched through a selection that
// notifies only when the selected part changes. Subscriptions die with their context object.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

namespace movani {

class AppServices;

class HolderSignal : public QObject {
    Q_OBJECT
signals:
    void changed();
};

template <typename T> class Holder {
public:
    explicit Holder(T initial) : _value(std::move(initial)) {}
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    const T& read() const { return _value; }

    // Publishes a new whole value; every watcher is told.
    void set(T value) {
        _value = std::move(value);
        emit _signal.changed();
    }

    // Runs `onChange` with each new value until `context` is destroyed.
    QMetaObject::Connection watch(QObject* context, std::function<void(const T&)> onChange) {
        return QObject::connect(&_signal, &HolderSignal::changed, context,
                                [this, onChange = std::move(onChange)] { onChange(_value); });
    }

    // Runs `onChange` only when projection(value) differs (by ==) from what it was last time.
    template <typename Projection, typename OnChange>
    QMetaObject::Connection select(QObject* context, Projection projection, OnChange onChange) {
        using Selected = std::decay_t<decltype(projection(std::declval<const T&>()))>;
        auto last = std::make_shared<Selected>(projection(_value));
        return QObject::connect(
            &_signal, &HolderSignal::changed, context,
            [this, last, projection = std::move(projection), onChange = std::move(onChange)] {
                Selected now = projection(_value);
                if (now == *last) return;
                *last = now;
                onChange(*last);
            });
    }

private:
    T _value;
    HolderSignal _signal;
};

// The three states of a holder whose value is computed asynchronously.
template <typename T> struct AsyncValue {
    enum class State { loading, value, error };
    State state = State::loading;
    std::optional<T> value;
    std::string error;

    static AsyncValue loading() { return {}; }
    static AsyncValue of(T v) { return {State::value, std::move(v), {}}; }
    static AsyncValue failed(std::string message) {
        return {State::error, std::nullopt, std::move(message)};
    }
    bool operator==(const AsyncValue&) const = default;
};

class HolderRegistry;

// Declares a holder: how to make it on first use. Its address is its identity.
template <typename T> struct HolderKey {
    std::function<std::unique_ptr<T>(HolderRegistry&)> create;
};

class HolderRegistry {
public:
    // The services holder is fixed to this instance before anything reads the registry.
    explicit HolderRegistry(AppServices& services) : _services(&services) {}
    ~HolderRegistry() { dispose(); }
    HolderRegistry(const HolderRegistry&) = delete;
    HolderRegistry& operator=(const HolderRegistry&) = delete;

    AppServices& services() const { return *_services; }

    // The holder's object, made on first use and kept until the registry is disposed.
    template <typename T> T& use(const HolderKey<T>& key) {
        auto it = _made.find(&key);
        if (it != _made.end()) return *static_cast<T*>(it->second.get());
        std::unique_ptr<T> made = key.create(*this);
        T* raw = made.get();
        _made.emplace(&key, Owned(made.release(), [](void* p) { delete static_cast<T*>(p); }));
        _order.push_back(&key);
        return *raw;
    }

    template <typename T> bool has(const HolderKey<T>& key) const { return _made.contains(&key); }

    // Clean-up that runs when the registry is disposed, newest first.
    void onDispose(std::function<void()> cleanup) { _cleanups.push_back(std::move(cleanup)); }

    // Runs the clean-ups, then destroys the holders, newest first.
    void dispose();

private:
    using Owned = std::unique_ptr<void, void (*)(void*)>;
    AppServices* _services;
    std::map<const void*, Owned> _made;
    std::vector<const void*> _order;
    std::vector<std::function<void()>> _cleanups;
};

} // namespace movani
