#include "SorvaneKit/App/qt/ShareItem.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

using sorvane::ShareItem;

class ShareItemTest : public QObject {
    Q_OBJECT

private slots:
    void copyPathPutsTheLocalPathOnTheClipboard() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("Tile A · distances.csv"));
        ShareItem item;
        item.setUrl(QUrl::fromLocalFile(path));
        QCOMPARE(item.fileName(), QStringLiteral("Tile A · distances.csv"));

        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QVERIFY(item.copyPath());
        QCOMPARE(QGuiApplication::clipboard()->text(), path);
    }

    // Only local files are handed on; anything else is refused and leaves
    // the clipboard as it was.
    void otherUrlsAreRefused() {
        const QUrl urls[] = {QUrl(QStringLiteral("https://example.org/video.mov")), QUrl(),
                             QUrl(QStringLiteral("qrc:/SorvaneKit/Panel.qml"))};
        for (const QUrl& url : urls) {
            ShareItem item;
            item.setUrl(url);
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            QVERIFY2(!item.copyPath(), qPrintable(url.toString()));
            QVERIFY(!item.openFile());
            QVERIFY(!item.showInFolder());
            QVERIFY(item.fileName().isEmpty());
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        }
    }
};

QTEST_MAIN(ShareItemTest)
#include "ShareItem_test.moc"
