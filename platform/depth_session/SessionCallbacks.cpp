/*
 * Hands events to the owner by copying the callback and the executor under the mutex and calling
 * them with it released, so that a callback may itself call set, get or post.
 */
#include "platform/depth_session/SessionCallbacks.h"

namespace platform::depth {

void SessionCallbacks::set(DepthSessionCallbacks callbacks, Executor executor) {
    std::lock_guard lock(mutex_);
    callbacks_ = std::move(callbacks);
    executor_ = std::move(executor);
}

DepthSessionCallbacks SessionCallbacks::get() const {
    std::lock_guard lock(mutex_);
    return callbacks_;
}

void SessionCallbacks::post(std::function<void()> call) const {
    Executor executor;
    {
        std::lock_guard lock(mutex_);
        executor = executor_;
    }
    // The call shares the flag instead of pointing at this object, so the flag can still be read
    // when the executor runs the call after the object is gone.
    auto guarded = [alive = alive_, call = std::move(call)] {
        if (*alive)
            call();
    };
    if (executor)
        executor(std::move(guarded));
    else
        guarded();
}

void SessionCallbacks::postFailure(const std::string& message) const {
    const std::function<void(const std::string&)> failed = get().failed;
    if (failed)
        post([failed, message] { failed(message); });
}

void SessionCallbacks::postFrame(const FramePointer& frame, bool mayDrop) const {
    const std::function<void(const FramePointer&)> frameUpdated = get().frameUpdated;
    if (!frameUpdated)
        return;
    if (mayDrop && framesInFlight_->load() >= framesInFlightLimit)
        return;
    ++*framesInFlight_;
    post([frameUpdated, frame, inFlight = framesInFlight_] {
        // Counted down before the callback starts, so the limit counts frames still waiting in the
        // executor, not the one being handled.
        --*inFlight;
        frameUpdated(frame);
    });
}

} // namespace platform::depth
