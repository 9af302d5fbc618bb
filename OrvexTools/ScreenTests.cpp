// Runs the tst_*.qml screen tests of one folder (QUICK_TEST_SOURCE_DIR) in
// the program's QML environment: its style, modules and symbol images.
#include "OrvexTools/SymbolImageProvider.h"

#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(OrvexToolsPlugin)
Q_IMPORT_QML_PLUGIN(SorvaneKitPlugin)

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The modules' qmldir files sit at qrc:/OrvexTools and qrc:/SorvaneKit.
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->addImageProvider(QStringLiteral("symbol"), new orvex::SymbolImageProvider);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(OrvexScreens, Setup)
#include "ScreenTests.moc"
