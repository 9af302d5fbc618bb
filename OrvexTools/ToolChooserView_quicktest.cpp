// Runs the tst_*.qml screen tests beside the QML files.
#include "OrvexTools/SymbolImageProvider.h"

#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(OrvexToolsPlugin)

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The module's qmldir sits at qrc:/OrvexTools.
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->addImageProvider(QStringLiteral("symbol"), new orvex::SymbolImageProvider);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(ToolChooserView, Setup)
#include "ToolChooserView_quicktest.moc"
