// The program's window as main() builds it, checked for what only shows on
// the console: layouts that never settle while the window is resized.
#include "OrvexTools/SymbolImageProvider.h"
#include "OrvexTools/ToolChooserModel.h"

#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrvexToolsPlugin)
Q_IMPORT_QML_PLUGIN(SorvaneKitPlugin)

namespace {

QStringList* collected = nullptr;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (collected && type == QtWarningMsg)
        collected->append(message);
    previousHandler(type, context, message);
}

} // namespace

class OrvexToolsAppTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }

    // Every screen state the chooser can be in while the user drags the
    // window's edge, the house file notice among them.
    void resizingPrintsNoBindingLoop_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("houseFileWaiting");
        QTest::newRow("chooser") << QString() << false;
        QTest::newRow("motion tool, house file notice") << QStringLiteral("motion") << true;
        QTest::newRow("object tool, house file notice") << QStringLiteral("object") << true;
        QTest::newRow("house tool") << QStringLiteral("house") << false;
    }
    void resizingPrintsNoBindingLoop() {
        QFETCH(QString, tool);
        QFETCH(bool, houseFileWaiting);

        orvex::ToolChooserModel chooser;
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.addImageProvider(QStringLiteral("symbol"), new orvex::SymbolImageProvider);
        engine.setInitialProperties({{QStringLiteral("chooser"), QVariant::fromValue(&chooser)}});

        QStringList warnings;
        collected = &warnings;
        previousHandler = qInstallMessageHandler(collect);
        engine.load(QUrl(QStringLiteral("qrc:/OrvexTools/OrvexToolsApp.qml")));
        auto* window = engine.rootObjects().isEmpty()
                           ? nullptr
                           : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        if (window) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            if (!tool.isEmpty())
                chooser.choose(tool);
            if (houseFileWaiting)
                QVERIFY(chooser.openURL(QUrl::fromLocalFile(QStringLiteral("/tmp/a.nestorvale"))));
            // From the narrowest window up and down again, in uneven steps as
            // a dragged edge gives them.
            for (int width = 360; width <= 1400; width += 37) {
                window->resize(width, 480 + (width * 7) % 500);
                QCoreApplication::processEvents();
            }
            for (int width = 1400; width >= 360; width -= 53) {
                window->resize(width, 860 - (width * 3) % 380);
                QCoreApplication::processEvents();
            }
        }
        qInstallMessageHandler(previousHandler);
        collected = nullptr;
        QVERIFY(window);

        const QStringList loops = warnings.filter(QStringLiteral("Binding loop"));
        QVERIFY2(loops.isEmpty(), qPrintable(loops.join(u'\n')));
    }
};

QTEST_MAIN(OrvexToolsAppTest)
#include "OrvexToolsApp_test.moc"
