#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

// A labelled thread that runs queued tasks one at a time in the order they
// were queued: the home of a single-owner component's work ("Sorvane.capture",
// "Vantrel.video"). Destruction runs the tasks already queued, then ends the
// thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const;

    void async(std::function<void()> task);
    // Runs `task` on the queue and waits for it (never call from the queue
    // itself). An exception of the task is thrown here.
    void sync(const std::function<void()>& task);
    // Waits until every task queued before this call has run.
    void drain();
    // True on the queue's own thread.
    bool isCurrent() const;

    // Queues tasks here; safe to copy and to call after the queue is gone
    // (tasks queued then are dropped).
    std::function<void(std::function<void()>)> executor();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace platform
