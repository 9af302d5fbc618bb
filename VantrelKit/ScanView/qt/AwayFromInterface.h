#pragma once

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace vantrel {

// Runs `job` on a worker thread while this thread's events go on, for the
// scans' stepped waits: the work they wait for comes back to the interface
// thread, which must not block.
template <typename Job> void awayFromInterface(Job job) {
    QFuture<void> future = QtConcurrent::run(std::move(job));
    if (future.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    future.waitForFinished();
}

} // namespace vantrel
