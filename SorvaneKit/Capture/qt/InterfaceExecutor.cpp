/*
 * Wraps each task in a queued call to its owner, checking a guarded pointer when the task is
 * handed over and again when it runs.
 */
#include "SorvaneKit/Capture/qt/InterfaceExecutor.h"

#include <QPointer>
#include <utility>

namespace sorvane {

platform::depth::Executor interfaceExecutor(QObject* owner) {
    return [owner = QPointer<QObject>(owner)](std::function<void()> task) {
        if (!owner)
            return;
        QMetaObject::invokeMethod(
            owner.data(),
            [owner, task = std::move(task)] {
                if (owner)
                    task();
            },
            Qt::QueuedConnection);
    };
}

} // namespace sorvane
