/*
 * Checks CommandLine::parse() as a plain function: words and a working folder go in, and the
 * returned fields are compared. Most cases sit in tables whose rows carry the words and the
 * expected outcome, and each check prints the row's words so that a failure names its case. No
 * case needs the named files to exist.
 */
#include "OrvexTools/CommandLine.h"

#include <optional>
#include <QTest>
#include <string>

using orvex::CommandLine;

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    // Takes the four spellings a file can have: a bare name, a path that climbs out of the folder,
    // an absolute path and a URL.
    void filesBecomeAbsoluteURLsInOrder() {
        const CommandLine line = CommandLine::parse(
            {QStringLiteral("a.nestorvale"), QStringLiteral("../b c.NESTORVALE"),
             QStringLiteral("/data/d.nestorvale"), QStringLiteral("file:///data/e%20f.nestorvale")},
            QStringLiteral("/home/user/work"));
        QVERIFY(line.error.isEmpty());
        // The order of the list counts in this comparison. The "%20" of the URL and the plain
        // space of the local path must end up as the same URL.
        QCOMPARE(line.files,
                 (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/user/work/a.nestorvale")),
                              QUrl::fromLocalFile(QStringLiteral("/home/user/b c.NESTORVALE")),
                              QUrl::fromLocalFile(QStringLiteral("/data/d.nestorvale")),
                              QUrl::fromLocalFile(QStringLiteral("/data/e f.nestorvale"))}));
    }

    void options() {
        const QString cwd = QStringLiteral("/w");
        const struct {
            QStringList words;
            QString documents;
            QString screenshots;
            qsizetype files;
            bool help;
            bool error;
        } cases[] = {
            {{"--documents", "docs", "x.nestorvale"}, "/w/docs", "", 1, false, false},
            {{"--documents=/d"}, "/d", "", 0, false, false},
            {{"--screenshot", "out"}, "", "/w/out", 0, false, false},
            {{"--help"}, "", "", 0, true, false},
            {{"--", "--documents"}, "", "", 1, false, false}, // a file named so
            {{"--documents"}, "", "", 0, false, true},
            {{"--documents="}, "", "", 0, false, true},
            {{"--style", "x"}, "", "", 0, false, true},
        };
        for (const auto& c : cases) {
            const CommandLine line = CommandLine::parse(c.words, cwd);
            const QByteArray what = c.words.join(' ').toUtf8();
            // Passes when exactly one side is true: a row that expects an error needs a message, a
            // row that expects none needs an empty one.
            QVERIFY2(line.error.isEmpty() != c.error, what);
            // On an error row the other fields may be half filled, so they are not compared.
            if (c.error)
                continue;
            QVERIFY2(line.documentsFolder == c.documents, what);
            QVERIFY2(line.screenshotFolder == c.screenshots, what);
            QVERIFY2(line.files.size() == c.files, what);
            QVERIFY2(line.help == c.help, what);
        }
    }

    // --camera takes the camera's text; a scene file or a capture is found
    // from the working folder; a text that names no camera is the usage error.
    void camera() {
        // The rows with ".." and with a trailing slash show that paths are cleaned as well:
        // "caps/../a.r3d" from "/w" becomes "/w/a.r3d", and "/r/Recordings/x/" loses its last
        // slash.
        const struct {
            QStringList words;
            bool error;
            std::optional<std::string> file; // the scene or capture, with no error
        } cases[] = {
            {{"--camera", "simulated"}, false, std::nullopt},
            {{"--camera=simulated:scenes/a b.json"}, false, "/w/scenes/a b.json"},
            {{"--camera", "simulated:/s/x.json", "f.nestorvale"}, false, "/s/x.json"},
            {{"--camera", "replay:caps/../a.r3d"}, false, "/w/a.r3d"},
            {{"--camera=replay:/r/Recordings/x/"}, false, "/r/Recordings/x"},
            {{}, false, std::nullopt},
            {{"--camera"}, true, {}},
            {{"--camera", "webcam"}, true, {}},
            {{"--camera", "simulated:"}, true, {}},
        };
        for (const auto& c : cases) {
            const CommandLine line = CommandLine::parse(c.words, QStringLiteral("/w"));
            const QByteArray what = c.words.join(' ').toUtf8();
            QVERIFY2(line.error.isEmpty() != c.error, what);
            if (c.error) {
                // The prefix shows that the message came from the camera branch and not from the
                // one for unknown options.
                QVERIFY2(line.error.startsWith(QStringLiteral("--camera: ")), what);
                continue;
            }
            // The row without words is the one that must leave the camera unset, so that the
            // program can tell "not given" from "simulated".
            QVERIFY2(line.camera.has_value() == !c.words.isEmpty(), what);
            if (line.camera) {
                // The expected kind is read from the row's own words, which saves a column in the
                // table.
                const bool replay = c.words.join(' ').contains(QStringLiteral("replay:"));
                QVERIFY2(line.camera->isReplay() == replay, what);
                if (replay) {
                    QVERIFY2(line.camera->capture.string() == *c.file, what);
                    continue;
                }
                // Presence is compared before the path, because plain "simulated" has no scene to
                // read.
                QVERIFY2(line.camera->scene.has_value() == c.file.has_value(), what);
                if (c.file)
                    QVERIFY2(line.camera->scene->string() == *c.file, what);
            }
        }
        QVERIFY(CommandLine::usage().contains(QStringLiteral("--camera")));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLine_test.moc"
