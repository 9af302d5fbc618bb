/*
 * Checks the start screen's routing without a window: which tool is open, and where a house file
 * goes that arrives meanwhile. Files are fed in through openURL(), and the results are read from
 * the model's getters, from signal spies and from HouseTool, which takes files as the real tool
 * would. The signals are delivered directly within each call, so the checks can follow at once
 * with no event loop.
 */
#include "OrvexTools/OrvexToolListModel.h"
#include "OrvexTools/ToolChooserModel.h"

#include <QSignalSpy>
#include <QTest>

using orvex::OrvexTool;
using orvex::OrvexToolListModel;
using orvex::ToolChooserModel;

namespace {

QUrl house(const char* name) {
    return QUrl::fromLocalFile(QStringLiteral("/tmp/") + name);
}

// Stands in for the house tool: takes every file handed to it once, the way
// the house tool clears the shared binding.
struct HouseTool {
    // Both signals are needed: a file given while the chooser shows is there before the tool
    // opens, whereas one given to an open tool only changes the URL. `context` ends the
    // connections when this object goes, and the chooser must outlive it.
    explicit HouseTool(ToolChooserModel& chooser) : chooser(chooser) {
        QObject::connect(&chooser, &ToolChooserModel::incomingHouseURLChanged, &context,
                         [this] { take(); });
        QObject::connect(&chooser, &ToolChooserModel::selectedToolChanged, &context,
                         [this] { take(); });
    }
    void take() {
        // While another tool or the chooser is showing, the URL is left in place; the later change
        // of tool calls this again.
        if (chooser.selectedTool() != OrvexTool::house || chooser.incomingHouseURL().isEmpty())
            return;
        const QUrl url = chooser.incomingHouseURL();
        // Clearing emits incomingHouseURLChanged and so calls take() again from inside this call;
        // the empty URL ends that inner call. It also lets the same file be opened a second time,
        // since the setter ignores an unchanged value.
        chooser.setIncomingHouseURL({});
        imported.append(url);
    }
    ToolChooserModel& chooser;
    QObject context;
    QList<QUrl> imported;
};

} // namespace

// The tests share no state: those that need a chooser build their own, so they can run in any
// order.
class ToolChooserModelTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheChooserShowing() {
        ToolChooserModel chooser;
        QCOMPARE(chooser.selectedTool(), std::nullopt);
        QCOMPARE(chooser.selectedToolRawValue(), QString());
        QVERIFY(chooser.incomingHouseURL().isEmpty());
        QVERIFY(chooser.queuedHouseURL().isEmpty());
        QVERIFY(!chooser.showQueuedNotice());
    }

    // Fixes the order of the cards as well as their texts, since each row is compared with the
    // entry at the same place.
    void cardsFollowTheToolTable() {
        OrvexToolListModel tools;
        QCOMPARE(tools.rowCount(), 3);
        const struct {
            const char* raw;
            const char* title;
            const char* icon;
            const char* description;
        } expected[] = {
            {"motion", "Sorvane", "SorvaneIcon", "Find out speed and distance of moving objects"},
            {"house", "Nestorvale", "NestorvaleIcon", "Map your whole house 3 dimensionally."},
            {"object", "Vantrel", "VantrelIcon", "Capture a single object as a detailed 3D model."},
        };
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = tools.index(row);
            const auto& e = expected[row];
            QCOMPARE(tools.data(index, OrvexToolListModel::RawValueRole).toString(), e.raw);
            QCOMPARE(tools.data(index, OrvexToolListModel::TitleRole).toString(), e.title);
            QCOMPARE(tools.data(index, OrvexToolListModel::IconAssetRole).toString(), e.icon);
            QCOMPARE(tools.data(index, OrvexToolListModel::DescriptionRole).toString(),
                     e.description);
            // The label joins title and description into one sentence pair, such as "Vantrel.
            // Capture a single object as a detailed 3D model."
            QCOMPARE(tools.data(index, OrvexToolListModel::AccessibilityLabelRole).toString(),
                     QString::fromUtf8(e.title) + ". " + e.description);
            QCOMPARE(tools.data(index, OrvexToolListModel::IdentifierRole).toString(),
                     QStringLiteral("toolCard.") + e.raw);
        }
        // Row 3 is one past the last card and must give an invalid value, not a text.
        QVERIFY(!tools.data(tools.index(3), OrvexToolListModel::TitleRole).isValid());
    }

    void fixedColours() {
        // The three-argument form leaves alpha at 1, so this also checks that both accents are
        // opaque.
        QCOMPARE(ToolChooserModel::amber(), QColor::fromRgbF(1.0f, 0.7f, 0.27f));
        QCOMPARE(ToolChooserModel::mint(), QColor::fromRgbF(0.3f, 0.96f, 0.78f));
    }

    void choosingACardOpensItsToolAndGoingBackShowsTheChooser() {
        ToolChooserModel chooser;
        QSignalSpy changed(&chooser, &ToolChooserModel::selectedToolChanged);
        for (const char* raw : {"motion", "house", "object"}) {
            chooser.choose(QString::fromLatin1(raw));
            QCOMPARE(chooser.selectedToolRawValue(), raw);
            chooser.closeTool();
            QCOMPARE(chooser.selectedTool(), std::nullopt);
        }
        // Three tools, each opened and closed once, make six changes.
        QCOMPARE(changed.count(), 6);
        // No tool has this raw value, so choose() leaves the chooser showing and the count at six.
        chooser.choose(QStringLiteral("camera"));
        QCOMPARE(chooser.selectedTool(), std::nullopt);
        chooser.closeTool(); // nothing open: nothing happens
        QCOMPARE(changed.count(), 6);
    }

    void recognisesHouseFilesByExtensionInAnyCase() {
        // The text after the last dot decides, so "two rooms.tar.nestorvale" is taken and
        // "a.nestorvale.zip" is not. "nestorvale" has no dot, ".nestorvale" has its only dot at 0,
        // and a trailing slash leaves an empty file name; all three are refused.
        const struct {
            QUrl url;
            bool isHouse;
        } cases[] = {
            {house("a.nestorvale"), true},
            {house("a.NESTORVALE"), true},
            {house("a.Nestorvale"), true},
            {house("two rooms.tar.nestorvale"), true},
            {QUrl(QStringLiteral("file:///tmp/a%20b.nestorvale")), true},
            {house("a.nestorvale.zip"), false},
            {house("a.nestorval"), false},
            {house("nestorvale"), false},
            {house(".nestorvale"), false},
            {house("a."), false},
            {house("folder.nestorvale/"), false},
            {QUrl(QStringLiteral("https://example.org/a.nestorvale")), false},
            {QUrl(), false},
        };
        for (const auto& c : cases)
            QVERIFY2(ToolChooserModel::isHouseFileURL(c.url) == c.isHouse,
                     qPrintable(c.url.toString()));
    }

    void ignoresOtherFilesInEveryState() {
        // The empty text names no tool and so stands for the chooser itself.
        for (const char* open : {"", "motion", "house", "object"}) {
            ToolChooserModel chooser;
            chooser.choose(QString::fromLatin1(open));
            // The spies are made after choose(), so that opening the tool is not counted.
            QSignalSpy tool(&chooser, &ToolChooserModel::selectedToolChanged);
            QSignalSpy incoming(&chooser, &ToolChooserModel::incomingHouseURLChanged);
            QSignalSpy queued(&chooser, &ToolChooserModel::queuedHouseURLChanged);
            QSignalSpy notice(&chooser, &ToolChooserModel::showQueuedNoticeChanged);
            QVERIFY(!chooser.openURL(house("photo.jpg")));
            QVERIFY(!chooser.openURL(house("no-extension")));
            QCOMPARE(chooser.selectedToolRawValue(), open);
            // The sum is zero only if none of the four signals came, so a refused file must not
            // even touch the queue or the notice.
            QCOMPARE(tool.count() + incoming.count() + queued.count() + notice.count(), 0);
        }
    }

    void houseFileWhileTheChooserShowsOpensTheHouseToolWithIt() {
        ToolChooserModel chooser;
        // The URL must be in place when the house tool starts.
        QUrl seenAtStart;
        // This runs inside openURL(), at the moment the tool changes. Were the tool selected
        // before the URL was set, an empty URL would be recorded here.
        connect(&chooser, &ToolChooserModel::selectedToolChanged, this,
                [&] { seenAtStart = chooser.incomingHouseURL(); });
        QVERIFY(chooser.openURL(house("a.NESTORVALE")));
        QCOMPARE(chooser.selectedTool(), OrvexTool::house);
        QCOMPARE(seenAtStart, house("a.NESTORVALE"));
        QVERIFY(!chooser.showQueuedNotice());
        QVERIFY(chooser.queuedHouseURL().isEmpty());
    }

    void houseFileWhileTheHouseToolIsOpenGoesStraightToIt() {
        ToolChooserModel chooser;
        HouseTool tool(chooser);
        chooser.choose(OrvexTool::house);
        QSignalSpy notice(&chooser, &ToolChooserModel::showQueuedNoticeChanged);
        QSignalSpy selected(&chooser, &ToolChooserModel::selectedToolChanged);
        QVERIFY(chooser.openURL(house("a.nestorvale")));
        // The second file arrives only because the first was cleared from the shared URL.
        // Selecting the house tool again changes nothing, which is why the spy on the tool stays
        // at zero.
        QVERIFY(chooser.openURL(house("b.nestorvale")));
        QCOMPARE(tool.imported, (QList<QUrl>{house("a.nestorvale"), house("b.nestorvale")}));
        QCOMPARE(chooser.selectedTool(), OrvexTool::house);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(notice.count(), 0);
        QVERIFY(chooser.incomingHouseURL().isEmpty());
    }

    void houseFileWhileAnotherToolIsOpenWaitsUntilThatToolIsClosed() {
        for (OrvexTool other : {OrvexTool::motion, OrvexTool::object}) {
            ToolChooserModel chooser;
            HouseTool tool(chooser);
            chooser.choose(other);
            // True means that the file was accepted, although it is only queued and the open tool
            // stays.
            QVERIFY(chooser.openURL(house("a.nestorvale")));
            QCOMPARE(chooser.selectedTool(), other);
            QCOMPARE(chooser.queuedHouseURL(), house("a.nestorvale"));
            QVERIFY(chooser.incomingHouseURL().isEmpty());
            QVERIFY(chooser.showQueuedNotice());

            // Closing the notice keeps the tool and the file.
            chooser.dismissQueuedNotice();
            QVERIFY(!chooser.showQueuedNotice());
            QCOMPARE(chooser.selectedTool(), other);
            QCOMPARE(chooser.queuedHouseURL(), house("a.nestorvale"));
            QVERIFY(tool.imported.isEmpty());

            // Going back opens the house tool instead of the chooser, once.
            chooser.closeTool();
            QCOMPARE(chooser.selectedTool(), OrvexTool::house);
            QVERIFY(chooser.queuedHouseURL().isEmpty());
            QCOMPARE(tool.imported, QList<QUrl>{house("a.nestorvale")});

            // With the queue now empty, the second close ends at the chooser and imports nothing
            // more.
            chooser.closeTool();
            QCOMPARE(chooser.selectedTool(), std::nullopt);
            QCOMPARE(tool.imported.size(), 1);
        }
    }

    void ofTwoFilesWhileTheMotionToolIsOpenOnlyTheLaterOneOpens() {
        ToolChooserModel chooser;
        HouseTool tool(chooser);
        chooser.choose(OrvexTool::motion);
        QSignalSpy notice(&chooser, &ToolChooserModel::showQueuedNoticeChanged);
        QVERIFY(chooser.openURL(house("first.nestorvale")));
        // Closing the notice leaves the first file queued, so the second one has something to
        // replace, and the notice has to appear afresh for it.
        chooser.dismissQueuedNotice();
        QVERIFY(chooser.openURL(house("second.nestorvale")));
        QVERIFY(chooser.showQueuedNotice());
        QCOMPARE(notice.count(), 3); // shown, closed, shown again
        chooser.closeTool();
        QCOMPARE(tool.imported, QList<QUrl>{house("second.nestorvale")});
    }

    void severalFilesFromTheChooserAllReachTheHouseTool() {
        // As a launch with several arguments delivers them.
        ToolChooserModel chooser;
        // It has to be connected before the files come: it empties the URL during each openURL()
        // call, so the next file does not overwrite one still waiting.
        HouseTool tool(chooser);
        // The first file opens the house tool, the text file is refused without stopping the loop,
        // and the last goes to the tool already open.
        const QList<QUrl> given{house("a.nestorvale"), house("notes.txt"), house("b.Nestorvale")};
        for (const QUrl& url : given)
            chooser.openURL(url);
        QCOMPARE(tool.imported, (QList<QUrl>{house("a.nestorvale"), house("b.Nestorvale")}));
        QCOMPARE(chooser.selectedTool(), OrvexTool::house);
    }

    void closingWithNothingQueuedShowsTheChooser() {
        ToolChooserModel chooser;
        chooser.choose(OrvexTool::motion);
        QSignalSpy incoming(&chooser, &ToolChooserModel::incomingHouseURLChanged);
        chooser.closeTool();
        QCOMPARE(chooser.selectedTool(), std::nullopt);
        // An empty queue must not reach the incoming URL, or a house tool would be told of a file
        // that does not exist.
        QCOMPARE(incoming.count(), 0);
    }
};

// The model needs no window, and QColor is a plain value, so an application object without a GUI
// is enough.
QTEST_GUILESS_MAIN(ToolChooserModelTest)
#include "ToolChooserModel_test.moc"
