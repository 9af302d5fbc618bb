#include "platform/dispatch/RepeatingTimer.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace platform {

RepeatingTimer::RepeatingTimer(std::chrono::nanoseconds period, Executor executor,
                               std::function<void()> task)
    : thread_(
          [period, executor = std::move(executor), task = std::move(task)](std::stop_token stop) {
              using Clock = std::chrono::steady_clock;
              std::mutex mutex;
              std::condition_variable_any wake;
              const Clock::time_point start = Clock::now();
              for (long long n = 0; !stop.stop_requested();) {
                  executor(task);
                  // The next firing on the grid that is still ahead.
                  const auto elapsed = Clock::now() - start;
                  n = std::max(n + 1, static_cast<long long>(elapsed / period) + 1);
                  std::unique_lock lock(mutex);
                  wake.wait_until(lock, stop, start + n * period, [] { return false; });
              }
          }) {}

void RepeatingTimer::cancel() {
    thread_.request_stop();
    // Called from the timer's own thread (through an inline executor), the
    // thread ends by itself; joining it there would deadlock.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

} // namespace platform
