#include "SorvaneKit/App/qt/DesktopDialogs.h"

#include <QSignalSpy>
#include <QtTest>

using sorvane::DesktopDialogs;

class DesktopDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // The tests run on the offscreen platform, which has no theme and so no
    // folder dialog of its own: our picker is the one used.
    void withoutAPlatformThemeThereIsNoNativeFolderDialog() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(!DesktopDialogs::platformHasNativeFolderDialog());
        DesktopDialogs dialogs;
        QVERIFY(!dialogs.nativeFolderDialog());
    }

    // Forcing changes the answer (and says so only when it changes);
    // resetting returns to the platform's.
    void forcingOverridesThePlatformUntilReset() {
        DesktopDialogs dialogs;
        QSignalSpy changed(&dialogs, &DesktopDialogs::nativeFolderDialogChanged);
        dialogs.forceNativeFolderDialog(true);
        QVERIFY(dialogs.nativeFolderDialog());
        QCOMPARE(changed.count(), 1);
        dialogs.forceNativeFolderDialog(true);
        QCOMPARE(changed.count(), 1);
        dialogs.forceNativeFolderDialog(false);
        QVERIFY(!dialogs.nativeFolderDialog());
        QCOMPARE(changed.count(), 2);
        dialogs.forceNativeFolderDialog(true);
        dialogs.resetNativeFolderDialog();
        QCOMPARE(dialogs.nativeFolderDialog(), DesktopDialogs::platformHasNativeFolderDialog());
        QCOMPARE(changed.count(), 4);
    }
};

QTEST_MAIN(DesktopDialogsTest)
#include "DesktopDialogs_test.moc"
