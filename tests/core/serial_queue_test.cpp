#include "core/serial_queue.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoroTimer>
#include <gtest/gtest.h>

#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;

// Holds a turn across an await, noting when it starts and ends; fails after its note when asked.
QCoro::Task<> step(SerialQueue& queue, std::vector<std::string>& notes, std::string name,
                   int pauseMs, bool fail = false) {
    const auto turn = co_await queue.turn();
    notes.push_back(name + "+");
    co_await QCoro::sleepFor(std::chrono::milliseconds(pauseMs));
    notes.push_back(name + "-");
    if (fail) throw std::runtime_error("failed");
}

TEST(SerialQueueTest, TurnsDoNotOverlapAndComeInOrderOfArrival) {
    SerialQueue queue;
    std::vector<std::string> notes;
    // The first pauses longest: without turns the others would finish inside it.
    QCoro::Task<> a = step(queue, notes, "a", 20);
    QCoro::Task<> b = step(queue, notes, "b", 0, true);
    QCoro::Task<> c = step(queue, notes, "c", 5);
    runTask(std::move(a));
    EXPECT_THROW(runTask(std::move(b)), std::runtime_error);
    runTask(std::move(c)); // a failing holder still passes its turn on
    EXPECT_EQ(notes, (std::vector<std::string>{"a+", "a-", "b+", "b-", "c+", "c-"}));

    // Free again: the next turn is taken at once.
    runTask(step(queue, notes, "d", 0));
    EXPECT_EQ(notes.back(), "d-");
}

} // namespace
} // namespace movani
