/*
 * Tests the model behind the review of one scanned object: its texts, merged mesh buffers, camera,
 * photo reconstruction and exports. Tests that need a store open it in a subfolder of one
 * temporary directory, call the model, and let the QTRY macros run the event loop until the result
 * arrives. A scripted session stands in for the photo engine, so progress, cancellation and
 * completion come in a known order. initTestCase() has to run before exports(), because it saves
 * the object which those rows export; the other tests prepare their own data.
 */
#include "platform/photogrammetry/UsdzModel.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ObjectCore/ObjectGeometry.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectCore/TestObjects.h"
#include "VantrelKit/ObjectView/qt/ObjectMeshGeometry.h"
#include "VantrelKit/ObjectView/qt/ObjectReviewModel.h"

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using vantrel::ObjectAsset;
using vantrel::ObjectGeometry;
using vantrel::ObjectMeshBuffers;
using vantrel::ObjectReviewModel;
using vantrel::ObjectStore;
namespace fs = std::filesystem;
namespace testing = vantrel::testing;

namespace {

// A coloured object of two patches, the second moved by 2 m along x.
ObjectAsset coloredObject() {
    // The sample supplies the id and the remaining fields; what follows replaces those that matter
    // for colour. The patches have 4 and 3 vertices, which gives 7 vertices and 2 + 1 = 3
    // triangles once merged.
    ObjectAsset asset = testing::sampleObject(7);
    asset.name = "Tea pot";
    asset.colorMode = std::string(ObjectAsset::colored);
    // The matrix is written column by column, so the translation (2, 0, 0) stands in the last four
    // numbers and not at the ends of the rows.
    asset.mesh = {testing::fanPatch(101, 4),
                  testing::fanPatch(102, 3,
                                    vantrel::Pose(vantrel::Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                                                   0, 2, 0, 0, 1}))};
    // One blob per patch in the same order, with three channels per vertex: 12 numbers for the 4
    // vertices of the first, 9 for the 3 of the second. A blob too few makes the buffer build
    // throw, which two tests below provoke on purpose.
    asset.vertexColors = {testing::colorBlob({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}),
                          testing::colorBlob({0.5f, 0.5f, 0.5f, 0.2f, 0.3f, 0.4f, 1, 1, 0})};
    asset.photoCount = 3;
    return asset;
}

// Copies the bytes instead of casting the pointer, so alignment does not matter. The integer
// division drops an incomplete float at the end: 10 bytes would give 2 values.
std::vector<float> floatsOf(const QByteArray& bytes) {
    std::vector<float> values(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
    return values;
}

// Compares the length of the difference, not the single components, so the tolerance is a radius
// around the expected point.
bool near(const QVector3D& a, const QVector3D& b, float tolerance = 1e-4f) {
    return (a - b).length() <= tolerance;
}

namespace photo = platform::photogrammetry;

// A square of two triangles from (0, 0, 0) to (1, 1, 0) with a 4 × 4 atlas.
photo::TexturedModel squareModel() {
    photo::TexturedModel model;
    model.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    model.triangles = {{0, 1, 2}, {0, 2, 3}};
    // Texture coordinates belong to triangle corners, not to points: 2 triangles × 3 corners = 6
    // entries, in the order of the triangles. Point 2 therefore has its (1, 1) twice, at entries 2
    // and 4.
    model.st = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    model.atlas = platform::Image(4, 4);
    return model;
}

// Reports 40 %, then either waits for cancel() (and reports the
// cancellation) or writes the square model where asked and completes.
class ScriptedSession : public vantrel::ObjectReconstruction::Session {
public:
    explicit ScriptedSession(bool hold) : hold_(hold) {}
    void process(std::vector<photo::ModelFileRequest> requests) override {
        // Keeps the first request's destination for the second step of nextOutput(), so process()
        // has to come first when a model is to be written. An empty list throws from at().
        destination_ = requests.at(0).destination;
    }
    void cancel() override {
        // The flag changes under the same mutex that the waiting step holds while testing it, so a
        // cancel() that comes before the wait is noticed as well.
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }
    std::optional<photo::Output> nextOutput() override {
        photo::Output out;
        // The counter moves on with each call, so the outputs come one at a time: progress, then
        // the result or the cancellation, then completion, and from the fourth call on nothing,
        // which ends the sequence.
        switch (step_++) {
        case 0:
            out.kind = photo::Output::Kind::requestProgress;
            out.fraction = 0.4;
            return out;
        case 1:
            if (hold_) {
                std::unique_lock lock(mutex_);
                // Blocks the calling thread until cancel() is called from another one. The
                // predicate guards against spurious wake-ups. A held session that nobody cancels
                // would stay here forever.
                changed_.wait(lock, [&] { return cancelled_; });
                out.kind = photo::Output::Kind::processingCancelled;
                return out;
            }
            // The file has to be complete before requestComplete names it, since the receiver may
            // open it as soon as it gets the output.
            photo::writeUsdz(squareModel(), destination_);
            out.kind = photo::Output::Kind::requestComplete;
            out.modelFile = destination_;
            return out;
        case 2:
            out.kind = photo::Output::Kind::processingComplete;
            return out;
        default:
            return std::nullopt;
        }
    }

private:
    // Chosen at construction and fixed for the session's life: true waits for cancel(), false
    // writes the model.
    bool hold_;
    int step_ = 0;
    fs::path destination_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
};

} // namespace

// Qt Test runs the private slots as test functions, initTestCase() before the others, and calls a
// slot once per row when a slot of the same name with _data exists. One instance serves the whole
// run, so files_ and saved_ carry over from one test to the next.
class ObjectReviewModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(files_.isValid());
        ObjectStore store(exportRoot());
        // Kept as a member so that exports() can open a second store on the same folder and find
        // this object there.
        saved_ = ObjectGeometry::demo();
        store.save(saved_);
    }

    // The rows pin down how colour mode, photo count, an existing photo model and device support
    // combine. An existing photo model switches off both the offer to build and the reconstruction
    // note, whatever the support.
    void texts_data() {
        QTest::addColumn<QString>("colorMode");
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("photoModel");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<bool>("photoModelNote");
        QTest::addColumn<QString>("reconstructionNote");
        QTest::addColumn<bool>("canBuild");
        QTest::addColumn<bool>("photosExport");
        const QString pure = QStringLiteral("Pure LiDAR");
        const QString colored = QStringLiteral("Colored");
        const QString mac = QStringLiteral(
            "For a detailed textured model, export source photos and reconstruct them on a "
            "compatible Mac. This device's colored result uses photo-derived vertex colors on "
            "the LiDAR geometry.");
        const QString reduced =
            QStringLiteral("Mobile reconstruction uses Apple's reduced detail level. Export "
                           "source photos for higher-detail desktop processing.");
        QTest::newRow("pure LiDAR")
            << pure << 0 << false << true << "2 measured surface triangles · Pure LiDAR · 0 photos"
            << false << QString() << false << false;
        // A pure LiDAR object gets no advice about reconstruction even on an unsupported device,
        // so the note depends on the colour mode too.
        QTest::newRow("pure LiDAR, unsupported device")
            << pure << 0 << false << false << "2 measured surface triangles · Pure LiDAR · 0 photos"
            << false << QString() << false << false;
        QTest::newRow("colored, unsupported device")
            << colored << 24 << false << false
            << "2 measured surface triangles · Colored · 24 photos" << false << mac << false
            << true;
        // The limit for building is 20 photos: this row is just enough and gets the offer with its
        // note, while the next one, with 19, gets neither. Exporting the photos is possible in
        // both.
        QTest::newRow("colored, 20 photos") << colored << 20 << false << true
                                            << "2 measured surface triangles · Colored · 20 photos"
                                            << false << reduced << true << true;
        QTest::newRow("colored, 19 photos") << colored << 19 << false << true
                                            << "2 measured surface triangles · Colored · 19 photos"
                                            << false << QString() << false << true;
        QTest::newRow("photo model")
            << colored << 30 << true << true << "2 measured surface triangles · Colored · 30 photos"
            << true << QString() << false << true;
        QTest::newRow("photo model, unsupported device")
            << colored << 30 << true << false
            << "2 measured surface triangles · Colored · 30 photos" << true << QString() << false
            << true;
    }
    void texts() {
        QFETCH(QString, colorMode);
        QFETCH(int, photos);
        QFETCH(bool, photoModel);
        QFETCH(bool, supported);
        QFETCH(QString, counts);
        QFETCH(bool, photoModelNote);
        QFETCH(QString, reconstructionNote);
        QFETCH(bool, canBuild);
        QFETCH(bool, photosExport);
        ObjectAsset asset = testing::sampleObject();
        asset.colorMode = colorMode.toStdString();
        asset.photoCount = photos;
        asset.hasPhotoModel = photoModel;
        ObjectStore store(fs::path(files_.path().toStdString()) / "Texts");
        ObjectReviewModel review(asset, store);
        // Our photo engine is supported from the start.
        QVERIFY(review.reconstructionSupported());
        // Attached after the first check and before the setter, so it counts just the change made
        // by the row. Setting true again is no change and must emit nothing; setting false must
        // emit once.
        QSignalSpy supportChanges(&review, &ObjectReviewModel::reconstructionSupportedChanged);
        review.setReconstructionSupported(supported);
        QCOMPARE(supportChanges.size(), supported ? 0 : 1);

        QCOMPARE(review.name(), QStringLiteral("Blue vase"));
        QCOMPARE(review.countsText(), counts);
        QCOMPARE(review.photoModelNote(),
                 photoModelNote ? QStringLiteral("Viewing the photo-reconstructed model. The "
                                                 "LiDAR surface is retained for separate export.")
                                : QString());
        QCOMPARE(review.reconstructionNote(), reconstructionNote);
        QCOMPARE(review.canBuildPhotoModel(), canBuild);
        QVERIFY(!review.reconstructing());
        QCOMPARE(review.canExportPhotos(), photosExport);
        QVERIFY(review.canExport());
        QVERIFY(review.canClose());
        QCOMPARE(review.notes(), QStringList({"first", "second \"quoted\""}));
    }

    // The merged buffers: poses applied, unit normals, colours after them.
    void buffers() {
        const ObjectMeshBuffers plain = ObjectMeshBuffers::build(testing::sampleObject());
        QVERIFY(!plain.colored);
        QCOMPARE(plain.vertexCount, 4);
        QCOMPARE(plain.triangleCount, 2);
        // An uncoloured vertex takes 6 floats, position then normal, so 4 vertices make 24 floats
        // or 96 bytes.
        QCOMPARE(plain.vertices.size(), 4 * 6 * qsizetype(sizeof(float)));

        const ObjectMeshBuffers buffers = ObjectMeshBuffers::build(coloredObject());
        QVERIFY(buffers.colored);
        QCOMPARE(buffers.vertexCount, 7);
        QCOMPARE(buffers.triangleCount, 3);
        const std::vector<float> v = floatsOf(buffers.vertices);
        // A coloured vertex takes 10 floats: position at offset 0, normal at 3, colour at 6.
        // Vertex i therefore starts at i * 10, and the second patch begins at vertex 4, float 40.
        QCOMPARE(v.size(), std::size_t(7 * 10));
        // The second patch's first vertex, moved 2 m along x, red 0.5.
        QCOMPARE(v[4 * 10 + 0], 2.0f);
        QCOMPARE(v[4 * 10 + 6], 0.5f);
        // The source blobs hold three channels; the fourth float is an alpha filled in as 1 by the
        // build.
        QCOMPARE(v[4 * 10 + 9], 1.0f);
        // Normals must have unit length for both patches, the moved one included.
        for (std::size_t i = 0; i < 7; ++i) {
            const QVector3D normal(v[i * 10 + 3], v[i * 10 + 4], v[i * 10 + 5]);
            QVERIFY(std::abs(normal.length() - 1) < 1e-5f);
        }
        // The fan zig-zags: its first triangle faces -z, its second +z, and
        // a vertex of only one of them takes that face's normal.
        QCOMPARE(QVector3D(v[1 * 10 + 3], v[1 * 10 + 4], v[1 * 10 + 5]), QVector3D(0, 0, -1));
        QCOMPARE(QVector3D(v[3 * 10 + 3], v[3 * 10 + 4], v[3 * 10 + 5]), QVector3D(0, 0, 1));
        // Indices are 32-bit, 4 bytes each. Those of the second patch are shifted by the 4
        // vertices before it, so its triangle 0, 1, 2 becomes 4, 5, 6.
        std::vector<std::uint32_t> indices(static_cast<std::size_t>(buffers.indices.size()) / 4);
        std::memcpy(indices.data(), buffers.indices.constData(), buffers.indices.size());
        QCOMPARE(indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
        // The bounds cover the posed vertices: without the second patch's 2 m shift the largest x
        // would be far below 2.2.
        QVERIFY(near(buffers.boundsMin, QVector3D(0, 0, 0)));
        QVERIFY(near(buffers.boundsMax, QVector3D(2.2f, 0.05f, 0)));

        ObjectAsset broken = coloredObject();
        // Leaves two patches with one colour blob. The build has to refuse this mismatch and not
        // read past the list.
        broken.vertexColors.pop_back();
        QVERIFY_THROWS_EXCEPTION(std::exception, ObjectMeshBuffers::build(broken));
    }

    // The first viewpoint: centre + (0.6, 0.4, 1.1) × size, looking at the
    // centre; orbiting keeps the distance, zooming is bounded.
    void loadAndCamera() {
        ObjectStore store(fs::path(files_.path().toStdString()) / "Load");
        ObjectAsset demo = ObjectGeometry::demo();
        ObjectReviewModel review(demo, store);
        QSignalSpy loading(&review, &ObjectReviewModel::loadingChanged);
        review.load();
        // load() switches loading on before it returns, while the result arrives through the event
        // loop. The spy therefore sees exactly two changes, on and off.
        QVERIFY(review.loading());
        QTRY_VERIFY(!review.loading());
        QCOMPARE(loading.size(), 2);
        QVERIFY(review.hasScene());
        QVERIFY(review.error().isEmpty());
        QVERIFY(!review.mesh()->empty());
        QVERIFY(!review.mesh()->colored());

        // Builds the same buffers independently to work out the expected centre and size. The size
        // is the diagonal of the bounds with a floor of 0.2, so a tiny object does not pull the
        // camera right up to it.
        const ObjectMeshBuffers buffers = ObjectMeshBuffers::build(demo);
        const QVector3D centre = (buffers.boundsMin + buffers.boundsMax) / 2;
        const float size = std::max(0.2f, (buffers.boundsMax - buffers.boundsMin).length());
        QVERIFY(near(review.centre(), centre));
        QVERIFY(near(review.cameraPosition(), centre + QVector3D(0.6f, 0.4f, 1.1f) * size));
        const auto looksAtCentre = [&] {
            // An unrotated camera looks along -z, so turning (0, 0, -1) by the camera's rotation
            // gives its line of sight, which must equal the direction from camera to centre.
            const QVector3D ahead = review.cameraRotation().rotatedVector(QVector3D(0, 0, -1));
            return near(ahead, (review.centre() - review.cameraPosition()).normalized(), 1e-4f);
        };
        QVERIFY(looksAtCentre());
        QCOMPARE(review.nearPlane(), 0.001f);
        QCOMPARE(review.farPlane(), 1000.0f);

        const float distance = (review.cameraPosition() - centre).length();
        review.orbit(90, 200); // the pitch stops short of the pole
        QVERIFY(std::abs((review.cameraPosition() - centre).length() - distance) < 1e-4f);
        QVERIFY(looksAtCentre());
        // Directly above the centre the height would equal the full distance, so a smaller height
        // shows that the pitch was held back before the pole, where the view direction would be
        // parallel to the up axis.
        QVERIFY(review.cameraPosition().y() - centre.y() < distance);
        // Both factors are far outside the range on purpose. The distance ends at 0.25 × size
        // going in and at 20 × size going out, and the wider tolerance for the second allows for
        // float rounding at the longer distance.
        review.zoom(1e-6f);
        QVERIFY(std::abs((review.cameraPosition() - centre).length() - 0.25f * size) < 1e-4f);
        review.zoom(1e9f);
        QVERIFY(std::abs((review.cameraPosition() - centre).length() - 20 * size) < 1e-3f);
        review.resetCamera();
        QVERIFY(near(review.cameraPosition(), centre + QVector3D(0.6f, 0.4f, 1.1f) * size));
    }

    void loadFailureIsShown() {
        ObjectStore store(fs::path(files_.path().toStdString()) / "Broken");
        ObjectAsset broken = coloredObject();
        broken.vertexColors.pop_back();
        // Constructing the model with inconsistent data is accepted; the error appears when load()
        // builds the buffers, and it is reported as text, not thrown at the caller.
        ObjectReviewModel review(broken, store);
        review.load();
        QTRY_VERIFY(!review.loading());
        QVERIFY(!review.hasScene());
        QVERIFY(review.mesh()->empty());
        QVERIFY(!review.error().isEmpty());
    }

    // Building the photo model: while it runs, "Objects" and the exports
    // are disabled and the build is not offered; a cancellation is copied
    // into the alert and changes nothing; a finished build replaces the
    // object, shows its notes and loads the textured model into view.
    void reconstruction() {
        ObjectStore store(fs::path(files_.path().toStdString()) / "Reconstruction");
        ObjectAsset asset = coloredObject();
        // Exactly the number of photos from which a build is offered; the sample object itself is
        // not relied on for this.
        asset.photoCount = 20;
        store.save(asset);
        // Shared between the test and the session factory, so that changing it later affects the
        // next session the factory makes. A bool captured by value would keep holding.
        auto hold = std::make_shared<bool>(true);
        ObjectReviewModel review(asset, store, nullptr,
                                 [hold](const fs::path&, photo::Configuration) {
                                     return std::make_unique<ScriptedSession>(*hold);
                                 });
        QVERIFY(review.canBuildPhotoModel());
        QSignalSpy assetChanges(&review, &ObjectReviewModel::assetChanged);

        review.buildPhotoModel();
        QVERIFY(review.reconstructing());
        QVERIFY(!review.canBuildPhotoModel());
        QVERIFY(!review.canClose());
        QVERIFY(!review.canExport());
        QVERIFY(!review.canExportPhotos());
        QVERIFY(review.reconstructionNote().isEmpty());
        // Waits until the session's first output has reached the model. The session then holds in
        // its second step, so the state stays put for the checks that follow.
        QTRY_COMPARE(review.reconstructionProgress(), 0.4);
        // A direct call, past the disabled button, must be refused as well.
        review.exportFile(QStringLiteral("obj"));
        QVERIFY(!review.exporting());
        review.cancelReconstruction();
        QTRY_VERIFY(!review.reconstructing());
        QCOMPARE(review.error(), QStringLiteral("Photo reconstruction was cancelled. Your surface "
                                                "scan and photos are saved."));
        QVERIFY(!review.hasPhotoModel());
        QVERIFY(review.canBuildPhotoModel());
        QVERIFY(review.canClose());
        QVERIFY(review.canExport());
        // The cancelled build left the object as it was, so nobody is told of a change, and the
        // count of 1 further down belongs to the second build alone.
        QCOMPARE(assetChanges.size(), 0);

        *hold = false;
        review.buildPhotoModel();
        // A new build clears the reconstruction's error, and the alert with it.
        QVERIFY(review.error().isEmpty());
        // The new object arrives before its textured mesh is in view. That is why hasPhotoModel()
        // is awaited here, and texturedScene() and the end of loading separately below.
        QTRY_VERIFY(review.hasPhotoModel());
        QCOMPARE(assetChanges.size(), 1);
        QVERIFY(!review.reconstructing());
        QVERIFY(review.error().isEmpty());
        QVERIFY(!review.canBuildPhotoModel());
        QVERIFY(!review.photoModelNote().isEmpty());
        // Reads the object back from the store: the result must be on disk and not just in the
        // model.
        QVERIFY(store.load(asset.id).hasPhotoModel);
        QTRY_VERIFY(review.texturedScene());
        QTRY_VERIFY(!review.loading());
        QVERIFY(!review.photoModel()->empty());
        // The square spans (0, 0, 0) to (1, 1, 0), so its centre is (0.5, 0.5, 0) and its diagonal
        // about 1.414. The camera has to be refitted to it, at about (1.349, 1.066, 1.556).
        QVERIFY(near(review.centre(), QVector3D(0.5f, 0.5f, 0)));
        QVERIFY(near(review.cameraPosition(),
                     QVector3D(0.5f, 0.5f, 0) +
                         QVector3D(0.6f, 0.4f, 1.1f) * QVector3D(1, 1, 0).length()));

        // Opened later, the object shows its photo model at once; a model
        // file that is gone is reported.
        ObjectReviewModel reopened(store.load(asset.id), store);
        reopened.load();
        QTRY_VERIFY(!reopened.loading());
        QVERIFY(reopened.texturedScene());
        QVERIFY(!reopened.photoModel()->empty());
        // Removes just the file. The stored record still says that there is a photo model, so
        // load() tries to open it and must name the file in its error.
        fs::remove(store.folder(asset.id) / "textured.usdz");
        ObjectReviewModel missing(store.load(asset.id), store);
        missing.load();
        QTRY_VERIFY(!missing.loading());
        QVERIFY(!missing.hasScene());
        QVERIFY(missing.error().contains(QStringLiteral("textured.usdz")));
    }

    // The photo model's buffers: one vertex per corner with its texture
    // coordinates, the atlas's rows unpadded.
    void photoModelBuffers() {
        photo::TexturedModel model = squareModel();
        model.atlas.data()[0] = 200;                  // red of the top-left texel
        // Addresses the second row by the atlas's stride, which may be larger than the 16 bytes of
        // its 4 texels. In the packed result the same texel has to be at byte 16.
        model.atlas.data()[model.atlas.stride] = 100; // red of the second row's first
        const vantrel::ObjectPhotoModelBuffers buffers =
            vantrel::ObjectPhotoModelBuffers::build(model);
        QCOMPARE(buffers.triangleCount, 2);
        const std::vector<float> v = floatsOf(buffers.vertices);
        // Two triangles × 3 corners = 6 vertices of 8 floats: position at 0, normal at 3, texture
        // coordinates at 6. Shared points are repeated, because their coordinates may differ from
        // corner to corner.
        QCOMPARE(v.size(), std::size_t(6 * 8));
        // The second triangle's last corner: point 3 with st (0, 1), facing +z.
        QCOMPARE(v[5 * 8 + 1], 1.0f);
        QCOMPARE(v[5 * 8 + 5], 1.0f);
        QCOMPARE(v[5 * 8 + 7], 1.0f);
        QCOMPARE(buffers.atlasSize, QSize(4, 4));
        QCOMPARE(buffers.atlas.size(), 4 * 4 * 4);
        QCOMPARE(std::uint8_t(buffers.atlas[0]), std::uint8_t(200));
        QCOMPARE(std::uint8_t(buffers.atlas[16]), std::uint8_t(100));
        // The points are numbered 0 to 3, so 4 is the first index out of range and must be
        // refused, not read.
        model.triangles[1][2] = 4;
        QVERIFY_THROWS_EXCEPTION(vantrel::HouseError,
                                 vantrel::ObjectPhotoModelBuffers::build(model));
    }

    // Each kind through the store, then the refusals: unknown kinds, photos
    // of an object without any, an object the store does not hold.
    void exports_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("extension");
        QTest::newRow("model") << "model"
                               << ".usdz";
        QTest::newRow("surface") << "surface"
                                 << ".usdz";
        QTest::newRow("obj") << "obj"
                             << ".obj";
    }
    void exports() {
        QFETCH(QString, kind);
        QFETCH(QString, extension);
        // Opens the folder filled by initTestCase(), so the rows share one stored object.
        ObjectStore store(exportRoot());
        ObjectReviewModel review(saved_, store);
        QSignalSpy shares(&review, &ObjectReviewModel::shareChanged);
        review.exportFile(kind);
        // The export is marked as running before exportFile() returns, which blocks a second one
        // until the event loop delivers the result.
        QVERIFY(review.exporting());
        QVERIFY(!review.canExport());
        QTRY_VERIFY(!review.exporting());
        QVERIFY2(review.error().isEmpty(), qPrintable(review.error()));
        QCOMPARE(shares.size(), 1);
        QVERIFY(review.share().has_value());
        QVERIFY(fs::is_regular_file(review.share()->location));
        // The file name is the stem made from the object's name plus the extension of the kind;
        // model and surface differ in content but both end in .usdz.
        QCOMPARE(QString::fromStdString(review.share()->location.filename().string()),
                 QString::fromStdString(ObjectStore::exportStem(saved_.name)) + extension);
        QCOMPARE(review.shareURL().toLocalFile(), review.shareText());
        // Emptying the text is how the interface dismisses the share, and it has to drop the share
        // itself.
        review.setShareText({});
        QVERIFY(!review.share());
    }

    void refusedExports() {
        ObjectStore store(fs::path(files_.path().toStdString()) / "Refused");
        ObjectAsset pure = testing::sampleObject(9);
        // No photos, and the object is not saved either, so the store has nothing to export for
        // it.
        pure.photoCount = 0;
        ObjectReviewModel review(pure, store);
        review.exportFile(QStringLiteral("photos"));
        QVERIFY(!review.exporting());
        QCOMPARE(review.error(), QStringLiteral("This scan has no source photos."));
        // Clears the previous message so that the next check cannot pass on a leftover text.
        review.setError({});
        review.exportFile(QStringLiteral("video"));
        QVERIFY(!review.exporting());
        QVERIFY(review.error().contains(QStringLiteral("video")));
        review.setError({});
        // Never saved: the store's own message, and no share.
        review.exportFile(QStringLiteral("surface"));
        // This refusal comes from the store and may arrive later, unlike the two above, which are
        // checked straight after the call.
        QTRY_VERIFY(!review.exporting());
        QVERIFY(!review.error().isEmpty());
        QVERIFY(!review.share());
    }

private:
    fs::path exportRoot() const { return fs::path(files_.path().toStdString()) / "Objects"; }

    // Deletes the directory and the stores in it when the test object is destroyed. initTestCase()
    // checks that it could be created.
    QTemporaryDir files_;
    ObjectAsset saved_;
};

// Supplies main() with an application object, which the event loop behind the QTRY macros needs.
// The .moc include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ObjectReviewModelTest)
#include "ObjectReviewModel_test.moc"
