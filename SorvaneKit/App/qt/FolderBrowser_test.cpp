#include "SorvaneKit/App/qt/FolderBrowser.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using sorvane::FolderBrowser;

class FolderBrowserTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root_;
    QString root() const { return QDir(root_.path()).canonicalPath(); }

private slots:
    // root/ holds the folders "b clip", "A clip" (with "inner" inside) and
    // "empty", and the file "notes.txt".
    void initTestCase() {
        QVERIFY(root_.isValid());
        QDir dir(root_.path());
        QVERIFY(dir.mkpath(QStringLiteral("A clip/inner")));
        QVERIFY(dir.mkdir(QStringLiteral("b clip")));
        QVERIFY(dir.mkdir(QStringLiteral("empty")));
        QFile file(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void listsSubfoldersOnlyInNameOrder() {
        FolderBrowser browser;
        browser.setFolder(QUrl::fromLocalFile(root_.path()));
        QCOMPARE(browser.path(), QDir::toNativeSeparators(root()));
        QCOMPARE(browser.subfolders(),
                 (QStringList{QStringLiteral("A clip"), QStringLiteral("b clip"),
                              QStringLiteral("empty")}));
        QVERIFY(browser.error().isEmpty());
        QVERIFY(browser.enter(QStringLiteral("empty")));
        QVERIFY(browser.subfolders().isEmpty());
        QVERIFY(!browser.enter(QStringLiteral("notes.txt")));
    }

    void typedPaths_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // relative to root; empty: refused
        QTest::addColumn<QString>("error");

        QTest::newRow("relative") << "A clip/inner"
                                  << "A clip/inner"
                                  << "";
        QTest::newRow("spaces around") << "  b clip  "
                                       << "b clip"
                                       << "";
        QTest::newRow("parent") << "A clip/.."
                                << "."
                                << "";
        QTest::newRow("missing") << "nowhere"
                                 << ""
                                 << "There is no folder “nowhere”.";
        QTest::newRow("a file") << "notes.txt"
                                << ""
                                << "“notes.txt” is a file, not a folder.";
        QTest::newRow("blank") << "   "
                               << ""
                               << "";
    }
    void typedPaths() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, error);

        FolderBrowser browser;
        browser.setFolder(QUrl::fromLocalFile(root_.path()));
        QSignalSpy moves(&browser, &FolderBrowser::folderChanged);
        QCOMPARE(browser.go(typed), !shown.isEmpty());
        const QString expected =
            shown.isEmpty() ? root() : QDir(QDir(root()).filePath(shown)).canonicalPath();
        QCOMPARE(browser.folder(), QUrl::fromLocalFile(expected));
        QCOMPARE(moves.count(), shown.isEmpty() ? 0 : 1);
        QCOMPARE(browser.error(), error);
    }

    // Absolute paths, file URLs and the home folder's "~" as typed.
    void typedAbsolutePlaces() {
        FolderBrowser browser;
        const QString inner = QDir(root()).filePath(QStringLiteral("A clip/inner"));
        QVERIFY(browser.go(inner));
        QCOMPARE(browser.folder(), QUrl::fromLocalFile(inner));
        QVERIFY(browser.go(QUrl::fromLocalFile(root()).toString()));
        QCOMPARE(browser.folder(), QUrl::fromLocalFile(root()));
        QVERIFY(browser.go(QStringLiteral("~")));
        QCOMPARE(browser.folder(), QUrl::fromLocalFile(QDir::home().canonicalPath()));
    }

    // Up walks to the root and stops there; a failed move is cleared by the
    // next good one.
    void upToTheRoot() {
        FolderBrowser browser;
        browser.setFolder(QUrl::fromLocalFile(QDir(root()).filePath(QStringLiteral("A clip"))));
        QVERIFY(!browser.go(QStringLiteral("nowhere")));
        QVERIFY(!browser.error().isEmpty());
        QVERIFY(browser.up());
        QCOMPARE(browser.folder(), QUrl::fromLocalFile(root()));
        QVERIFY(browser.error().isEmpty());
        int steps = 0;
        while (browser.canGoUp() && steps < 100) {
            QVERIFY(browser.up());
            ++steps;
        }
        QVERIFY(QDir(browser.folder().toLocalFile()).isRoot());
        QVERIFY(!browser.up());
    }
};

QTEST_GUILESS_MAIN(FolderBrowserTest)
#include "FolderBrowser_test.moc"
