// OrvexTools: the program. One window with the tool chooser; house files
// arrive as arguments, from later launches and as file-open events.
#include "OrvexTools/CommandLine.h"
#include "OrvexTools/ScreenRenderer.h"
#include "OrvexTools/SingleInstance.h"
#include "OrvexTools/SymbolImageProvider.h"
#include "OrvexTools/ToolChooserModel.h"
#include "platform/depth_session/simulated/Scene.h"
#include "platform/files/DocumentsFolder.h"
#include "SorvaneKit/Capture/qt/CaptureModel.h"
#include "SorvaneKit/Replay/CaptureReplay.h"
#include "VantrelKit/ObjectView/qt/ObjectScanModel.h"
#include "VantrelKit/ScanView/qt/HouseScanModel.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <QDir>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>

Q_IMPORT_QML_PLUGIN(OrvexToolsPlugin)
Q_IMPORT_QML_PLUGIN(SorvaneKitPlugin)

namespace {

// Platforms that open documents through an event (rather than arguments)
// deliver them here.
class FileOpenEvents : public QObject {
public:
    explicit FileOpenEvents(orvex::ToolChooserModel* chooser) : chooser_(chooser) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FileOpen) {
            chooser_->openURL(static_cast<QFileOpenEvent*>(event)->url());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    orvex::ToolChooserModel* chooser_;
};

bool wantsScreenshots(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strncmp(argv[i], "--screenshot", 12) == 0)
            return true;
    }
    return false;
}

void bringToFront(QQuickWindow* window) {
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace

int main(int argc, char** argv) {
    // Screens are drawn on the display there is (a virtual one under
    // xvfb-run), where the house map's Quick 3D draws; with none, and no
    // platform asked for, offscreen, where everything but the map draws.
    if (wantsScreenshots(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("OrvexTools"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvex Tools"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvextools.OrvexTools"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/OrvexTools/icons/ToolsIcon.svg")));
    // Fusion draws completely on every platform, also offscreen; the window
    // gives it the dark palette.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    const orvex::CommandLine line =
        orvex::CommandLine::parse(QGuiApplication::arguments().mid(1), QDir::currentPath());
    if (!line.error.isEmpty()) {
        err << "OrvexTools: " << line.error << "\n\n" << orvex::CommandLine::usage();
        return 2;
    }
    if (line.help) {
        out << orvex::CommandLine::usage();
        return 0;
    }
    const bool screenshots = !line.screenshotFolder.isEmpty();
    // The capture screens film with the chosen camera; this machine has no
    // depth camera of its own, so without a choice it is the simulated one.
    // A scene file is read now, so that a broken one is reported before any
    // window opens rather than when a capture screen does.
    const platform::depth::CameraChoice camera =
        line.camera.value_or(platform::depth::CameraChoice{});
    if (camera.scene) {
        try {
            platform::depth::sim::Scene::read(*camera.scene);
        } catch (const std::exception& failure) {
            err << "OrvexTools: the camera's scene "
                << QString::fromStdString(camera.scene->string())
                << " cannot be used: " << QString::fromUtf8(failure.what()) << '\n';
            return 1;
        }
    }
    if (camera.isReplay()) {
        try {
            sorvane::CaptureReplay::open(camera.capture);
        } catch (const std::exception& failure) {
            err << "OrvexTools: the capture " << QString::fromStdString(camera.capture.string())
                << " cannot be replayed: " << QString::fromUtf8(failure.what()) << '\n';
            return 1;
        }
    }
    // The screenshots choose their own cameras, so the pictures are the same
    // every time.
    if (!screenshots) {
        sorvane::CaptureModel::setDefaultCamera(sorvane::CaptureModel::camera(camera));
        vantrel::HouseScanModel::setDefaultCamera(vantrel::HouseScanModel::camera(camera));
        vantrel::ObjectScanModel::setDefaultCamera(vantrel::ObjectScanModel::camera(camera));
    }
    // Screenshots start from an empty library of their own (the demo
    // recording is made on the way) unless a documents folder is given.
    QTemporaryDir screenshotDocuments;
    if (!line.documentsFolder.isEmpty()) {
        platform::setDocumentsFolderOverride(line.documentsFolder.toStdString());
    } else if (screenshots) {
        if (!screenshotDocuments.isValid()) {
            err << "OrvexTools: could not create a temporary documents folder.\n";
            return 1;
        }
        platform::setDocumentsFolderOverride(screenshotDocuments.path().toStdString());
    }

    // One program per documents folder: the libraries in it have one owner.
    // Drawing screenshots neither takes over nor disturbs a running program.
    std::unique_ptr<orvex::SingleInstance> instance;
    if (!screenshots) {
        const QString key = orvex::SingleInstance::keyFor(
            QString::fromStdString(platform::documentsFolder().string()));
        instance = std::make_unique<orvex::SingleInstance>(key);
        if (!instance->claim()) {
            QString error;
            if (orvex::SingleInstance::forward(key, line.files, 5000, &error))
                return 0;
            err << "OrvexTools: " << error << '\n';
            return 1;
        }
        if (!instance->listening())
            err << "OrvexTools: later launches cannot hand files to this window: "
                << instance->listenError() << '\n';
    }

    orvex::ToolChooserModel chooser;
    QQmlApplicationEngine engine;
    // The modules' qmldir files sit at qrc:/OrvexTools and qrc:/SorvaneKit.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("symbol"), new orvex::SymbolImageProvider);
    engine.setInitialProperties({{QStringLiteral("chooser"), QVariant::fromValue(&chooser)}});
    engine.load(QUrl(QStringLiteral("qrc:/OrvexTools/OrvexToolsApp.qml")));
    auto* window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        err << "OrvexTools: the window could not be created.\n";
        return 1;
    }

    if (screenshots) {
        orvex::ScreenRenderer renderer(window, &chooser, QDir(line.screenshotFolder));
        QObject::connect(&renderer, &orvex::ScreenRenderer::finished, &app, [&](bool ok) {
            if (ok) {
                for (const QString& path : renderer.writtenFiles())
                    out << path << '\n';
            } else {
                err << "OrvexTools: " << renderer.error() << '\n';
            }
            out.flush();
            QGuiApplication::exit(ok ? 0 : 1);
        });
        renderer.start();
        return QGuiApplication::exec();
    }

    FileOpenEvents fileOpenEvents(&chooser);
    app.installEventFilter(&fileOpenEvents);
    QObject::connect(instance.get(), &orvex::SingleInstance::messageReceived, window,
                     [&chooser, window](const QList<QUrl>& urls) {
                         for (const QUrl& url : urls)
                             chooser.openURL(url);
                         bringToFront(window);
                     });
    for (const QUrl& url : line.files)
        chooser.openURL(url);
    return QGuiApplication::exec();
}
