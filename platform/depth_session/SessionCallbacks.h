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
    // The frame callback with `frame`. With `mayDrop` a camera does not wait
    // for a slow reader: while `framesInFlightLimit` earlier frames are still
    // queued, the frame is not handed on (it is only the current frame).
    void postFrame(const FramePointer& frame, bool mayDrop) const;

    static constexpr int framesInFlightLimit = 2;
    // From now on no posted call runs.
    void close() { *alive_ = false; }

private:
    mutable std::mutex mutex_;
    DepthSessionCallbacks callbacks_;
    Executor executor_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> framesInFlight_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace platform::depth
