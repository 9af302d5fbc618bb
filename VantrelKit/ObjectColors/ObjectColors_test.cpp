#include "platform/base/LittleEndian.h"
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ObjectColors/ObjectColors.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using platform::Image;
using Vector = std::array<float, 3>;
using Colour = std::array<float, 3>;

constexpr Colour grey{0.55f, 0.55f, 0.55f};

Vector normalised(const Vector& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

Vector cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Camera-to-world pose of a camera at `eye` looking at `target` (the camera
// looks along its −z axis, y up in the picture).
Pose lookAt(const Vector& eye, const Vector& target, const Vector& up = {0, 1, 0}) {
    const Vector z = normalised({eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]});
    const Vector x = normalised(cross(up, z));
    const Vector y = cross(z, x);
    return Pose(Matrix4{x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, eye[0],
                        eye[1], eye[2], 1});
}

// A 100 × 100 photo whose principal point is its centre, so that a point on
// the optical axis lands at u = v = 0.5.
VideoFrame frame(const Pose& camera, float cx = 49.5f, float cy = 49.5f) {
    VideoFrame f;
    f.camera = camera;
    f.width = 100;
    f.height = 100;
    f.fx = 50;
    f.fy = 50;
    f.cx = cx;
    f.cy = cy;
    f.tracking = "normal";
    return f;
}

Image solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, int width = 8, int height = 8) {
    Image image(width, height);
    image.fill(r, g, b);
    return image;
}

MeshPatch patchOf(const std::vector<Vector>& positions,
                  const std::vector<std::uint32_t>& indices = {}) {
    return MeshPatch::pack(platform::Uuid::random(), positions, indices);
}

std::vector<Colour> coloursOf(const platform::Bytes& blob) {
    std::vector<Colour> colours(blob.size() / 12);
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k)
            colours[i][k] = std::bit_cast<float>(platform::loadLittle32(&blob[i * 12 + k * 4]));
    return colours;
}

Colour byteColour(int r, int g, int b) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f};
}

TEST(ObjectColors, UsesAtMost24PhotosSpreadOverTheScan) {
    const auto every = [](std::size_t stride, std::size_t count) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < count; i += stride)
            out.push_back(i);
        return out;
    };
    const std::pair<std::size_t, std::vector<std::size_t>> cases[] = {
        {0, {}},
        {1, {0}},
        {24, every(1, 24)},
        {25, every(2, 25)}, // 13 photos: 0, 2, …, 24
        {48, every(2, 48)}, // 0, 2, …, 46
        {49, every(3, 49)},
        {200, every(9, 200)}, // 23 photos
    };
    for (const auto& [count, expected] : cases)
        EXPECT_EQ(ObjectColors::chosenPhotos(count), expected) << count << " photos";
    EXPECT_EQ(ObjectColors::chosenPhotos(25).size(), 13u);
    EXPECT_EQ(ObjectColors::chosenPhotos(200).size(), 23u);
}

// One sample of a camera at the origin looking along −z.
TEST(ObjectColors, AVertexMustLieWellInsideAPhotoToTakeItsColour) {
    struct Case {
        const char* what;
        Vector vertex;
        float cx; // principal point, pixels of the 100-pixel photo
        float cy;
        bool coloured;
    };
    const Case cases[] = {
        {"on the axis", {0, 0, -1}, 49.5f, 49.5f, true},
        {"just beyond 5 cm", {0, 0, -0.0501f}, 49.5f, 49.5f, true},
        {"exactly 5 cm in front", {0, 0, -0.05f}, 49.5f, 49.5f, false},
        {"behind the camera", {0, 0, 1}, 49.5f, 49.5f, false},
        {"outside the picture", {3, 0, -1}, 49.5f, 49.5f, false},
        {"at u = 0.98", {0, 0, -1}, 97.5f, 49.5f, false},
        {"at u = 0.97", {0, 0, -1}, 96.5f, 49.5f, true},
        {"at u = 0.02", {0, 0, -1}, 1.5f, 49.5f, false},
        {"at v = 0.02", {0, 0, -1}, 49.5f, 1.5f, false},
        {"at v = 0.03", {0, 0, -1}, 49.5f, 2.5f, true},
        {"at v = 0.98", {0, 0, -1}, 49.5f, 97.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Sample> samples{
            ObjectColors::makeSample(frame(Pose(), c.cx, c.cy), Pose(), solid(200, 100, 50))};
        const auto colours = coloursOf(ObjectColors::colorizePatch(patchOf({c.vertex}), samples));
        ASSERT_EQ(colours.size(), 1u);
        EXPECT_EQ(colours[0], c.coloured ? byteColour(200, 100, 50) : grey);
    }
}

// The colour comes from the pixel the vertex projects to: columns from the
// left, rows from the top (v grows downwards while camera y points up).
TEST(ObjectColors, ReadsThePixelTheVertexProjectsTo) {
    Image quadrants(4, 2);
    const std::array<std::array<std::uint8_t, 3>, 4> corner{
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const auto& c = corner[static_cast<std::size_t>((y < 1 ? 0 : 2) + (x < 2 ? 0 : 1))];
            std::copy(c.begin(), c.end(), quadrants.pixel(x, y));
        }
    const std::vector<Sample> samples{ObjectColors::makeSample(frame(Pose()), Pose(), quadrants)};
    // fx = 50 on a 100-pixel photo: x = ±0.4 at 1 m lands at u = 0.5 ∓ 0.2.
    const auto colours = coloursOf(ObjectColors::colorizePatch(
        patchOf({{-0.4f, 0.4f, -1}, {0.4f, 0.4f, -1}, {-0.4f, -0.4f, -1}, {0.4f, -0.4f, -1}}),
        samples));
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_EQ(colours[0], byteColour(255, 0, 0));   // top left
    EXPECT_EQ(colours[1], byteColour(0, 255, 0));   // top right
    EXPECT_EQ(colours[2], byteColour(0, 0, 255));   // bottom left
    EXPECT_EQ(colours[3], byteColour(255, 255, 0)); // bottom right
}

TEST(ObjectColors, EqualScoresKeepTheEarlierPhoto) {
    const Pose camera = lookAt({0, 0, 2}, {0, 0, 0});
    const Sample red = ObjectColors::makeSample(frame(camera), Pose(), solid(255, 0, 0));
    const Sample blue = ObjectColors::makeSample(frame(camera), Pose(), solid(0, 0, 255));
    const MeshPatch patch = patchOf({{0, 0, 0}});
    EXPECT_EQ(coloursOf(ObjectColors::colorizePatch(patch, std::vector{red, blue}))[0],
              byteColour(255, 0, 0));
    EXPECT_EQ(coloursOf(ObjectColors::colorizePatch(patch, std::vector{blue, red}))[0],
              byteColour(0, 0, 255));
}

// Vertex normals are the area-weighted sums of their triangles' normals; a
// vertex without one faces up (+y) and is scored with that normal.
TEST(ObjectColors, ScoresEachVertexWithItsAreaWeightedNormal) {
    // Listed first and nearer, so that it wins whenever a normal is not clearly +z.
    const Sample above = ObjectColors::makeSample(
        frame(lookAt({0, 1.5f, 0}, {0, 0, 0}, {0, 0, -1})), Pose(), solid(0, 255, 0));
    const Sample front =
        ObjectColors::makeSample(frame(lookAt({0, 0, 2}, {0, 0, 0})), Pose(), solid(255, 0, 0));
    const MeshPatch patch = patchOf(
        {
            {0, 0, 0},         // 0: isolated
            {0.1f, 0, 0},      // 1: a large triangle facing +z, with a small one facing +y
            {0.5f, 0, 0},      // 2
            {0.1f, 0.4f, 0},   // 3
            {0.1f, 0, -0.02f}, // 4: the small one's
            {0.12f, 0, 0},     // 5
            {-0.1f, 0, 0},     // 6: a triangle with no area
            {-0.2f, 0, 0},     // 7
            {-0.3f, 0, 0},     // 8
        },
        {1, 2, 3, 1, 5, 4, 6, 7, 8});
    const std::vector<Sample> samples{above, front};
    const auto colours = coloursOf(ObjectColors::colorizePatch(patch, samples));
    ASSERT_EQ(colours.size(), 9u);
    const Colour green = byteColour(0, 255, 0), red = byteColour(255, 0, 0);
    EXPECT_EQ(colours[0], green) << "isolated vertex";
    EXPECT_EQ(colours[1], red) << "the large triangle outweighs the small one";
    EXPECT_EQ(colours[3], red);
    EXPECT_EQ(colours[4], green) << "only on the small triangle";
    EXPECT_EQ(colours[6], green) << "degenerate triangle";
}

TEST(ObjectColors, AppliesTheAlphaOfAPictureAsAPremultipliedBitmap) {
    Image half = solid(200, 100, 50);
    half.fill(200, 100, 50, 128);
    const Sample s = ObjectColors::makeSample(frame(Pose()), Pose(), half);
    ASSERT_EQ(s.bytes.size(), 8u * 8u * 4u);
    EXPECT_EQ(s.bytes[0], 100);
    EXPECT_EQ(s.bytes[1], 50);
    EXPECT_EQ(s.bytes[2], 25);
    EXPECT_EQ(s.bytes[3], 128);
    EXPECT_EQ(s.fx, 0.5f);
    EXPECT_EQ(s.cx, 0.5f);
}

class ObjectColorsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvex-colors-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path writeJpeg(const std::string& name, const Image& image) {
        platform::ImageFile::write(image, folder / name, platform::ImageFile::Format::jpeg, 95);
        return folder / name;
    }

    fs::path folder;
};

TEST_F(ObjectColorsFiles, FailsWithTheMessageWhenNoPhotoCanBeRead) {
    platform::files::writeAtomically(folder / "text.jpg", std::string_view("not a picture"));
    platform::files::writeAtomically(folder / "empty.jpg", std::string_view());
    const fs::path good = writeJpeg("good.jpg", solid(10, 20, 30, 16, 16));
    const Pose camera = lookAt({0, 0, 2}, {0, 0, 0});
    const auto photo = [&](const fs::path& url) {
        return ObjectPhoto{url, frame(camera)};
    };
    const std::vector<ObjectPhoto> unreadable{photo(folder / "missing.jpg"),
                                              photo(folder / "text.jpg"),
                                              photo(folder / "empty.jpg"), photo(folder)};
    // With 25 photos only the even ones are used: all of them missing here.
    std::vector<ObjectPhoto> oddOnes;
    for (int i = 0; i < 25; ++i)
        oddOnes.push_back(photo(i % 2 ? good : folder / "missing.jpg"));
    const std::vector<MeshPatch> mesh{patchOf({{0, 0, 0}})};
    for (const auto& photos : {std::vector<ObjectPhoto>{}, unreadable, oddOnes}) {
        SCOPED_TRACE(std::to_string(photos.size()) + " photos");
        try {
            ObjectColors::colorize(mesh, Pose(), photos);
            ADD_FAILURE() << "no error";
        } catch (const HouseError& e) {
            EXPECT_STREQ(e.what(), "No usable photos were captured for coloring. Your LiDAR "
                                   "surface can still be saved.");
        }
    }
    // Without the last, 24 photos are all used and the good ones colour.
    oddOnes.pop_back();
    const auto blobs = ObjectColors::colorize(mesh, Pose(), oddOnes);
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_NEAR(coloursOf(blobs[0])[0][2], 30.0f / 255.0f, 3.0f / 255.0f);
}

// Real JPEG photos larger than the thumbnail, an object region moved and
// turned in the world, a photo that cannot be read, and an empty patch.
TEST_F(ObjectColorsFiles, ColoursASurfaceFromJpegPhotos) {
    // Region → world: turned 90° about y (region +x faces world −z), moved.
    const Pose region(Matrix4{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2, 0.5f, -3, 1});
    const auto world = [&](const Vector& p) {
        const Point3 w = region.transform(Point3::from(p));
        return Vector{w.x, w.y, w.z};
    };
    // The photo of the region's +x face: left half orange, right half blue.
    Image split(960, 720);
    for (int y = 0; y < split.height; ++y)
        for (int x = 0; x < split.width; ++x) {
            std::uint8_t* p = split.pixel(x, y);
            const bool left = x < split.width / 2;
            p[0] = left ? 230 : 30;
            p[1] = left ? 140 : 60;
            p[2] = left ? 20 : 200;
        }
    const auto photoFrame = [&](const Pose& camera) {
        VideoFrame f;
        f.camera = camera;
        f.width = 1920; // the camera image; the files are smaller
        f.height = 1440;
        f.fx = f.fy = 1400;
        f.cx = 959.5f;
        f.cy = 719.5f;
        return f;
    };
    const std::vector<ObjectPhoto> photos{
        {folder / "lost.jpg", photoFrame(lookAt(world({0, 0, 2}), world({0, 0, 0})))},
        {writeJpeg("side.jpg", split), photoFrame(lookAt(world({2, 0, 0}), world({0, 0, 0})))},
        {writeJpeg("front.jpg", solid(40, 180, 90, 640, 480)),
         photoFrame(lookAt(world({0, 0, 2}), world({0, 0, 0})))},
    };
    // A square on the +x face (seen from +x, region +z is on the picture's
    // left) and one on the +z face, each as two triangles facing out.
    const MeshPatch side = patchOf(
        {{0.2f, -0.1f, -0.3f}, {0.2f, -0.1f, 0.3f}, {0.2f, 0.1f, 0.3f}, {0.2f, 0.1f, -0.3f}},
        {0, 2, 1, 0, 3, 2});
    const MeshPatch front = patchOf(
        {{-0.1f, -0.1f, 0.2f}, {0.1f, -0.1f, 0.2f}, {0.1f, 0.1f, 0.2f}, {-0.1f, 0.1f, 0.2f}},
        {0, 1, 2, 0, 2, 3});
    const auto blobs = ObjectColors::colorize({side, MeshPatch{}, front}, region, photos);
    ASSERT_EQ(blobs.size(), 3u);
    ASSERT_EQ(blobs[0].size(), 4u * 12u);
    EXPECT_TRUE(blobs[1].empty());
    ASSERT_EQ(blobs[2].size(), 4u * 12u);
    const auto near = [](const Colour& actual, Colour expected) {
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(actual[k], expected[k], 4.0f / 255.0f) << "channel " << k;
    };
    const auto sideColours = coloursOf(blobs[0]);
    for (std::size_t i : {1u, 2u})
        near(sideColours[i], byteColour(230, 140, 20));
    for (std::size_t i : {0u, 3u})
        near(sideColours[i], byteColour(30, 60, 200));
    for (const Colour& c : coloursOf(blobs[2]))
        near(c, byteColour(40, 180, 90));
}

} // namespace
} // namespace vantrel
