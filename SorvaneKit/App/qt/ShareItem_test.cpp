/*
 * Drives ShareItem from outside: give it a URL, ask it to copy the path, open the file or show its
 * folder, then read the outcome from the return value, failed() and notice(). The desktop is
 * replaced by a function passed to setOpener(), which notes what it is asked and answers as the
 * test wants, so no program starts. The clipboard is the application's own, so a known text is put
 * on it before a copy is tried.
 */
#include "SorvaneKit/App/qt/ShareItem.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using sorvane::ShareItem;

class ShareItemTest : public QObject {
    Q_OBJECT

private slots:
    void copyPathPutsTheLocalPathOnTheClipboard() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // No file is made here, so copying works from the URL alone. The space and the “·” would
        // turn into percent codes if the URL's encoded form were copied instead of the local path.
        const QString path = folder.filePath(QStringLiteral("Tile A · distances.csv"));
        ShareItem item;
        item.setUrl(QUrl::fromLocalFile(path));
        QCOMPARE(item.fileName(), QStringLiteral("Tile A · distances.csv"));

        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Made after setUrl(), so the count of 1 below belongs to copyPath() alone.
        QSignalSpy notices(&item, &ShareItem::noticeChanged);
        QVERIFY(item.copyPath());
        QCOMPARE(QGuiApplication::clipboard()->text(), path);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(item.notice(), QStringLiteral("Path copied"));
        QVERIFY(!item.failed());

        // Another file starts without the last file's notice.
        item.setUrl(QUrl::fromLocalFile(folder.filePath(QStringLiteral("other.csv"))));
        QVERIFY(item.notice().isEmpty());
    }

    // Opening and showing hand the file (or its folder) to the desktop and
    // say what came of it: the desktop refusing is a visible failure, never
    // a silent one.
    void openAndShowReportWhatTheDesktopDid_data() {
        QTest::addColumn<bool>("showFolder");
        QTest::addColumn<bool>("desktopAccepts");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("handedOn"); // whether the desktop was asked

        QTest::newRow("open") << false << true << true << "Opened “table.csv”" << true;
        QTest::newRow("open, no program")
            << false << false << true << "No program could open “table.csv”." << true;
        // The desktop would accept here, yet the result is a failure and nothing is handed on: the
        // file has to be looked for before the desktop is asked.
        QTest::newRow("open, file gone")
            << false << true << false << "“table.csv” no longer exists." << false;
        QTest::newRow("show") << true << true << true << "Folder shown" << true;
        QTest::newRow("show, no file manager")
            << true << false << true << "The folder could not be shown." << true;
    }
    void openAndShowReportWhatTheDesktopDid() {
        QFETCH(bool, showFolder);
        QFETCH(bool, desktopAccepts);
        QFETCH(bool, fileExists);
        QFETCH(QString, notice);
        QFETCH(bool, handedOn);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("table.csv"));
        if (fileExists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QList<QUrl> asked;
        ShareItem item;
        item.setOpener([&](const QUrl& url) {
            asked.append(url);
            return desktopAccepts;
        });
        item.setUrl(QUrl::fromLocalFile(path));

        const bool ok = showFolder ? item.showInFolder() : item.openFile();
        const bool expectOk = desktopAccepts && fileExists;
        QCOMPARE(ok, expectOk);
        QCOMPARE(item.failed(), !expectOk);
        QCOMPARE(item.notice(), notice);
        if (handedOn) {
            // Showing hands on the folder's URL, not the file's. Comparing the whole list also
            // proves that the desktop was asked just once.
            const QUrl expected =
                showFolder ? QUrl::fromLocalFile(folder.path()) : QUrl::fromLocalFile(path);
            QCOMPARE(asked, QList<QUrl>{expected});
        } else {
            QVERIFY(asked.isEmpty());
        }
    }

    // Only local files are handed on; anything else is refused and leaves
    // the clipboard as it was.
    void otherUrlsAreRefused() {
        const QUrl urls[] = {QUrl(QStringLiteral("https://example.org/video.mov")), QUrl(),
                             QUrl(QStringLiteral("qrc:/SorvaneKit/Panel.qml"))};
        for (const QUrl& url : urls) {
            ShareItem item;
            int handedOn = 0;
            // Would report success if it were called, so a false from openFile() or showInFolder()
            // cannot stem from the desktop.
            item.setOpener([&](const QUrl&) { return ++handedOn > 0; });
            item.setUrl(url);
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            QVERIFY2(!item.copyPath(), qPrintable(url.toString()));
            QVERIFY(item.failed());
            QCOMPARE(item.notice(), QStringLiteral("The path could not be copied."));
            QVERIFY(!item.openFile());
            QVERIFY(!item.showInFolder());
            QVERIFY(item.failed());
            // Empty even for the first URL, whose last part looks like a file name.
            QVERIFY(item.fileName().isEmpty());
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            QCOMPARE(handedOn, 0);
        }
    }
};

// The clipboard needs a GUI application object, which this macro creates before it runs the slots.
// The .moc include follows because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(ShareItemTest)
#include "ShareItem_test.moc"
