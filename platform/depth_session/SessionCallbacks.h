#pragma once

#include "platform/depth_session/DepthSession.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform::depth {

// Where a session's events go: the owner's callbacks and the executor they
// run on, set together. Posted calls run through the executor (at once
// without one) and never once the session has closed this, even when the
// executor runs them later.
class SessionCallbacks {
public:
    ~SessionCallbacks() { close(); }

    void set(DepthSessionCallbacks callbacks, Executor executor);
    DepthSessionCallbacks get() const;

    void post(std::function<void()> call) const;
    // The failure callback with `message`, when there is one.
    void postFailure(const std::string& message) const;
    // From now on no posted call runs.
    void close() { *alive_ = false; }

private:
    mutable std::mutex mutex_;
    DepthSessionCallbacks callbacks_;
    Executor executor_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

} // namespace platform::depth
