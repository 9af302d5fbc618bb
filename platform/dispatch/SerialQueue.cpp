/*
 * Tasks travel through one mutex-guarded deque: callers append to it, and a single thread takes
 * from the front, so tasks run in order and never overlap. The deque, flags and thread id live in
 * a shared State that the thread co-owns, while executors hold it only weakly. Shutdown has two
 * stages: `stopping` lets the thread empty the deque, and `closed` turns away later pushes once
 * the thread has been joined.
 */
#include "platform/dispatch/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

namespace platform {

struct SerialQueue::State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    bool closed = false; // the owner is gone: later tasks are dropped
    std::thread::id threadId;

    void push(std::function<void()> task) {
        {
            std::lock_guard lock(mutex);
            if (closed)
                return;
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }

    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !tasks.empty(); });
                // Stopping alone doesn't end the loop: with three tasks queued at shutdown, all
                // three run before the empty deque lets it return.
                if (tasks.empty())
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            // Runs with the mutex released, so a task can queue further tasks. An exception
            // leaving it would end the program; sync() catches its own.
            task();
        }
    }
};

SerialQueue::SerialQueue(std::string label) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
    std::promise<void> started;
    auto ready = started.get_future();
    std::thread thread([state = state_, &started] {
        state->threadId = std::this_thread::get_id();
        started.set_value();
        state->loop();
    });
    // `started` is a local captured by reference, and isCurrent() reads threadId without locking,
    // so the constructor waits until the id is set.
    ready.wait();
    thread_ = std::move(thread);
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    // Drops anything an executor pushed after the loop returned but before `closed` was set.
    state_->tasks.clear();
}

const std::string& SerialQueue::label() const {
    return state_->label;
}

void SerialQueue::async(std::function<void()> task) {
    state_->push(std::move(task));
}

void SerialQueue::sync(const std::function<void()>& task) {
    std::promise<void> done;
    auto result = done.get_future();
    // Capturing locals by reference works because get() blocks until the task has finished or
    // thrown.
    state_->push([&] {
        try {
            task();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    result.get();
}

void SerialQueue::drain() {
    sync([] {});
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == state_->threadId;
}

std::function<void(std::function<void()>)> SerialQueue::executor() {
    std::weak_ptr<State> weak = state_;
    return [weak](std::function<void()> task) {
        if (auto state = weak.lock())
            state->push(std::move(task));
    };
}

} // namespace platform
