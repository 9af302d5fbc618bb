#include "platform/dispatch/RepeatingTimer.h"
#include "platform/dispatch/SerialQueue.h"

#include <atomic>
#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Fires at once and then keeps firing on the queue until cancelled; after
// cancel() returns nothing more is handed over.
TEST(RepeatingTimer, FiresOnTheQueueUntilCancelled) {
    SerialQueue queue("test.timer");
    std::atomic<int> firings = 0;
    std::atomic<bool> onQueue = true;
    RepeatingTimer timer(2ms, queue.executor(), [&] {
        onQueue = onQueue && queue.isCurrent();
        ++firings;
    });
    while (firings.load() < 5)
        std::this_thread::sleep_for(1ms);
    timer.cancel();
    queue.drain();
    const int after = firings.load();
    std::this_thread::sleep_for(20ms);
    queue.drain();
    EXPECT_EQ(firings.load(), after);
    EXPECT_TRUE(onQueue.load());
}

// A task may cancel its own timer (the recorder stops sampling on a failure
// from inside a firing), also when the executor runs it inline.
TEST(RepeatingTimer, ATaskCanCancelItsOwnTimer) {
    std::atomic<int> firings = 0;
    RepeatingTimer* self = nullptr;
    std::atomic<bool> ready = false;
    RepeatingTimer timer(
        1ms, [](std::function<void()> task) { task(); },
        [&] {
            while (!ready.load())
                std::this_thread::yield();
            ++firings;
            self->cancel();
        });
    self = &timer;
    ready = true;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(firings.load(), 1);
}

} // namespace
} // namespace platform
