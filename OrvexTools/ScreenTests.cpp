// Runs the tst_*.qml screen tests of one folder (QUICK_TEST_SOURCE_DIR) in
// the program's QML environment: its style, modules and symbol images.
#include "OrvexTools/SymbolImageProvider.h"
#include "platform/video_file/TestMovies.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/Models/TestHouses.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectCore/TestObjects.h"
#include "VantrelKit/ObjectView/qt/ObjectLibraryModel.h"
#include "VantrelKit/ObjectView/qt/ObjectScanModel.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <QVariantMap>

Q_IMPORT_QML_PLUGIN(OrvexToolsPlugin)
Q_IMPORT_QML_PLUGIN(SorvaneKitPlugin)

// Houses for the house screens' tests, saved in the library of the test's
// documents folder. Made here, not through the program: filming the demo
// with the simulated camera takes longer than a test may.
class HouseFixtures : public QObject {
    Q_OBJECT

public:
    // The demo house, changed by `options`: "video" (true: a four-frame
    // reference video whose frames 0–2 look at the sofa from 2.6 m in front
    // of it, frame 3 away from everything with limited tracking), "demo"
    // (false: an ordinary house), "positioningMap" (true: one is saved) and
    // "captureNotes" (a list of texts). Returns the house's id, or the
    // failure's message prefixed with "failed: ".
    Q_INVOKABLE QString saveHouse(const QVariantMap& options) {
        try {
            return QString::fromStdString(save(options).id.text());
        } catch (const std::exception& e) {
            return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
        }
    }

private:
    static vantrel::HouseDocument save(const QVariantMap& options) {
        namespace fs = std::filesystem;
        vantrel::HouseDocument house = vantrel::DemoHouse::make();
        house.isDemo = options.value(QStringLiteral("demo"), true).toBool();
        if (!house.isDemo)
            house.name = "Harbour flat";
        if (options.value(QStringLiteral("positioningMap")).toBool())
            house.worldMap = platform::Bytes{1, 2, 3, 4};
        for (const QString& note : options.value(QStringLiteral("captureNotes")).toStringList())
            house.captureNotes.push_back(note.toStdString());
        vantrel::HouseRepository& repository = vantrel::HouseRepository::shared();
        repository.prepare();
        if (!options.value(QStringLiteral("video")).toBool()) {
            repository.save(house);
            return house;
        }
        const auto sofa = std::find_if(house.items.begin(), house.items.end(),
                                       [](const auto& item) { return item.name == "Sofa"; });
        const auto centre = sofa->pose.matrix();
        constexpr std::int64_t step = 2000;
        for (int i = 0; i < 3; ++i)
            house.videoFrames.push_back(
                vantrel::testing::frameAt(i * step, centre[12], 0.7f, centre[14] + 2.6f, "normal"));
        house.videoFrames.push_back(vantrel::testing::frameAt(3 * step, 40, 0.7f, 40, "limited"));
        QTemporaryDir dir;
        const fs::path movie = fs::path(dir.path().toStdString()) / "capture.mov";
        platform::video::MovieSettings settings;
        settings.width = 160;
        settings.height = 120;
        settings.averageBitRate = 400'000;
        settings.maximumKeyFrameInterval = 30;
        platform::video::testing::writeMovie(movie, settings, {0, step, 2 * step, 3 * step},
                                             4 * step);
        repository.save(house, movie);
        return house;
    }
};

// Objects for the object screens' tests, in the object library of the
// test's documents folder, which outlives a run: every test empties it first.
// An engine session that reports half of the work done and then stands
// still until it is cancelled, so that a screen test can look at a running
// reconstruction and cancel it.
class HalfwaySession : public vantrel::ObjectReconstruction::Session {
public:
    void process(std::vector<platform::photogrammetry::ModelFileRequest>) override {}
    void cancel() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }
    std::optional<platform::photogrammetry::Output> nextOutput() override {
        using Kind = platform::photogrammetry::Output::Kind;
        platform::photogrammetry::Output out;
        switch (step_++) {
        case 0:
            out.kind = Kind::requestProgress;
            out.fraction = 0.5;
            return out;
        case 1: {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return cancelled_; });
            out.kind = Kind::processingCancelled;
            return out;
        }
        default:
            return std::nullopt;
        }
    }

private:
    int step_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
};

class ObjectFixtures : public QObject {
    Q_OBJECT

public:
    // Returns an empty text, or the failure's message.
    Q_INVOKABLE QString clear() {
        try {
            vantrel::ObjectStore& store = vantrel::ObjectStore::shared();
            std::filesystem::remove_all(store.root());
            std::filesystem::create_directories(store.root());
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }
    // The reviews `library` opens from now on reconstruct with
    // HalfwaySession.
    Q_INVOKABLE void holdReconstructions(QObject* library) {
        if (auto* model = qobject_cast<vantrel::ObjectLibraryModel*>(library))
            model->setReconstructionSessions(
                [](const std::filesystem::path&, platform::photogrammetry::Configuration) {
                    return std::make_unique<HalfwaySession>();
                });
    }
    // A coloured object with `photos` source photos (none stored: the
    // screens only count them). Returns its id, or the failure's message
    // prefixed with "failed: ".
    Q_INVOKABLE QString saveColored(int photos) {
        try {
            vantrel::ObjectAsset asset = vantrel::testing::sampleObject(42);
            asset.name = "Tea pot";
            asset.colorMode = std::string(vantrel::ObjectAsset::colored);
            asset.photoCount = photos;
            asset.vertexColors = {
                vantrel::testing::colorBlob({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1})};
            vantrel::ObjectStore::shared().save(asset);
            return QString::fromStdString(asset.id.text());
        } catch (const std::exception& e) {
            return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
        }
    }
    // Saving into the object library fails (its folder is a file) until
    // the next clear(). Returns an empty text, or the failure's message.
    Q_INVOKABLE QString blockStore() {
        try {
            const std::filesystem::path root = vantrel::ObjectStore::shared().root();
            std::filesystem::remove_all(root);
            std::ofstream(root) << "not a folder";
            return std::filesystem::is_regular_file(root) ? QString()
                                                          : QStringLiteral("not blocked");
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }
    // Object scans made from now on film the built-in scene in stepped
    // time, small and at two frames a second (a tick each); or they have no
    // camera.
    Q_INVOKABLE void useSimulatedCamera(bool simulated) {
        vantrel::ObjectScanModel::setDefaultCamera(
            simulated
                ? std::optional(vantrel::ObjectScanModel::builtInSceneCamera({160, 120, 2}, true))
                : std::nullopt);
    }
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The modules' qmldir files sit at qrc:/OrvexTools and qrc:/SorvaneKit.
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->addImageProvider(QStringLiteral("symbol"), new orvex::SymbolImageProvider);
        qmlRegisterSingletonInstance("OrvexScreenTests", 1, 0, "HouseFixtures", &fixtures_);
        qmlRegisterSingletonInstance("OrvexScreenTests", 1, 0, "ObjectFixtures", &objects_);
    }

private:
    HouseFixtures fixtures_;
    ObjectFixtures objects_;
};

QUICK_TEST_MAIN_WITH_SETUP(OrvexScreens, Setup)
#include "ScreenTests.moc"
