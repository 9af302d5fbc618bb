// The house map on screen (HouseCanvas.qml in a 1280 × 800 window): the
// canvas's rebuild of its draw batches from a house (time, and the heap the
// canvas holds for it), and frames per second
// while the camera orbits the demo house and a house at the limits (50,000
// items, 2,000,000 mesh vertices, 4,000,000 triangles) in the model and mesh
// modes (and the demo from above). Quick 3D needs an X server: run it as
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/<dir>/bench/HouseCanvas_bench
// (on Mesa's llvmpipe there). With HOUSE_CANVAS_SCREENSHOTS=DIR it also saves
// a picture of each house and mode once drawn (DIR/house-canvas-*.png).
#include "bench/LimitHouse.h"
#include "VantrelKit/Canvas/qt/HouseCanvasCoordinator.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

Q_IMPORT_QML_PLUGIN(VantrelKitPlugin)
Q_IMPORT_QML_PLUGIN(SorvaneKitPlugin)

namespace {

double heapMegabytes() {
    const struct mallinfo2 info = ::mallinfo2();
    // Large blocks are mapped, not taken from the arena: count both.
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024 * 1024);
}

const vantrel::HouseDocument& house(bool limit) {
    static const vantrel::HouseDocument demo = vantrel::DemoHouse::make();
    static const vantrel::HouseDocument big = bench::limitHouse();
    return limit ? big : demo;
}

// Arguments: limit house (0/1), map mode (0 model, 1 mesh).
void Rebuild(benchmark::State& state) {
    const QVariant h = QVariant::fromValue(house(state.range(0) != 0));
    int revision = 0;
    vantrel::HouseCanvasCoordinator coordinator;
    coordinator.setMode(static_cast<int>(state.range(1)));
    // What the canvas holds for a house: its copy, the scene description
    // and the draw batches.
    const double before = heapMegabytes();
    coordinator.setHouse(h);
    coordinator.sync();
    state.counters["canvas_MB"] = heapMegabytes() - before;
    for (auto _ : state) {
        coordinator.setRevision(++revision);
        coordinator.sync();
    }
}
BENCHMARK(Rebuild)
    ->ArgNames({"limit", "mode"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

struct Window {
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QQuickItem* canvas = nullptr;
    vantrel::HouseCanvasCoordinator* coordinator = nullptr;

    Window() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.loadData(R"(
            import QtQuick
            import VantrelKit
            Window {
                width: 1280; height: 800; visible: true
                property alias canvas: canvas
                HouseCanvas { id: canvas; anchors.fill: parent }
            })");
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        if (!window)
            qFatal("the canvas window did not load");
        canvas = window->property("canvas").value<QQuickItem*>();
        coordinator = canvas->property("coordinator").value<vantrel::HouseCanvasCoordinator*>();
    }

    // Waits for the next frame; false after 60 s without one.
    bool nextFrame() {
        QEventLoop loop;
        bool swapped = false;
        QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
            swapped = true;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        window->update();
        loop.exec();
        return swapped;
    }
};

// Made on first use and destroyed in main(), while the application exists.
std::unique_ptr<Window> theWindow;

Window& window() {
    if (!theWindow)
        theWindow = std::make_unique<Window>();
    return *theWindow;
}

void Orbit(benchmark::State& state) {
    Window& w = window();
    const bool limit = state.range(0) != 0;
    const vantrel::HouseDocument& h = house(limit);
    w.canvas->setProperty("mode", static_cast<int>(state.range(1)));
    w.canvas->setProperty("house", QVariant::fromValue(h));
    // With an object selected, as after a tap: highlight and dimensions.
    const std::vector<vantrel::HouseItem> objects = h.objects();
    w.canvas->setProperty("selectedID", objects.empty()
                                            ? QString()
                                            : QString::fromStdString(objects.back().id.text()));
    w.coordinator->sync();
    // The first frames upload the batches.
    for (int i = 0; i < 3; ++i)
        if (!w.nextFrame()) {
            state.SkipWithError("no frame drawn (is there an X server?)");
            return;
        }
    const QString folder = qEnvironmentVariable("HOUSE_CANVAS_SCREENSHOTS");
    if (!folder.isEmpty())
        w.window->grabWindow().save(QDir(folder).filePath(
            QStringLiteral("house-canvas-%1-%2.png")
                .arg(limit ? "limit" : "demo", state.range(1) == 0   ? "model"
                                               : state.range(1) == 1 ? "mesh"
                                                                     : "plan")));
    QElapsedTimer clock;
    clock.start();
    std::int64_t frames = 0;
    for (auto _ : state) {
        w.coordinator->orbit(1, 0);
        if (!w.nextFrame()) {
            state.SkipWithError("a frame took over 60 s");
            return;
        }
        ++frames;
    }
    state.counters["fps"] = static_cast<double>(frames) * 1000.0 /
                            static_cast<double>(std::max<qint64>(clock.elapsed(), 1));
}
BENCHMARK(Orbit)
    ->ArgNames({"limit", "mode"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWindow.reset();
    return 0;
}
