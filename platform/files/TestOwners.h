#pragma once

// For tests of what a killed process leaves behind: a child process that
// sets something up (a working folder, a half-written file), says so, and
// then waits to be killed, holding whatever it made.

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::files::testing {

class OwnerProcess {
public:
    // Forks; the child runs `setUp` and then sleeps until killed. Returns
    // once the child is ready; ready() tells whether `setUp` succeeded.
    explicit OwnerProcess(const std::function<void()>& setUp) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            char ok = 1;
            try {
                setUp();
            } catch (...) {
                ok = 0;
            }
            (void)!::write(fds[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        char ok = 0;
        ready_ = pid_ > 0 && ::read(fds[0], &ok, 1) == 1 && ok == 1;
        ::close(fds[0]);
    }
    ~OwnerProcess() { kill(); }
    OwnerProcess(const OwnerProcess&) = delete;
    OwnerProcess& operator=(const OwnerProcess&) = delete;

    bool ready() const { return ready_; }

    // SIGKILL: no destructor, no handler runs in the child, as after a
    // crash or the out-of-memory killer.
    void kill() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace platform::files::testing
