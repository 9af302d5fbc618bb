/*
 * Runs the photo engine on synthetic photos whose true appearance is known and judges the textured
 * models it writes. Most of the picture tests follow one path: write photos and camera records,
 * let a session make a package, read the package back, draw the model from a chosen camera and
 * score it against the scene's own photo. Others check the order of outputs, cancelling, failing
 * requests and the messages for unusable input. Photos go into an inner folder and results beside
 * it, which lets a test look for stray files.
 */
#include "platform/base/LittleEndian.h"
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "platform/photogrammetry/ObjectPhotos.h"
#include "platform/photogrammetry/PhotogrammetrySession.h"
#include "platform/photogrammetry/UsdzModel.h"
#include "platform/zip/ZipWriter.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::photogrammetry;

namespace {

// The pixel count asked for in the first test depends on this size: 10000 of 76800 pixels is about
// 13 percent.
constexpr int photoWidth = 320;
constexpr int photoHeight = 240;

// Gives each test a temporary folder and a scene of its own, so no test sees another's files.
// Results belong in `root_`, next to `images_` and not inside it, to keep them apart from the
// input photos.
class PhotoEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the X characters, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/photo-engine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        images_ = root_ / "Images";
        fs::create_directories(images_);
    }
    void TearDown() override { fs::remove_all(root_); }

    Configuration configuration() const {
        Configuration c;
        // The surface comes from the same scene as the photos and lies in the frame of their
        // camera records; texture and geometry would not line up otherwise.
        c.surface = scene_.surface();
        return c;
    }

    // Every output of a run, in order, up to its last.
    static std::vector<Output> drain(PhotogrammetrySession& session) {
        std::vector<Output> outputs;
        // An empty result from nextOutput() ends the list.
        while (auto output = session.nextOutput())
            outputs.push_back(*output);
        return outputs;
    }

    synthetic::ObjectScene scene_;
    fs::path root_, images_;
};

struct ZipEntry {
    std::string name;
    std::uint16_t method = 0;
    std::size_t dataOffset = 0;
    std::size_t size = 0;
};

// Walks the local headers from the start of the file: 30 fixed bytes, the name, the extra field,
// then the data. It stops at the first other signature, normally the central directory. The sizes
// must stand in the local header, so an entry that gives them after its data cannot be walked.
std::vector<ZipEntry> zipEntries(const Bytes& bytes) {
    std::vector<ZipEntry> entries;
    std::size_t at = 0;
    // The first condition keeps the fixed header fields inside the buffer.
    while (at + 30 <= bytes.size() && loadLittle32(bytes.data() + at) == 0x04034b50u) {
        const std::uint8_t* h = bytes.data() + at;
        ZipEntry e;
        e.method = loadLittle16(h + 8);
        // Offset 22 holds the uncompressed size. It equals the stored length because the entries
        // are not compressed, which the test checks through `method`.
        e.size = loadLittle32(h + 22);
        const std::size_t nameLength = loadLittle16(h + 26);
        e.name.assign(reinterpret_cast<const char*>(h + 30), nameLength);
        // The extra field moves the data along. A header at 0 with a 10-byte name and 24 extra
        // bytes puts the data at 64.
        e.dataOffset = at + 30 + nameLength + loadLittle16(h + 28);
        at = e.dataOffset + e.size;
        entries.push_back(e);
    }
    return entries;
}

// The model seen from a photo's camera must look like the photo over the
// object: a wrong texture coordinate, a flipped t, a photo that does not see
// the triangle or one whose view is blocked all paint the wrong colours there.
TEST_F(PhotoEngine, ModelLooksLikeThePhotosFromTheirCameras) {
    const auto cameras = scene_.writePhotos(images_, 12, photoWidth, photoHeight);
    PhotogrammetrySession session(images_, configuration());
    const fs::path destination = root_ / "textured.usdz";
    const fs::path preview = root_ / "preview.usdz";
    // The second request has another detail level, so the outputs of both must come in the order
    // asked for, and the atlas sizes can be compared.
    session.process({{destination, Detail::medium}, {preview, Detail::preview}});
    const auto outputs = drain(session);
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs.back().kind, Output::Kind::processingComplete);

    // For each request in turn, progress only rises and reaches 1 before the
    // model is announced.
    std::vector<fs::path> completed;
    double last = 0;
    // Leaves out the last output, which is the end of the whole run and was checked above.
    for (std::size_t i = 0; i + 1 < outputs.size(); ++i) {
        const Output& o = outputs[i];
        if (o.kind == Output::Kind::requestProgress) {
            EXPECT_GE(o.fraction, last);
            last = o.fraction;
        } else {
            ASSERT_EQ(o.kind, Output::Kind::requestComplete) << o.message;
            EXPECT_EQ(last, 1.0);
            completed.push_back(o.modelFile);
            // Progress starts again from 0 for the next request.
            last = 0;
        }
    }
    EXPECT_EQ(completed, (std::vector<fs::path>{destination, preview}));
    // Preview detail samples the photos at a quarter of their density.
    const Image previewAtlas = readUsdz(preview).atlas;
    const Image mediumAtlas = readUsdz(destination).atlas;
    // Multiplying the smaller side by 4 avoids a rounding division: the preview atlas must have
    // less than a quarter of the medium one's pixels.
    EXPECT_LT(std::size_t(previewAtlas.width) * previewAtlas.height * 4,
              std::size_t(mediumAtlas.width) * mediumAtlas.height);

    // The package as USDZ readers need it.
    const Bytes bytes = files::readAll(destination);
    const auto entries = zipEntries(bytes);
    // A fatal check, because both entries are indexed below. Their order counts too: the first
    // file in a USDZ package is the layer that readers open.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, usdLayerName);
    EXPECT_EQ(entries[1].name, atlasEntryName);
    for (const auto& e : entries) {
        EXPECT_EQ(e.method, 0) << e.name;
        // Uncompressed data at a multiple of 64 bytes can be used straight from the mapped
        // package.
        EXPECT_EQ(e.dataOffset % 64, 0u) << e.name;
    }
    const std::string text(reinterpret_cast<const char*>(bytes.data() + entries[0].dataOffset),
                           entries[0].size);
    // Each part is searched for by itself, so its exact spacing matters but its place in the layer
    // does not. The connection paths contain the names of the prims, so renaming a prim means
    // changing them together.
    for (const char* part :
         {"#usda 1.0", "defaultPrim = \"Object\"", "metersPerUnit = 1", "upAxis = \"Y\"",
          "interpolation = \"faceVarying\"", "rel material:binding = </Object/Materials/Atlas>",
          "token outputs:surface.connect = </Object/Materials/Atlas/Surface.outputs:surface>",
          "uniform token info:id = \"UsdPreviewSurface\"",
          "color3f inputs:diffuseColor.connect = </Object/Materials/Atlas/Texture.outputs:rgb>",
          "uniform token info:id = \"UsdUVTexture\"", "asset inputs:file = @textures/atlas.png@",
          "token inputs:sourceColorSpace = \"sRGB\"",
          "float2 inputs:st.connect = </Object/Materials/Atlas/Reader.outputs:result>",
          "uniform token info:id = \"UsdPrimvarReader_float2\"", "string inputs:varname = \"st\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;

    const TexturedModel model = readUsdz(destination);
    const Configuration c = configuration();
    // Texturing must leave the geometry alone. Since coordinates belong to face corners, no point
    // has to be doubled where two charts meet.
    EXPECT_EQ(model.points.size(), c.surface.vertices.size());
    ASSERT_EQ(model.triangles.size(), c.surface.triangles.size());
    // The atlas is decoded once through the reader and once straight from the entry's bytes, which
    // ties the offsets found above to the real image.
    EXPECT_EQ(
        model.atlas.width,
        ImageFile::decode(ByteView(bytes).subspan(entries[1].dataOffset, entries[1].size)).width);

    // From the cameras of two photos used and from one between them.
    struct View {
        const char* name;
        CameraRecord camera;
    };
    const std::vector<View> views{
        {"photo 0", cameras[0]},
        {"photo 7", cameras[7]},
        {"held out", scene_.camera(13.0, photoWidth, photoHeight, "held-out.jpg")}};
    for (const View& view : views) {
        std::vector<std::uint8_t> covered;
        const Image drawn = synthetic::renderModel(model, view.camera, covered);
        auto mask = scene_.objectMask(view.camera);
        std::size_t compared = 0;
        for (std::size_t i = 0; i < mask.size(); ++i) {
            // A pixel counts when the scene shows a scanned shape there and the model was drawn
            // there, so the background stays out of the score.
            mask[i] = mask[i] && covered[i];
            compared += mask[i];
        }
        // Guards the score below: psnr() over no pixels is infinite and would pass any limit.
        EXPECT_GT(compared, 10000u) << view.name;
        const double figure = synthetic::psnr(drawn, scene_.photo(view.camera), mask);
        // 23 dB means a mean square error of about 326, or roughly 18 levels out of 255 per
        // channel.
        EXPECT_GT(figure, 23.0) << view.name;
        std::printf("%s: PSNR %.2f dB over %zu pixels\n", view.name, figure, compared);
    }
}

// A wall seen head-on from near, with a red block between that camera and
// the wall, and obliquely from farther away past the block: the near photo
// wins on size everywhere, so the wall behind the block keeps its own
// colours in the oblique view only if the choice tests occlusion.
TEST_F(PhotoEngine, HiddenSurfaceTakesItsColoursFromAPhotoThatSeesIt) {
    // The block at z = 0.4 stands between the wall at z = 0 and the near camera at z = 1, so it
    // covers the middle of the wall in that photo. Red on a blue and cream wall makes a wrong
    // choice cost many decibels.
    const synthetic::ObjectScene scene(depth::sim::Scene::parse(R"({"name": "occlusion", "shapes": [
            {"kind": "plane", "name": "Wall", "size": [1, 1], "position": [0, 1, 0],
             "texture": {"pattern": "checker", "colorA": [0.15, 0.35, 0.75],
                         "colorB": [0.95, 0.93, 0.88], "scale": 0.1}},
            {"kind": "box", "name": "Block", "size": [0.3, 0.3, 0.1], "position": [0, 1, 0.4],
             "texture": {"pattern": "solid", "colorA": [0.8, 0.1, 0.1]}}],
            "camera": {"keys": [{"time": 0, "position": [0, 1, 1], "lookAt": [0, 1, 0]}]}})"),
                                       {"Wall", "Block"}, depth::Vec3{0, 1, 0});
    const depth::Vec3 wall{0, 1, 0};
    const CameraRecord near =
        scene.camera(depth::Vec3{0, 1, 1}, wall, photoWidth, photoHeight, "image_0000.jpg");
    // About 1.7 from the wall's centre against 1 for the near camera, so the wall is smaller in
    // this photo and seen at an angle.
    const CameraRecord oblique =
        scene.camera(depth::Vec3{1.2f, 1, 1.2f}, wall, photoWidth, photoHeight, "image_0001.jpg");
    scene.writePhotos(images_, {near, oblique});
    Configuration configuration;
    // A finer cut than the default 0.05 leaves fewer triangles partly hidden by the block.
    configuration.surface = scene.surface(0.04f);
    PhotogrammetrySession session(images_, configuration);
    const fs::path destination = root_ / "textured.usdz";
    session.process({{destination, Detail::medium}});
    const auto outputs = drain(session);
    // The run's own end comes last, so the output before it tells how the single request ended.
    ASSERT_EQ(outputs[outputs.size() - 2].kind, Output::Kind::requestComplete);
    const TexturedModel model = readUsdz(destination);

    std::vector<std::uint8_t> covered;
    // Drawn from the oblique camera because the near one cannot see the part of the wall in
    // question: red painted behind the block would go unnoticed there.
    const Image drawn = synthetic::renderModel(model, oblique, covered);
    auto mask = scene.objectMask(oblique);
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = mask[i] && covered[i];
    const double figure = synthetic::psnr(drawn, scene.photo(oblique), mask);
    EXPECT_GT(figure, 24.0);
    std::printf("oblique view: PSNR %.2f dB\n", figure);
}

// Two photos of a plain wall, one a third darker (another exposure): the
// model seen from between them must not step from one brightness to the
// other where the charts meet.
TEST_F(PhotoEngine, SeamsBetweenPhotosOfDifferentExposureAreLevelled) {
    // One solid colour, so a sharp step in the drawn wall comes from the photos and not from a
    // pattern.
    const synthetic::ObjectScene scene(depth::sim::Scene::parse(R"({"name": "seam", "shapes": [
            {"kind": "plane", "name": "Wall", "size": [1, 0.6], "position": [0, 1, 0],
             "texture": {"pattern": "solid", "colorA": [0.8, 0.7, 0.6]}}],
            "camera": {"keys": [{"time": 0, "position": [0, 1, 1], "lookAt": [0, 1, 0]}]}})"),
                                       {"Wall"}, depth::Vec3{0, 1, 0});
    const depth::Vec3 wall{0, 1, 0};
    // The two cameras mirror each other about the wall's middle, so neither has the advantage in
    // distance over the whole wall.
    const CameraRecord left =
        scene.camera(depth::Vec3{-0.5f, 1, 1.2f}, wall, photoWidth, photoHeight, "image_0000.jpg");
    const CameraRecord right =
        scene.camera(depth::Vec3{0.5f, 1, 1.2f}, wall, photoWidth, photoHeight, "image_0001.jpg");
    scene.writePhotos(images_, {left, right});
    Image darker = scene.photo(right);
    // Works on a fresh rendering and not on the JPEG just written, so the photo is compressed
    // once. A value of 150 becomes 100; the product is computed as int and does not overflow a
    // byte.
    for (int y = 0; y < darker.height; ++y)
        for (int x = 0; x < darker.width; ++x)
            for (int k = 0; k < 3; ++k)
                darker.pixel(x, y)[k] = std::uint8_t(darker.pixel(x, y)[k] * 2 / 3);
    // Must follow writePhotos(), whose bright version it replaces. The camera file stays valid, as
    // name and size are the same.
    ImageFile::write(darker, images_ / right.file, ImageFile::Format::jpeg, 95);

    Configuration configuration;
    configuration.surface = scene.surface(0.04f);
    // The largest brightness step between neighbouring pixels of the wall
    // drawn from straight in front.
    const auto largestStep = [&](bool levelSeams) {
        // Calls the model builder directly, without a session, so that the levelling can be
        // switched off for comparison.
        const auto cameras = readCameraFile(images_);
        // A positive `side` asks for a reduced picture, anything else for the full photo. The
        // index refers to `cameras`, which therefore has to outlive the loader.
        const PhotoLoader load = [&](std::size_t i, int side) {
            const Bytes bytes = files::readAll(images_ / cameras[i].file);
            return side > 0 ? ImageFile::thumbnail(bytes, side) : ImageFile::decode(bytes);
        };
        AtlasOptions options;
        options.levelSeams = levelSeams;
        const TexturedModel model =
            buildTexturedModel(configuration.surface, cameras, load, options, {});
        std::vector<std::uint8_t> covered;
        const CameraRecord front =
            scene.camera(depth::Vec3{0, 1, 1.1f}, wall, photoWidth, photoHeight, "front.jpg");
        const Image drawn = synthetic::renderModel(model, front, covered);
        // Inside the wall only: its outline mixes with the background in
        // the photos themselves.
        const auto inside = [&](int x, int y) {
            // The window reaches one pixel farther to the right because the step compares x with x
            // + 1, and both need a margin of two covered pixels.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 3; ++dx)
                    if (!covered[std::size_t(y + dy) * drawn.width + x + dx])
                        return false;
            return true;
        };
        // One channel is enough, since the darker photo has all three scaled alike. The loop
        // bounds keep the window of inside() within the image.
        int step = 0;
        for (int y = 2; y + 2 < drawn.height; ++y)
            for (int x = 2; x + 3 < drawn.width; ++x)
                if (inside(x, y))
                    step = std::max(
                        step, std::abs(int(drawn.pixel(x, y)[1]) - int(drawn.pixel(x + 1, y)[1])));
        return step;
    };
    // Both figures come from the same photos and the same view, so the option alone makes the
    // difference.
    const int unlevelled = largestStep(false);
    const int levelled = largestStep(true);
    // A photo a third darker turns a level of 180 into 120, a step of 60, so 40 is passed clearly.
    // Without this check the next one could pass on photos that show no seam at all. The limit of
    // 16 leaves room for small differences such as JPEG noise.
    EXPECT_GT(unlevelled, 40); // the fixture does show a seam
    EXPECT_LT(levelled, 16);
    std::printf("largest step: %d unlevelled, %d levelled\n", unlevelled, levelled);
}

// A close photo that is blurred (camera shake) and a sharp one from a third
// farther: size alone would take the close one; the model must keep the detail
// of the sharp one.
TEST_F(PhotoEngine, PrefersASharpPhotoToACloserBlurredOne) {
    // Measured from this point the cameras are about 0.99 and 0.72 away, a ratio of 1.37.
    const depth::Vec3 vase{1.4f, 0.88f, 1.4f};
    const CameraRecord far = scene_.camera(depth::Vec3{1.4f, 1.15f, 2.35f}, vase, photoWidth,
                                           photoHeight, "image_0000.jpg");
    const CameraRecord close = scene_.camera(depth::Vec3{1.4f, 1.05f, 2.1f}, vase, photoWidth,
                                             photoHeight, "image_0001.jpg");
    scene_.writePhotos(images_, {far, close});
    // Kept as the reference for the score; the engine itself gets just the blurred version of this
    // view.
    const Image sharp = scene_.photo(close);
    Image blurred = sharp;
    constexpr int radius = 3;
    // A box blur over 7 × 7 pixels that reads from `sharp` and writes to `blurred`, so results do
    // not feed into later sums. Near the border it divides by the samples that exist: 16 in a
    // corner, 49 inside.
    for (int y = 0; y < sharp.height; ++y)
        for (int x = 0; x < sharp.width; ++x)
            for (int k = 0; k < 3; ++k) {
                int sum = 0, n = 0;
                for (int dy = -radius; dy <= radius; ++dy)
                    for (int dx = -radius; dx <= radius; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx >= 0 && sy >= 0 && sx < sharp.width && sy < sharp.height) {
                            sum += sharp.pixel(sx, sy)[k];
                            ++n;
                        }
                    }
                blurred.pixel(x, y)[k] = std::uint8_t(sum / n);
            }
    // Replaces the sharp file that writePhotos() made, so the order of the two matters.
    ImageFile::write(blurred, images_ / close.file, ImageFile::Format::jpeg, 95);

    PhotogrammetrySession session(images_, configuration());
    const fs::path destination = root_ / "textured.usdz";
    session.process({{destination, Detail::medium}});
    const auto outputs = drain(session);
    ASSERT_EQ(outputs[outputs.size() - 2].kind, Output::Kind::requestComplete);
    const TexturedModel model = readUsdz(destination);
    std::vector<std::uint8_t> covered;
    const Image drawn = synthetic::renderModel(model, close, covered);
    auto mask = scene_.objectMask(close);
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = mask[i] && covered[i];
    const double figure = synthetic::psnr(drawn, sharp, mask);
    // The baseline: about what the model could reach if it copied the close photo.
    const double blurredFigure = synthetic::psnr(blurred, sharp, mask);
    std::printf("close view: PSNR %.2f dB, the blurred photo itself %.2f dB\n", figure,
                blurredFigure);
    // 2 dB more means a mean square error about 1.6 times smaller, which cannot come from the
    // blurred photo alone.
    EXPECT_GT(figure, blurredFigure + 2);
}

TEST_F(PhotoEngine, CancelledRunLeavesNoFile) {
    scene_.writePhotos(images_, 6, photoWidth, photoHeight);
    PhotogrammetrySession session(images_, configuration());
    const fs::path destination = root_ / "textured.usdz";
    session.process({{destination, Detail::full}});
    // Cancels before any output has been taken; the run must still end with an output of its own,
    // so that drain() returns.
    session.cancel();
    const auto outputs = drain(session);
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs.back().kind, Output::Kind::processingCancelled);
    for (const auto& o : outputs)
        EXPECT_NE(o.kind, Output::Kind::requestComplete);
    EXPECT_FALSE(session.isProcessing());
    // Anything beside the photo folder fails the test, including a half-written file under a
    // temporary name.
    for (const auto& entry : fs::directory_iterator(root_))
        EXPECT_EQ(entry.path().filename(), "Images") << entry.path();

    // The session can run again afterwards.
    session.process({{destination, Detail::preview}});
    // The first drain() took the outputs of the cancelled run, so this list belongs to the second
    // one.
    const auto again = drain(session);
    EXPECT_EQ(again.back().kind, Output::Kind::processingComplete);
    EXPECT_TRUE(fs::exists(destination));
}

TEST_F(PhotoEngine, RequestThatCannotBeWrittenIsReportedAndOthersGoOn) {
    scene_.writePhotos(images_, 4, photoWidth, photoHeight);
    PhotogrammetrySession session(images_, configuration());
    const fs::path nowhere = root_ / "missing folder" / "textured.usdz";
    const fs::path destination = root_ / "textured.usdz";
    // The failing request goes first, so the second one shows that the session carries on after an
    // error.
    session.process({{nowhere, Detail::preview}, {destination, Detail::preview}});
    std::vector<Output> ends;
    for (const Output& o : drain(session))
        if (o.kind != Output::Kind::requestProgress)
            ends.push_back(o);
    // One end per request and one for the run. The run still counts as complete although a request
    // failed.
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].kind, Output::Kind::requestError);
    // The message names the file alone, without its folder.
    EXPECT_NE(ends[0].message.find("“textured.usdz” could not be made"), std::string::npos)
        << ends[0].message;
    EXPECT_EQ(ends[1].kind, Output::Kind::requestComplete);
    EXPECT_EQ(ends[2].kind, Output::Kind::processingComplete);
    // The engine must not create the parent folder to make the request succeed.
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
    EXPECT_TRUE(fs::exists(destination));
}

TEST_F(PhotoEngine, RefusesInputItCannotUse) {
    const Image photo(8, 8);
    // `prepare` gets a folder that already exists and brings it into the state to be refused;
    // `message` is a part of the expected text, not the whole.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        bool withSurface;
        const char* message;
    };
    // Each case breaks one condition and supplies what the checks before it need, so the message
    // shows which check refused. The lambdas hold `photo` by reference, so it must outlive this
    // list.
    const std::vector<Case> cases{
        {"missing folder", [](const fs::path& f) { fs::remove_all(f); }, true, "does not exist"},
        {"no photos", [](const fs::path&) {}, true, "has no JPEG photos"},
        {"no camera file",
         [&](const fs::path& f) {
             ImageFile::write(photo, f / "image_0000.jpg", ImageFile::Format::jpeg);
         },
         true, "no camera file"},
        {"camera file names a missing photo",
         [&](const fs::path& f) {
             ImageFile::write(photo, f / "image_0000.jpg", ImageFile::Format::jpeg);
             // Matches the 8 × 8 photo, with a focal length of 8 and the centre at 4, 4, so the
             // file name is the one thing wrong.
             CameraRecord r{"image_0001.jpg", {}, 8, 8, 8, 8, 4, 4};
             writeCameraFile(f, {r});
         },
         true, "not there: “image_0001.jpg”"},
        {"photo without a camera record",
         [&](const fs::path& f) {
             ImageFile::write(photo, f / "image_0000.jpg", ImageFile::Format::jpeg);
             ImageFile::write(photo, f / "image_0001.jpg", ImageFile::Format::jpeg);
             writeCameraFile(f, {CameraRecord{"image_0000.jpg", {}, 8, 8, 8, 8, 4, 4}});
         },
         true, "“image_0001.jpg” has no camera record"},
        {"camera pose that is not rigid",
         [&](const fs::path& f) {
             ImageFile::write(photo, f / "image_0000.jpg", ImageFile::Format::jpeg);
             CameraRecord r{
                 "image_0000.jpg", depth::Mat4::translation({0, 0, 1}), 8, 8, 8, 8, 4, 4};
             // Doubling one entry stretches the x axis, so the matrix is no longer a rotation
             // although its translation is still valid.
             r.cameraToObject(0, 0) = 2;
             writeCameraFile(f, {r});
         },
         true, "not a rotation and a move"},
        {"damaged camera file",
         [&](const fs::path& f) {
             ImageFile::write(photo, f / "image_0000.jpg", ImageFile::Format::jpeg);
             // Written by hand, as writeCameraFile() takes records and could not produce broken
             // JSON like this.
             files::writeAtomically(f / cameraFileName, std::string_view("{\"cameras\": [{]"));
         },
         true, "camera file cannot be used"},
        {"no surface",
         [&](const fs::path& f) {
             ImageFile::write(photo, f / "image_0000.jpg", ImageFile::Format::jpeg);
             writeCameraFile(f, {CameraRecord{"image_0000.jpg", {}, 8, 8, 8, 8, 4, 4}});
         },
         false, "needs the scanned surface"},
    };
    for (const Case& c : cases) {
        const fs::path folder = root_ / c.name;
        fs::create_directories(folder);
        // Runs after the folder is created, because the first case removes it again.
        c.prepare(folder);
        Configuration configuration;
        if (c.withSurface)
            configuration.surface = scene_.surface();
        try {
            // The constructor has to refuse: process() is not called, so an error that came later
            // would count as acceptance. An exception of another type passes the handler and fails
            // the test.
            PhotogrammetrySession session(folder, configuration);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const SessionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

// A camera pose composed in float has a bottom row such as
// (0, 0, 0, 1.0000001): still a rotation and a move, read as exactly one.
TEST_F(PhotoEngine, CameraFileAcceptsRoundingInTheBottomRow) {
    fs::create_directories(images_);
    ImageFile::write(Image(8, 8), images_ / "image_0000.jpg", ImageFile::Format::jpeg);
    CameraRecord r{"image_0000.jpg", depth::Mat4::translation({0, 0, 1}), 8, 8, 8, 8, 4, 4};
    // As a float this is the next value above 1, the smallest upward rounding error there is.
    r.cameraToObject(3, 3) = 1.0000001f;
    r.cameraToObject(3, 1) = -1e-7f;
    writeCameraFile(images_, {r});
    const std::vector<CameraRecord> read = readCameraFile(images_);
    ASSERT_EQ(read.size(), 1u);
    // Exact equality: the small deviations in the bottom row must be gone after reading, not
    // merely stay within a tolerance.
    EXPECT_EQ(read[0].cameraToObject, depth::Mat4::translation({0, 0, 1}));
}

TEST_F(PhotoEngine, ReaderRefusesWhatItDidNotWrite) {
    // The smallest useful model: one triangle, whose three corners each have their own texture
    // coordinate.
    TexturedModel model;
    model.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    model.triangles = {{0, 1, 2}};
    model.st = {{0, 0}, {1, 0}, {0, 1}};
    model.atlas = Image(4, 4);
    const std::string text = usdText(model);
    const Bytes png = ImageFile::encodePng(model.atlas);
    // Changes the first occurrence. If the text is not found, replace() throws std::out_of_range,
    // so a changed layout of the layer cannot leave a case testing the intact text.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // Layer and texture are separate, so a case can damage one and keep the other as written.
    struct Case {
        const char* name;
        std::string layer;
        Bytes texture;
        const char* message;
    };
    const std::vector<Case> cases{
        {"quads", replaced("int[] faceVertexCounts = [3]", "int[] faceVertexCounts = [4]"), png,
         "only triangle meshes"},
        {"index out of range",
         replaced("faceVertexIndices = [0, 1, 2]", "faceVertexIndices = [0, 1, 7]"), png,
         "point that does not exist"},
        {"st per vertex", replaced("\"faceVarying\"", "\"vertex\""), png, "not per face corner"},
        {"no points", replaced("point3f[] points", "point3f[] others"), png,
         "“point3f[] points” is missing"},
        {"damaged texture", text, Bytes{1, 2, 3}, "texture is damaged"},
    };
    for (const Case& c : cases) {
        const fs::path file = root_ / "case.usdz";
        {
            // Puts the package together by hand with the entry names the reader expects, so
            // reading gets as far as the damaged part. The inner block ends the writer before the
            // file is read, and each case writes to the same path.
            ZipWriter zip(file, {.utf8Names = false});
            zip.add(usdLayerName, asBytes(c.layer), 64);
            zip.add(atlasEntryName, c.texture, 64);
            zip.commit();
        }
        try {
            readUsdz(file);
            // Reached only when the reader accepted the damaged package.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const PlatformError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    // The unchanged package reads back as written.
    const fs::path file = root_ / "good.usdz";
    // The counterpart to the refusals above: the same model, undamaged, must pass the reader.
    writeUsdz(model, file);
    const TexturedModel back = readUsdz(file);
    EXPECT_EQ(back.triangles, model.triangles);
    ASSERT_EQ(back.st.size(), 3u);
    // An exact comparison works because 1 survives the way through text without rounding.
    EXPECT_EQ(back.st[1].x, 1.0f);
    EXPECT_EQ(back.atlas.width, 4);
    // Not a package at all.
    files::writeAtomically(file, std::string_view("#usda 1.0\n"));
    // The bare layer text is not a ZIP archive, so it must be refused even though it starts like a
    // valid layer.
    EXPECT_THROW(readUsdz(file), PlatformError);
}

} // namespace
