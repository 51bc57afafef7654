// Between the update library's threads and the "nextEvent" callers on the UI thread: events
// posted from any thread are queued on the UI thread in the order posted, and each caller takes
// the next one, waiting while there is none.
#pragma once

#include <deque>
#include <memory>

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include "core/json.h"

namespace movani {

class UpdateEventQueue {
public:
    // Events are queued on the thread of `owner`; once `owner` or the queue is gone, events
    // posted are dropped.
    explicit UpdateEventQueue(QObject* owner) : _owner(owner) {}

    // From any thread.
    static void post(const std::shared_ptr<UpdateEventQueue>& queue, Json event) {
        std::weak_ptr<UpdateEventQueue> weak = queue;
        QMetaObject::invokeMethod(
            queue->_owner,
            [weak, event = std::move(event)]() mutable {
                if (auto queue = weak.lock()) queue->push(std::move(event));
            },
            Qt::QueuedConnection);
    }

    // On the owner's thread: the next event, now or once one is posted.
    QFuture<Json> next() {
        auto promise = std::make_shared<QPromise<Json>>();
        promise->start();
        if (!_queued.empty()) {
            promise->addResult(std::move(_queued.front()));
            _queued.pop_front();
            promise->finish();
        } else {
            _waiting.push_back(promise);
        }
        return promise->future();
    }

private:
    void push(Json event) {
        if (_waiting.empty()) {
            _queued.push_back(std::move(event));
            return;
        }
        std::shared_ptr<QPromise<Json>> next = _waiting.front();
        _waiting.pop_front();
        next->addResult(std::move(event));
        next->finish();
    }

    QPointer<QObject> _owner;
    std::deque<Json> _queued;
    std::deque<std::shared_ptr<QPromise<Json>>> _waiting;
};

} // namespace movani
