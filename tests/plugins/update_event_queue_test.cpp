// The update library's events on their way to "nextEvent" callers: posted from another thread,
// taken on the UI thread in order, none lost whether the caller waits first or the event comes
// first; nothing arrives once the queue is gone.
#include <thread>

#include <QCoroFuture>
#include <gtest/gtest.h>

#include "support/run_task.h"
#include "update_event_queue.h"

namespace movani {
namespace {

using test::runTask;

Json event(int n) {
    Json e = Json::object();
    e["event"] = "checking";
    e["n"] = n;
    return e;
}

QCoro::Task<std::vector<int>> take(std::vector<QFuture<Json>> futures) {
    std::vector<int> seen;
    for (QFuture<Json>& future : futures) {
        Json e = co_await std::move(future);
        seen.push_back(e["n"].get<int>());
    }
    co_return seen;
}

TEST(UpdateEventQueue, EventsFromAnotherThreadArriveInOrderForWaitingAndLaterCallers) {
    QObject owner;
    auto queue = std::make_shared<UpdateEventQueue>(&owner);
    std::vector<QFuture<Json>> futures;
    // Three callers wait before anything happened; the rest ask after the events came.
    for (int i = 0; i < 3; ++i)
        futures.push_back(queue->next());
    std::thread library([queue] {
        for (int n = 0; n < 200; ++n)
            UpdateEventQueue::post(queue, event(n));
    });
    library.join();
    test::processEventsFor(std::chrono::milliseconds(50));
    for (int i = 3; i < 200; ++i)
        futures.push_back(queue->next());
    std::vector<int> expected(200);
    for (int n = 0; n < 200; ++n)
        expected[static_cast<std::size_t>(n)] = n;
    EXPECT_EQ(runTask(take(std::move(futures))), expected);
}

TEST(UpdateEventQueue, EventsPostedAfterTheQueueOrItsOwnerIsGoneAreDropped) {
    auto owner = std::make_unique<QObject>();
    auto queue = std::make_shared<UpdateEventQueue>(owner.get());
    QFuture<Json> waiting = queue->next();
    UpdateEventQueue::post(queue, event(1));
    queue.reset();
    test::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(waiting.isResultReadyAt(0)) << "the queue was gone before the event reached it";

    auto second = std::make_shared<UpdateEventQueue>(owner.get());
    owner.reset();
    UpdateEventQueue::post(second, event(2));
    test::processEventsFor(std::chrono::milliseconds(20));
    QFuture<Json> next = second->next();
    EXPECT_FALSE(next.isFinished());
}

} // namespace
} // namespace movani
