/*
 * Both tests use a real queue thread and need no sleeps: drain(), sync() or the queue's destructor
 * provides the waiting. The plain, non-atomic variables are written on the queue thread and read
 * by the test only after such a wait.
 */
#include "platform/dispatch/SerialQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

TEST(SerialQueue, RunsTasksOneAtATimeInOrderOnItsOwnThread) {
    SerialQueue queue("test.queue");
    std::vector<int> order;
    std::atomic<int> running = 0;
    bool overlapped = false;
    bool onQueue = true;
    for (int i = 0; i < 200; ++i)
        queue.async([&, i] {
            // The counter is 0 whenever no task is running, so a nonzero previous value means two
            // tasks overlapped.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            onQueue = onQueue && queue.isCurrent();
            order.push_back(i);
            running.fetch_sub(1);
        });
    queue.drain();
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(SerialQueue, SyncPassesExceptionsAndExecutorsOutliveTheQueue) {
    std::function<void(std::function<void()>)> executor;
    int ran = 0;
    {
        SerialQueue queue("test.queue");
        EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
        // Getting this far also shows that the thread survived the exception.
        executor = queue.executor();
        executor([&] { ++ran; });
        // Destruction runs what was queued.
    }
    // Needs no drain(), because the destructor joined the thread after the task ran.
    EXPECT_EQ(ran, 1);
    executor([&] { ++ran; }); // dropped, no crash
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace platform
