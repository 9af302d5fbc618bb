#include "VantrelKit/ObjectCore/ObjectGeometry.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectCore/TestObjects.h"
#include "VantrelKit/ObjectView/qt/ObjectMeshGeometry.h"
#include "VantrelKit/ObjectView/qt/ObjectReviewModel.h"

#include <cstring>
#include <filesystem>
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
    ObjectAsset asset = testing::sampleObject(7);
    asset.name = "Tea pot";
    asset.colorMode = std::string(ObjectAsset::colored);
    asset.mesh = {testing::fanPatch(101, 4),
                  testing::fanPatch(102, 3,
                                    vantrel::Pose(vantrel::Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                                                   0, 2, 0, 0, 1}))};
    asset.vertexColors = {testing::colorBlob({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}),
                          testing::colorBlob({0.5f, 0.5f, 0.5f, 0.2f, 0.3f, 0.4f, 1, 1, 0})};
    asset.photoCount = 3;
    return asset;
}

std::vector<float> floatsOf(const QByteArray& bytes) {
    std::vector<float> values(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
    return values;
}

bool near(const QVector3D& a, const QVector3D& b, float tolerance = 1e-4f) {
    return (a - b).length() <= tolerance;
}

} // namespace

class ObjectReviewModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(files_.isValid());
        ObjectStore store(exportRoot());
        saved_ = ObjectGeometry::demo();
        store.save(saved_);
    }

    void texts_data() {
        QTest::addColumn<QString>("colorMode");
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("photoModel");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<bool>("photoModelNote");
        QTest::addColumn<bool>("reconstructionNote");
        QTest::addColumn<bool>("photosExport");
        const QString pure = QStringLiteral("Pure LiDAR");
        const QString colored = QStringLiteral("Colored");
        QTest::newRow("pure LiDAR")
            << pure << 0 << false << false << "2 measured surface triangles · Pure LiDAR · 0 photos"
            << false << false << false;
        QTest::newRow("colored, no photo model")
            << colored << 24 << false << false
            << "2 measured surface triangles · Colored · 24 photos" << false << true << true;
        QTest::newRow("colored, supported device") << colored << 24 << false << true
                                                   << "2 measured surface triangles · Colored · "
                                                      "24 photos"
                                                   << false << false << true;
        QTest::newRow("photo model")
            << colored << 30 << true << false
            << "2 measured surface triangles · Colored · 30 photos" << true << false << true;
    }
    void texts() {
        QFETCH(QString, colorMode);
        QFETCH(int, photos);
        QFETCH(bool, photoModel);
        QFETCH(bool, supported);
        QFETCH(QString, counts);
        QFETCH(bool, photoModelNote);
        QFETCH(bool, reconstructionNote);
        QFETCH(bool, photosExport);
        ObjectAsset asset = testing::sampleObject();
        asset.colorMode = colorMode.toStdString();
        asset.photoCount = photos;
        asset.hasPhotoModel = photoModel;
        ObjectStore store(fs::path(files_.path().toStdString()) / "Texts");
        ObjectReviewModel review(asset, store);
        QSignalSpy supportChanges(&review, &ObjectReviewModel::reconstructionSupportedChanged);
        review.setReconstructionSupported(supported);
        QCOMPARE(supportChanges.size(), supported ? 1 : 0);

        QCOMPARE(review.name(), QStringLiteral("Blue vase"));
        QCOMPARE(review.countsText(), counts);
        QCOMPARE(review.photoModelNote(),
                 photoModelNote ? QStringLiteral("Viewing the photo-reconstructed model. The "
                                                 "LiDAR surface is retained for separate export.")
                                : QString());
        QCOMPARE(review.reconstructionNote(),
                 reconstructionNote
                     ? QStringLiteral("For a detailed textured model, export source photos and "
                                      "reconstruct them on a compatible Mac. This device's "
                                      "colored result uses photo-derived vertex colors on the "
                                      "LiDAR geometry.")
                     : QString());
        QCOMPARE(review.canExportPhotos(), photosExport);
        QVERIFY(review.canExport());
        QCOMPARE(review.notes(), QStringList({"first", "second \"quoted\""}));
    }

    // The merged buffers: poses applied, unit normals, colours after them.
    void buffers() {
        const ObjectMeshBuffers plain = ObjectMeshBuffers::build(testing::sampleObject());
        QVERIFY(!plain.colored);
        QCOMPARE(plain.vertexCount, 4);
        QCOMPARE(plain.triangleCount, 2);
        QCOMPARE(plain.vertices.size(), 4 * 6 * qsizetype(sizeof(float)));

        const ObjectMeshBuffers buffers = ObjectMeshBuffers::build(coloredObject());
        QVERIFY(buffers.colored);
        QCOMPARE(buffers.vertexCount, 7);
        QCOMPARE(buffers.triangleCount, 3);
        const std::vector<float> v = floatsOf(buffers.vertices);
        QCOMPARE(v.size(), std::size_t(7 * 10));
        // The second patch's first vertex, moved 2 m along x, red 0.5.
        QCOMPARE(v[4 * 10 + 0], 2.0f);
        QCOMPARE(v[4 * 10 + 6], 0.5f);
        QCOMPARE(v[4 * 10 + 9], 1.0f);
        for (std::size_t i = 0; i < 7; ++i) {
            const QVector3D normal(v[i * 10 + 3], v[i * 10 + 4], v[i * 10 + 5]);
            QVERIFY(std::abs(normal.length() - 1) < 1e-5f);
        }
        // The fan zig-zags: its first triangle faces -z, its second +z, and
        // a vertex of only one of them takes that face's normal.
        QCOMPARE(QVector3D(v[1 * 10 + 3], v[1 * 10 + 4], v[1 * 10 + 5]), QVector3D(0, 0, -1));
        QCOMPARE(QVector3D(v[3 * 10 + 3], v[3 * 10 + 4], v[3 * 10 + 5]), QVector3D(0, 0, 1));
        std::vector<std::uint32_t> indices(static_cast<std::size_t>(buffers.indices.size()) / 4);
        std::memcpy(indices.data(), buffers.indices.constData(), buffers.indices.size());
        QCOMPARE(indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
        QVERIFY(near(buffers.boundsMin, QVector3D(0, 0, 0)));
        QVERIFY(near(buffers.boundsMax, QVector3D(2.2f, 0.05f, 0)));

        ObjectAsset broken = coloredObject();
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
        QVERIFY(review.loading());
        QTRY_VERIFY(!review.loading());
        QCOMPARE(loading.size(), 2);
        QVERIFY(review.hasScene());
        QVERIFY(review.error().isEmpty());
        QVERIFY(!review.mesh()->empty());
        QVERIFY(!review.mesh()->colored());

        const ObjectMeshBuffers buffers = ObjectMeshBuffers::build(demo);
        const QVector3D centre = (buffers.boundsMin + buffers.boundsMax) / 2;
        const float size = std::max(0.2f, (buffers.boundsMax - buffers.boundsMin).length());
        QVERIFY(near(review.centre(), centre));
        QVERIFY(near(review.cameraPosition(), centre + QVector3D(0.6f, 0.4f, 1.1f) * size));
        const auto looksAtCentre = [&] {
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
        QVERIFY(review.cameraPosition().y() - centre.y() < distance);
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
        ObjectReviewModel review(broken, store);
        review.load();
        QTRY_VERIFY(!review.loading());
        QVERIFY(!review.hasScene());
        QVERIFY(review.mesh()->empty());
        QVERIFY(!review.error().isEmpty());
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
        ObjectStore store(exportRoot());
        ObjectReviewModel review(saved_, store);
        QSignalSpy shares(&review, &ObjectReviewModel::shareChanged);
        review.exportFile(kind);
        QVERIFY(review.exporting());
        QVERIFY(!review.canExport());
        QTRY_VERIFY(!review.exporting());
        QVERIFY2(review.error().isEmpty(), qPrintable(review.error()));
        QCOMPARE(shares.size(), 1);
        QVERIFY(review.share().has_value());
        QVERIFY(fs::is_regular_file(review.share()->location));
        QCOMPARE(QString::fromStdString(review.share()->location.filename().string()),
                 QString::fromStdString(ObjectStore::exportStem(saved_.name)) + extension);
        QCOMPARE(review.shareURL().toLocalFile(), review.shareText());
        review.setShareText({});
        QVERIFY(!review.share());
    }

    void refusedExports() {
        ObjectStore store(fs::path(files_.path().toStdString()) / "Refused");
        ObjectAsset pure = testing::sampleObject(9);
        pure.photoCount = 0;
        ObjectReviewModel review(pure, store);
        review.exportFile(QStringLiteral("photos"));
        QVERIFY(!review.exporting());
        QCOMPARE(review.error(), QStringLiteral("This scan has no source photos."));
        review.setError({});
        review.exportFile(QStringLiteral("video"));
        QVERIFY(!review.exporting());
        QVERIFY(review.error().contains(QStringLiteral("video")));
        review.setError({});
        // Never saved: the store's own message, and no share.
        review.exportFile(QStringLiteral("surface"));
        QTRY_VERIFY(!review.exporting());
        QVERIFY(!review.error().isEmpty());
        QVERIFY(!review.share());
    }

private:
    fs::path exportRoot() const { return fs::path(files_.path().toStdString()) / "Objects"; }

    QTemporaryDir files_;
    ObjectAsset saved_;
};

QTEST_MAIN(ObjectReviewModelTest)
#include "ObjectReviewModel_test.moc"
