/*
 * Drives FolderBrowser against a small real folder tree that is built once, before the first test,
 * and shared by the tests, which only read it. Each test function makes its own browser, so no
 * folder, suffix or error carries over from one to the next. Expected places are built from the
 * canonical root, because that is the form the browser stores.
 */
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
    // The temporary folder may itself be reached through a symbolic link, as on macOS; comparing
    // with its plain path would then fail although the browser is in the right place.
    QString root() const { return QDir(root_.path()).canonicalPath(); }

private slots:
    // root/ holds the folders "b clip", "A clip" (with "inner" inside) and
    // "empty", and the files "notes.txt", "b.nestorvale" and "A.NESTORVALE".
    void initTestCase() {
        QVERIFY(root_.isValid());
        QDir dir(root_.path());
        // mkpath makes both levels at once, so "A clip" needs no step of its own.
        QVERIFY(dir.mkpath(QStringLiteral("A clip/inner")));
        QVERIFY(dir.mkdir(QStringLiteral("b clip")));
        QVERIFY(dir.mkdir(QStringLiteral("empty")));
        for (const char* name : {"notes.txt", "b.nestorvale", "A.NESTORVALE"}) {
            // Opening for writing is enough to create an empty file, and the destructor closes it.
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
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
        // The browser now stands in "empty", whose list has no entries, so the name is refused
        // without a look at the disk.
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
        // The joined path still contains "..", and show() reduces it to the root itself.
        QTest::newRow("parent") << "A clip/.."
                                << "."
                                << "";
        QTest::newRow("missing") << "nowhere"
                                 << ""
                                 << "There is no folder “nowhere”.";
        QTest::newRow("a file") << "notes.txt"
                                << ""
                                << "“notes.txt” is a file, not a folder.";
        // go() returns before show() for blank text, so this refusal leaves no message.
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
        // The spy starts after setFolder, so it counts only the move under test.
        QSignalSpy moves(&browser, &FolderBrowser::folderChanged);
        QCOMPARE(browser.go(typed), !shown.isEmpty());
        // For "." this turns the root followed by "/." back into the plain root, and a refused
        // move must leave the browser at the root.
        const QString expected =
            shown.isEmpty() ? root() : QDir(QDir(root()).filePath(shown)).canonicalPath();
        QCOMPARE(browser.folder(), QUrl::fromLocalFile(expected));
        QCOMPARE(moves.count(), shown.isEmpty() ? 0 : 1);
        QCOMPARE(browser.error(), error);
    }

    // With a suffix the files of that kind are listed after the folders, and
    // a typed or listed name becomes a file URL only when it is such a file.
    void filesOfOneKind() {
        FolderBrowser browser;
        browser.setFolder(QUrl::fromLocalFile(root_.path()));
        QVERIFY(browser.files().isEmpty());
        // The file exists, but without a suffix no file is accepted.
        QVERIFY(browser.fileURL(QStringLiteral("b.nestorvale")).isEmpty());
        QSignalSpy moves(&browser, &FolderBrowser::folderChanged);
        browser.setFileSuffix(QStringLiteral(".nestorvale"));
        // Setting the suffix relists the folder through refresh(), which sends folderChanged once.
        QCOMPARE(moves.count(), 1);
        // Both the order and the suffix match ignore case, so the upper-case name is listed, and
        // listed first.
        QCOMPARE(browser.files(),
                 (QStringList{QStringLiteral("A.NESTORVALE"), QStringLiteral("b.nestorvale")}));
        QCOMPARE(browser.subfolders().size(), 3);

        const struct {
            QString typed;
            QString file; // relative to root; empty: refused
            QString error;
        } cases[] = {
            {QStringLiteral("b.nestorvale"), QStringLiteral("b.nestorvale"), {}},
            {QStringLiteral("A clip/../A.NESTORVALE"), QStringLiteral("A.NESTORVALE"), {}},
            {QStringLiteral("notes.txt"),
             {},
             QStringLiteral("“notes.txt” is not a .nestorvale file.")},
            {QStringLiteral("A clip"), {}, QStringLiteral("“A clip” is not a .nestorvale file.")},
            {QStringLiteral("gone.nestorvale"),
             {},
             QStringLiteral("There is no file “gone.nestorvale”.")},
        };
        // One browser runs through the cases in order, so each refusal must also replace the
        // message of the one before.
        for (const auto& c : cases) {
            const QUrl url = browser.fileURL(c.typed);
            QCOMPARE(url, c.file.isEmpty() ? QUrl()
                                           : QUrl::fromLocalFile(QDir(root()).filePath(c.file)));
            QCOMPARE(browser.error(), c.error);
        }
        // Asking for a file never moves the browser, not even for a path that leads through
        // another folder.
        QCOMPARE(browser.folder(), QUrl::fromLocalFile(root()));
    }

    // Absolute paths, file URLs and the home folder's "~" as typed.
    void typedAbsolutePlaces() {
        FolderBrowser browser;
        const QString inner = QDir(root()).filePath(QStringLiteral("A clip/inner"));
        QVERIFY(browser.go(inner));
        QCOMPARE(browser.folder(), QUrl::fromLocalFile(inner));
        // The text here is a whole file: URL, which is turned into a local path before the
        // absolute check.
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
        // The failed move leaves the browser in "A clip", so the step up that follows lands on the
        // root of the test tree.
        QVERIFY(!browser.go(QStringLiteral("nowhere")));
        QVERIFY(!browser.error().isEmpty());
        QVERIFY(browser.up());
        QCOMPARE(browser.folder(), QUrl::fromLocalFile(root()));
        QVERIFY(browser.error().isEmpty());
        int steps = 0;
        // The limit of 100 ends the loop should up() ever report success without getting nearer to
        // the file system's root.
        while (browser.canGoUp() && steps < 100) {
            QVERIFY(browser.up());
            ++steps;
        }
        QVERIFY(QDir(browser.folder().toLocalFile()).isRoot());
        QVERIFY(!browser.up());
    }
};

// The browser needs no window system, so a core application is enough.
QTEST_GUILESS_MAIN(FolderBrowserTest)
#include "FolderBrowser_test.moc"
