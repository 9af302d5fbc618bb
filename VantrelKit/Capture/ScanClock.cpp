// The scan's clocks: real time for the program, stepped time for the
// command line and the tests.

#include "platform/dispatch/RepeatingTimer.h"
#include "VantrelKit/Capture/ScanModel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

// The tick callback holds its own reference to `live`, so a queued tick can still read the flag
// after this object is gone. The destructor clears it before ending the timer.
struct RealTimeTimer final : ScanTimer {
    std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<platform::RepeatingTimer> timer;
    ~RealTimeTimer() override {
        live->store(false);
        timer.reset();
    }
};

} // namespace

ScanClock ScanClock::realTime(platform::depth::Executor interfaceThread) {
    ScanClock clock;
    clock.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    clock.repeat = [interfaceThread](double interval, std::function<void()> tick) {
        auto timer = std::make_unique<RealTimeTimer>();
        // RepeatingTimer fires once at start; a scan timer's first tick
        // comes one interval later. Both flags are read on the interface
        // thread, where the timer is destroyed: a tick already queued must
        // not outlive it.
        timer->timer = std::make_unique<platform::RepeatingTimer>(
            std::chrono::nanoseconds(static_cast<std::int64_t>(interval * 1e9)), interfaceThread,
            [live = timer->live, first = std::make_shared<bool>(true), tick = std::move(tick)] {
                if (std::exchange(*first, false) || !live->load())
                    return;
                tick();
            });
        return std::unique_ptr<ScanTimer>(std::move(timer));
    };
    return clock;
}

// Shared by the stepped clock, the ScanClock values it hands out and their timers, so each can
// outlive the others. The mutex guards the time and the list of entries.
struct SteppedScanClock::Timers {
    struct Entry {
        double interval = 0;
        double next = 0;
        std::function<void()> tick;
        bool cancelled = false;
    };
    std::mutex mutex;
    double now = 0;
    std::vector<std::shared_ptr<Entry>> entries;
};

namespace {
struct SteppedTimer final : ScanTimer {
    std::shared_ptr<SteppedScanClock::Timers> timers;
    std::shared_ptr<SteppedScanClock::Timers::Entry> entry;
    ~SteppedTimer() override;
};
} // namespace

// Taking the entry off the list is what stops the ticks: advance() searches the list again before
// each one, so a timer may be destroyed from its own tick.
SteppedTimer::~SteppedTimer() {
    std::lock_guard lock(timers->mutex);
    entry->cancelled = true;
    std::erase(timers->entries, entry);
}

SteppedScanClock::SteppedScanClock(double start) : timers_(std::make_shared<Timers>()) {
    timers_->now = start;
}

ScanClock SteppedScanClock::clock() const {
    ScanClock clock;
    clock.now = [timers = timers_] {
        std::lock_guard lock(timers->mutex);
        return timers->now;
    };
    clock.repeat = [timers = timers_](double interval, std::function<void()> tick) {
        auto entry = std::make_shared<Timers::Entry>();
        entry->interval = interval;
        entry->tick = std::move(tick);
        auto timer = std::make_unique<SteppedTimer>();
        timer->timers = timers;
        timer->entry = entry;
        // Declared after `timer`, so it is released first if adding the entry throws; the timer's
        // destructor takes the same mutex.
        std::lock_guard lock(timers->mutex);
        entry->next = timers->now + interval;
        timers->entries.push_back(entry);
        return std::unique_ptr<ScanTimer>(std::move(timer));
    };
    return clock;
}

double SteppedScanClock::now() const {
    std::lock_guard lock(timers_->mutex);
    return timers_->now;
}

// Runs the ticks due on the way to the target one by one, earliest first, with the clock set to
// each due time. From 0 with an interval of 0.2, advance(0.5) ticks at 0.2 and 0.4 and ends at
// 0.5. Intervals must be above zero, or the loop would not end.
void SteppedScanClock::advance(double seconds) {
    double target = 0;
    {
        std::lock_guard lock(timers_->mutex);
        target = timers_->now + seconds;
    }
    for (;;) {
        std::shared_ptr<Timers::Entry> due;
        {
            std::lock_guard lock(timers_->mutex);
            // The small tolerance admits a due time that repeated addition has pushed just past
            // the target. When two entries are due together, the strict comparison picks the one
            // started first.
            for (const auto& entry : timers_->entries)
                if (entry->next <= target + 1e-9 && (!due || entry->next < due->next))
                    due = entry;
            if (!due) {
                timers_->now = target;
                return;
            }
            timers_->now = std::max(timers_->now, due->next);
            due->next += due->interval;
        }
        // A tick may stop its own timer or start others.
        const std::function<void()> tick = due->tick;
        // Called without the lock, because a tick that reads the time or starts or ends a timer
        // takes the same mutex.
        tick();
    }
}

} // namespace vantrel
