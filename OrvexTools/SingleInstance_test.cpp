/*
 * Checks the hand-over between launches with real lock files and sockets, both ends living in one
 * process. The test thread owns the claiming object and runs its event loop inside the waits,
 * while Sender calls the blocking forward() on a second thread. Tests that lock or connect use a
 * temporary folder of their own as the key's place, so they neither meet each other nor a running
 * program.
 */
#include "OrvexTools/SingleInstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using orvex::SingleInstance;

namespace {

// The sender blocks while it waits for the answer, so it runs on a thread of
// its own while this one serves.
struct Sender {
    Sender(const QString& key, QList<QUrl> urls, int timeoutMs) {
        // The arguments are captured by value because they may be gone before the thread ends;
        // `ok` and `error` are written through `this` and may be read only once the thread has
        // finished.
        thread.reset(QThread::create(
            [=, this] { ok = SingleInstance::forward(key, urls, timeoutMs, &error); }));
        thread->start();
    }
    // Waiting here keeps the thread from writing into a destroyed Sender when a failed check
    // leaves the test early.
    ~Sender() { thread->wait(); }
    std::unique_ptr<QThread> thread;
    bool ok = false;
    QString error;
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void laterLaunchHandsItsFilesToTheFirst() {
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("OrvexTools-test"));
        SingleInstance first(key);
        QVERIFY(first.claim());
        QVERIFY(first.listening());
        SingleInstance second(key);
        QVERIFY(!second.claim());

        QSignalSpy received(&first, &SingleInstance::messageReceived);
        // A space and a non-ASCII letter must survive the encoding: "a b" travels as "a%20b".
        const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.nestorvale")),
                               QUrl::fromLocalFile(QStringLiteral("/tmp/Ä.NESTORVALE"))};
        Sender sender(key, urls, 5000);
        // The server only works while this thread runs its event loop, so the signal cannot come
        // before the wait starts.
        QVERIFY(received.wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(sender.thread->isFinished(), 10000);
        QVERIFY2(sender.ok, qPrintable(sender.error));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().value<QList<QUrl>>(), urls);
    }

    void launchWithoutFilesOnlyRaisesTheWindow() {
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("OrvexTools-test"));
        SingleInstance first(key);
        QVERIFY(first.claim());
        QSignalSpy received(&first, &SingleInstance::messageReceived);
        Sender sender(key, {}, 5000);
        QVERIFY(received.wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(sender.thread->isFinished(), 10000);
        QVERIFY(sender.ok);
        QVERIFY(received.first().first().value<QList<QUrl>>().isEmpty());
    }

    // The web address is a valid URL but no local file, so it is dropped from the message without
    // holding back the file beside it.
    void onlyFileURLsAreTaken() {
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("OrvexTools-test"));
        SingleInstance first(key);
        QVERIFY(first.claim());
        QSignalSpy received(&first, &SingleInstance::messageReceived);
        Sender sender(key,
                      {QUrl(QStringLiteral("https://example.org/a.nestorvale")),
                       QUrl::fromLocalFile(QStringLiteral("/tmp/b.nestorvale"))},
                      5000);
        QVERIFY(received.wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(sender.thread->isFinished(), 10000);
        QCOMPARE(received.first().first().value<QList<QUrl>>(),
                 QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/b.nestorvale"))});
    }

    void leftoversOfACrashedProgramAreTakenOver() {
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("OrvexTools-test"));
        // A lock naming a process that no longer runs, and a dead socket file.
        QFile lock(key + QStringLiteral(".lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // QLockFile stores the process id, program name and host name on separate lines. The host
        // must be this one, since a process id can only be checked on its own machine.
        lock.write("2147483600\nOrvexTools\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        // A plain file at the socket's path would make listen() fail if claim() did not remove it
        // first.
        QFile socket(key + QStringLiteral(".socket"));
        QVERIFY(socket.open(QIODevice::WriteOnly));
        socket.close();

        SingleInstance first(key);
        QVERIFY(first.claim());
        QVERIFY(first.listening());
    }

    void noAnswerIsAnErrorNotASuccess() {
        QTemporaryDir dir;
        QString error;
        // Nobody listens under this key, so forward() keeps trying to connect until the 300 ms are
        // over.
        QVERIFY(!SingleInstance::forward(dir.filePath(QStringLiteral("nobody")),
                                         {QUrl::fromLocalFile(QStringLiteral("/a.nestorvale"))},
                                         300, &error));
        QVERIFY(!error.isEmpty());
    }

    void keyDependsOnTheDocumentsFolder() {
        // The second spelling has a detour and a trailing slash, both of which path cleaning
        // removes.
        QCOMPARE(SingleInstance::keyFor(QStringLiteral("/d/x")),
                 SingleInstance::keyFor(QStringLiteral("/d/y/../x/")));
        QVERIFY(SingleInstance::keyFor(QStringLiteral("/d/x")) !=
                SingleInstance::keyFor(QStringLiteral("/d/z")));
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstance_test.moc"
