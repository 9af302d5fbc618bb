#include "SorvaneKit/Capture/qt/InterfaceExecutor.h"

#include <memory>
#include <QtTest>
#include <thread>
#include <vector>

class InterfaceExecutorTest : public QObject {
    Q_OBJECT

private slots:
    // A task runs later, on the owner's thread, whichever thread hands it
    // over.
    void runsQueuedOnTheOwnersThread() {
        QObject owner;
        const platform::depth::Executor executor = sorvane::interfaceExecutor(&owner);
        std::vector<QThread*> ranOn;
        executor([&] { ranOn.push_back(QThread::currentThread()); });
        std::thread worker([&] { executor([&] { ranOn.push_back(QThread::currentThread()); }); });
        worker.join();
        QVERIFY(ranOn.empty());
        QTRY_COMPARE(ranOn.size(), std::size_t(2));
        QCOMPARE(ranOn[0], owner.thread());
        QCOMPARE(ranOn[1], owner.thread());
    }

    // Tasks queued for an owner that goes, and tasks handed over after, are
    // dropped.
    void dropsTasksOnceTheOwnerIsGone() {
        auto owner = std::make_unique<QObject>();
        const platform::depth::Executor executor = sorvane::interfaceExecutor(owner.get());
        int ran = 0;
        executor([&] { ++ran; });
        owner.reset();
        executor([&] { ++ran; });
        // A marker queued behind them: once it has run, they had their turn.
        QObject marker;
        bool markerRan = false;
        sorvane::interfaceExecutor (&marker)([&] { markerRan = true; });
        QTRY_VERIFY(markerRan);
        QCOMPARE(ran, 0);
    }
};

QTEST_GUILESS_MAIN(InterfaceExecutorTest)
#include "InterfaceExecutor_test.moc"
