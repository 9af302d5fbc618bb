#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace platform {

// Hands `task` to `executor` once at start and then every `period`, measured
// from the start (a late firing does not shift the ones after it; firings
// missed while the thread was held up are skipped, not bunched). Used with a
// SerialQueue's executor to sample at a fixed rate on that queue.
// Destruction or cancel() stops the firings; a task already handed over
// still runs on its executor.
class RepeatingTimer {
public:
    using Executor = std::function<void(std::function<void()>)>;

    RepeatingTimer(std::chrono::nanoseconds period, Executor executor, std::function<void()> task);
    ~RepeatingTimer() = default; // the jthread stops and joins
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    // Stops further firings; safe to call from within a firing's task.
    void cancel();

private:
    std::jthread thread_;
};

} // namespace platform
