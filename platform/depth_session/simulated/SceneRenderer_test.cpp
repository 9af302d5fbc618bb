/*
 * Exercises SceneRenderer by rendering small synthetic scenes and comparing the pixels with values
 * worked out by hand from the pinhole projection, the noise model and the lighting formula. The
 * helpers build quads, walls and boxes as snapshot meshes; World pairs them with their shapes and
 * renders both image kinds through one fixed camera. The depth tests check distance, noise,
 * confidence and shape index per pixel. The colour tests check shading, clipping, pattern
 * filtering, threading and the rejection of bad snapshots. Many expected numbers have the image
 * sizes and intrinsics below folded into them, so changing those constants means reworking the
 * tests.
 */
#include "platform/depth_session/simulated/SceneRenderer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace platform::depth::sim {
namespace {

constexpr int colorWidth = 64, colorHeight = 48;
constexpr int depthWidth = 32, depthHeight = 24;
// Focal lengths and centre are twice those of the depth camera, as is the image size, so both
// images cover the same view: 32 / 60 = 16 / 30 = 0.53 m to each side per metre of distance.
const Intrinsics colorIntrinsics{60, 60, 32, 24};
const Intrinsics depthIntrinsics{30, 30, 16, 12};

// The camera at the origin looking along −z, world up +y.
const Mat4 camera = Mat4::identity();

Texture solid(Vec3 color) {
    Texture t;
    t.pattern = Texture::Pattern::solid;
    t.colorA = color;
    return t;
}

Shape shapeOf(Shape::Kind kind, Texture texture) {
    Shape s;
    s.kind = kind;
    s.texture = texture;
    return s;
}

// A rectangle centred on `centre` spanning `right` × `up` (full lengths),
// surface coordinates in metres from its centre, facing right × up.
SnapshotMesh quad(int shape, Vec3 centre, Vec3 right, Vec3 up) {
    SnapshotMesh m;
    m.shape = shape;
    const float w = length(right), h = length(up);
    constexpr std::array<std::pair<float, float>, 4> corners{
        {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}};
    // The corners run counter-clockwise as seen from the side that right × up points to. Scaling
    // by w and h keeps the surface coordinates in metres whatever way the quad is turned: a 40 m
    // wall runs from −20 to 20.
    for (const auto& [a, b] : corners) {
        m.positions.push_back(centre + right * a + up * b);
        m.surfaceCoordinates.push_back({a * w, b * h});
    }
    // Both triangles keep the corner order and share the diagonal from corner 0 to corner 2.
    m.faces = {{0, 1, 2}, {0, 2, 3}};
    return m;
}

// A plane facing the camera (+z) at `distance`, large enough to fill the view.
SnapshotMesh wall(int shape, float distance, float size = 40) {
    return quad(shape, {0, 0, -distance}, {size, 0, 0}, {0, size, 0});
}

// An axis-aligned box: six quads facing outward.
SnapshotMesh box(int shape, Vec3 centre, Vec3 size) {
    SnapshotMesh m;
    m.shape = shape;
    const Vec3 hx{size.x / 2, 0, 0}, hy{0, size.y / 2, 0}, hz{0, 0, size.z / 2};
    // Appends one quad. The faces share no vertices, so a box has 24 of them and each side's
    // surface coordinates start from its own centre.
    const auto face = [&](Vec3 middle, Vec3 right, Vec3 up) {
        const SnapshotMesh q = quad(shape, middle, right, up);
        // Taken before the insertion: the quad's faces count from 0 and must be shifted past the
        // vertices already in the mesh. For the second side the shift is 4, so {0, 2, 3} becomes
        // {4, 6, 7}.
        const auto base = static_cast<std::uint32_t>(m.positions.size());
        m.positions.insert(m.positions.end(), q.positions.begin(), q.positions.end());
        m.surfaceCoordinates.insert(m.surfaceCoordinates.end(), q.surfaceCoordinates.begin(),
                                    q.surfaceCoordinates.end());
        for (auto f : q.faces)
            m.faces.push_back({f[0] + base, f[1] + base, f[2] + base});
    };
    face(centre + hz, hx * 2, hy * 2);
    // The signs keep right × up pointing outward on each side. Here (−x) × y = −z, which faces
    // away from the box's centre on its back.
    face(centre - hz, hx * -2, hy * 2);
    face(centre + hx, hz * -2, hy * 2);
    face(centre - hx, hz * 2, hy * 2);
    face(centre + hy, hx * 2, hz * -2);
    face(centre - hy, hx * 2, hz * 2);
    return m;
}

// A scene and its snapshot, grown in step so that each mesh refers to an existing shape. Tests may
// set the light or replace the contents directly, and then have to keep the indices matching
// themselves.
struct World {
    Scene scene;
    SceneSnapshot snapshot;

    int add(Shape shape, SnapshotMesh mesh) {
        const int index = static_cast<int>(scene.shapes.size());
        scene.shapes.push_back(std::move(shape));
        // Overrides the shape number the mesh was built with, so the order of the add calls alone
        // decides which index a depth image reports.
        mesh.shape = index;
        snapshot.meshes.push_back(std::move(mesh));
        return index;
    }
    DepthImage depth(std::uint64_t seed = 7, const Intrinsics& k = depthIntrinsics) const {
        return SceneRenderer().renderDepth(scene, snapshot, camera, k, depthWidth, depthHeight,
                                           seed);
    }
    Image color(int threads = 1) const {
        // The image gets its size here because renderColor fills the target at the size it finds.
        Image image(colorWidth, colorHeight);
        SceneRenderer(threads).renderColor(scene, snapshot, camera, colorIntrinsics, image);
        return image;
    }
};

// Widened to int so that a pixel compares directly with std::array{255, 0, 0}, whose elements are
// deduced as int. The fourth byte is left out.
std::array<int, 3> rgb(const Image& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2]};
}

const std::array<int, 3> backgroundColor{40, 40, 40};

// --- Depth -----------------------------------------------------------------

TEST(SceneRendererDepth, PlaneFacingTheCameraReadsItsDistanceWithTheSensorNoise) {
    World world;
    world.add(shapeOf(Shape::Kind::plane, solid({1, 1, 1})), wall(0, 2));
    const DepthImage depth = world.depth();

    ASSERT_EQ(depth.width, depthWidth);
    ASSERT_EQ(depth.metres.size(), static_cast<std::size_t>(depthWidth * depthHeight));
    // 0.001 + 0.0015 · 2² = 0.007 m. The per-pixel bound below is five of these, 35 mm.
    const float sigma = SceneRenderer::depthNoiseSigma(2);
    EXPECT_NEAR(sigma, 0.007f, 1e-6f);
    double sum = 0, squares = 0;
    for (std::size_t i = 0; i < depth.metres.size(); ++i) {
        ASSERT_EQ(depth.shapes[i], 0) << i;
        ASSERT_EQ(depth.confidence[i], 2) << i;
        ASSERT_NEAR(depth.metres[i], 2.0f, 5 * sigma) << i;
        sum += depth.metres[i] - 2.0;
        squares += (depth.metres[i] - 2.0) * (depth.metres[i] - 2.0);
    }
    const double n = static_cast<double>(depth.metres.size());
    // With 32 · 24 = 768 samples the mean should scatter by about 0.007 / √768 = 0.00025 m, so 1
    // mm leaves room for about four standard errors while still exposing a biased distance.
    EXPECT_NEAR(sum / n, 0.0, 0.001);
    // Noise is there, at the model's strength.
    EXPECT_NEAR(std::sqrt(squares / n), sigma, 0.25 * sigma);
}

TEST(SceneRendererDepth, ConfidenceFollowsAngleAndDistance) {
    // A narrow camera, so every ray meets the plane at nearly the same angle.
    const Intrinsics narrow{400, 400, 16, 12};
    // The cosines decide the expected values: cos 40° = 0.77 gives 2, cos 65° = 0.42 falls between
    // 0.25 and 0.5 and gives 1, cos 80° = 0.17 gives 0. The untilted plane at 4 m drops to 1
    // through distance alone, being past 3.5 m.
    struct Case {
        float distance;
        float tiltDegrees; // between the plane's normal and the camera axis
        int confidence;
    };
    for (const Case c :
         {Case{2, 0, 2}, Case{3.2f, 40, 2}, Case{4, 0, 1}, Case{2, 65, 1}, Case{2, 80, 0}}) {
        World world;
        const float a = c.tiltDegrees * std::numbers::pi_v<float> / 180;
        // The plane turns about the vertical line through its centre, so its normal becomes (−sin
        // a, 0, cos a) and the point on the camera axis stays at the case's distance. Even at 80°
        // the depth changes by only about 1.4 % per pixel, well under the 5 % edge limit, so the 0
        // there comes from the angle.
        world.add(
            shapeOf(Shape::Kind::plane, solid({1, 1, 1})),
            quad(0, {0, 0, -c.distance}, {20 * std::cos(a), 0, 20 * std::sin(a)}, {0, 20, 0}));
        const DepthImage depth = world.depth(7, narrow);
        for (std::size_t i = 0; i < depth.metres.size(); ++i) {
            ASSERT_EQ(depth.shapes[i], 0) << c.tiltDegrees;
            ASSERT_EQ(depth.confidence[i], c.confidence)
                << "distance " << c.distance << " tilt " << c.tiltDegrees << " pixel " << i;
        }
        // Pixel (16, 12) lies half a pixel off the axis, where the tilt barely shifts the depth.
        // The tolerance is set by the noise: σ is 0.025 m at 4 m, so 0.1 m is four of them.
        EXPECT_NEAR(depth.metres[static_cast<std::size_t>(12 * depthWidth + 16)], c.distance, 0.1f);
    }
}

TEST(SceneRendererDepth, NothingBeyondTheSensorRange) {
    World world;
    world.add(shapeOf(Shape::Kind::plane, solid({1, 1, 1})), wall(0, 5.5f));
    const DepthImage depth = world.depth();
    for (std::size_t i = 0; i < depth.metres.size(); ++i) {
        // Compared exactly: a pixel without a reading must hold a plain zero, with no noise added.
        ASSERT_EQ(depth.metres[i], 0.0f);
        ASSERT_EQ(depth.confidence[i], 0);
        ASSERT_EQ(depth.shapes[i], -1);
    }
}

TEST(SceneRendererDepth, BoxInFrontOfAWallAppearsWhereItsCornersProject) {
    World world;
    world.add(shapeOf(Shape::Kind::plane, solid({1, 1, 1})), wall(0, 3));
    // Up and to the right of the axis: x 0.15…0.65, y 0.05…0.55, z −2.25…−1.75.
    const Vec3 low{0.15f, 0.05f, -2.25f}, high{0.65f, 0.55f, -1.75f};
    world.add(shapeOf(Shape::Kind::box, solid({1, 0, 0})), box(1, (low + high) * 0.5f, high - low));
    const DepthImage depth = world.depth();

    // Which pixels' rays meet the box (slab test), and which its front face.
    const auto hitsBox = [&](Vec3 ray) {
        // Start and end of the stretch of ray inside the slabs handled so far; the ray meets the
        // box if something is left after the three axes. Since ray.z is −1, these values are also
        // depths in metres. For pixel (20, 8) the ray is (0.15, 0.117, −1): x allows 1 to 4.33, y
        // 0.43 to 4.71, z 1.75 to 2.25, which leaves 1.75 to 2.25, a hit.
        float near = 0, far = 100;
        for (const auto& [d, lo, hi] : std::array<std::array<float, 3>, 3>{
                 {{ray.x, low.x, high.x}, {ray.y, low.y, high.y}, {ray.z, low.z, high.z}}}) {
            // The divisor is never zero: pixel centres lie at half-integers and the image centre
            // at (16, 12), so ray.x and ray.y are at least 0.5 / 30 in size. Its sign varies,
            // hence the min and max that follow.
            const float a = lo / d, b = hi / d;
            near = std::max(near, std::min(a, b));
            far = std::min(far, std::max(a, b));
        }
        return near < far;
    };
    int boxPixels = 0, edgePixels = 0;
    for (int y = 0; y < depthHeight; ++y)
        for (int x = 0; x < depthWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * depthWidth + x);
            const float u = static_cast<float>(x) + 0.5f, v = static_cast<float>(y) + 0.5f;
            const Vec3 ray{(u - 16) / 30, (12 - v) / 30, -1};
            const bool onBox = hitsBox(ray);
            // Scaling the ray by 1.75 brings it to the plane of the front face, where only x and y
            // remain to be compared.
            const bool onFront = ray.x * 1.75f > low.x && ray.x * 1.75f < high.x &&
                                 ray.y * 1.75f > low.y && ray.y * 1.75f < high.y;
            ASSERT_EQ(depth.shapes[i], onBox ? 1 : 0) << x << "," << y;
            // Pixels that see a side of the box are left out because their depth is neither that
            // of the front nor that of the wall. In column 18 the ray meets the left side at 0.15
            // · 30 / 2.5 = 1.8 m.
            if (onFront || !onBox) {
                ASSERT_NEAR(depth.metres[i], onFront ? 1.75f : 3.0f, 0.1f) << x << "," << y;
            }
            bool besideOther = false;
            constexpr std::array<std::pair<int, int>, 4> neighbours{
                {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
            for (const auto& [dx, dy] : neighbours) {
                // Neighbours outside the image do not count, so wall pixels along the image border
                // are still expected to have full confidence.
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < depthWidth && ny < depthHeight)
                    besideOther = besideOther ||
                                  depth.shapes[static_cast<std::size_t>(ny * depthWidth + nx)] !=
                                      depth.shapes[i];
            }
            // Away from the outline, front and wall pixels must read 2: both surfaces face the
            // camera and lie nearer than 3.5 m. The step from the front to the visible side, 1.75
            // to 1.8 m, is about 3 % and so makes no depth edge.
            if (besideOther || onFront || !onBox) {
                EXPECT_EQ(depth.confidence[i], besideOther ? 0 : 2) << x << "," << y;
            }
            boxPixels += onFront;
            edgePixels += besideOther;
        }
    // Guards against a loop that passes without meeting the box. The front face should cover 8 × 8
    // = 64 pixels, so the limits are loose.
    EXPECT_GT(boxPixels, 20);
    EXPECT_GT(edgePixels, 20);
}

TEST(SceneRendererDepth, PosesFromLookAtShowTheWorldAsTheCameraFacesIt) {
    // Each box centre lies 3 m ahead of its camera, and half its 0.4 m size puts the front face at
    // 2.8 m. The second camera looks along −x, so its right is world −z and a box at z −2.6
    // appears 0.6 m to the right.
    struct Case {
        Vec3 eye, target, box;
        bool right, up; // where the box must appear in the image
    };
    // The third camera looks along +z: world +x is then on its left.
    for (const Case c : {Case{{0, 1, 3}, {0, 1, 0}, {0.5f, 1.4f, 0}, true, true},
                         Case{{3, 1, -2}, {0, 1, -2}, {0, 0.6f, -2.6f}, true, false},
                         Case{{0, 1, 0}, {0, 1, 3}, {0.6f, 1.3f, 3}, false, true}}) {
        World world;
        world.add(shapeOf(Shape::Kind::box, solid({1, 1, 1})), box(0, c.box, {0.4f, 0.4f, 0.4f}));
        const DepthImage depth =
            SceneRenderer().renderDepth(world.scene, world.snapshot, Mat4::lookAt(c.eye, c.target),
                                        depthIntrinsics, depthWidth, depthHeight, 1);
        int seen = 0;
        for (int y = 0; y < depthHeight; ++y)
            for (int x = 0; x < depthWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * depthWidth + x);
                if (depth.shapes[i] != 0)
                    continue;
                ++seen;
                EXPECT_EQ(x >= depthWidth / 2, c.right) << x << "," << y;
                EXPECT_EQ(y < depthHeight / 2, c.up) << x << "," << y;
                // This holds for every box pixel because the sides fall between pixel centres. In
                // the first case the left side spans 0.3 · 30 / 3.2 = 2.8 to 0.3 · 30 / 2.8 = 3.2
                // pixels from the image centre, between the centres at 2.5 and 3.5.
                EXPECT_NEAR(depth.metres[i], 2.8f, 0.1f) << x << "," << y;
            }
        EXPECT_GT(seen, 9);
    }
}

TEST(SceneRendererDepth, CameraInsideABoxSeesItsInnerFaces) {
    World world;
    // The faces are wound to point outward, so from the origin they are seen from behind. Dropping
    // back faces would leave this image empty.
    world.add(shapeOf(Shape::Kind::box, solid({1, 1, 1})), box(0, {0, 0, 0}, {4, 4, 4}));
    const DepthImage depth = world.depth();
    EXPECT_NEAR(depth.metres[static_cast<std::size_t>(12 * depthWidth + 16)], 2.0f, 0.05f);
    for (const std::int32_t shape : depth.shapes)
        ASSERT_EQ(shape, 0);
}

TEST(SceneRendererDepth, NoiseIsFixedByTheSeed) {
    World world;
    world.add(shapeOf(Shape::Kind::plane, solid({1, 1, 1})), wall(0, 2));
    world.add(shapeOf(Shape::Kind::box, solid({1, 0, 0})),
              box(1, {0, 0, -1.5f}, {0.4f, 0.4f, 0.4f}));
    const DepthImage first = world.depth(11), again = world.depth(11), other = world.depth(12);
    EXPECT_EQ(first.metres, again.metres);
    EXPECT_EQ(first.confidence, again.confidence);
    // Another seed may move depths, but not what is seen or how well. At 2 m σ is 7 mm, while
    // neighbouring depths must differ by 5 %, 0.1 m, to count as an edge.
    EXPECT_EQ(first.confidence, other.confidence);
    EXPECT_EQ(first.shapes, other.shapes);
    int changed = 0;
    for (std::size_t i = 0; i < first.metres.size(); ++i)
        changed += first.metres[i] != other.metres[i];
    // Not required of every pixel, as two seeds may happen to give the same value somewhere.
    EXPECT_GT(changed, static_cast<int>(first.metres.size()) * 9 / 10);
}

TEST(SceneRendererDepth, FloorCrossingTheNearPlaneIsCutAndKeepsItsPerspective) {
    // A floor 1 m below the camera from 5 m behind it to 4.2 m ahead: the two
    // triangles cross the near plane. Each row below the horizon sees the
    // floor at fy · 1 m / (v − cy).
    World world;
    world.add(shapeOf(Shape::Kind::plane, solid({1, 1, 1})),
              quad(0, {0, -1, 0.4f}, {20, 0, 0}, {0, 0, -9.2f}));
    const DepthImage depth = world.depth();
    for (int y = 0; y < depthHeight; ++y) {
        const float v = static_cast<float>(y) + 0.5f;
        const float expected = v > 12 ? 30 / (v - 12) : 0;
        const std::size_t i = static_cast<std::size_t>(y * depthWidth + depthWidth / 2);
        // The floor's end at 4.2 m falls between two rows: row 18 would see it at 30 / 6.5 = 4.6 m
        // and must be empty, row 19 sees it at 30 / 7.5 = 4 m. As 4.6 m is still within sensor
        // range, the empty row shows that the floor ends there.
        if (expected == 0 || expected > 4) {
            EXPECT_EQ(depth.shapes[i], -1) << "row " << y;
            continue;
        }
        EXPECT_NEAR(depth.metres[i], expected, 0.02f + 0.02f * expected) << "row " << y;
        // Across the whole row: no crack where the two triangles were cut.
        for (int x = 0; x < depthWidth; ++x)
            ASSERT_EQ(depth.shapes[static_cast<std::size_t>(y * depthWidth + x)], 0)
                << x << "," << y;
    }
}

// --- Colour ----------------------------------------------------------------

TEST(SceneRendererColor, LambertLightingInLinearLight) {
    // The wall's normal is +z. Light along +z strikes its back, so only the ambient 0.2 remains,
    // which is 124 in sRGB; light along −y grazes it and, without ambient, gives black.
    struct Case {
        Vec3 direction;
        float ambient, intensity;
        int grey; // sRGB of a white wall
    };
    // cos 60° = ½: ambient 0.2 + 0.6 · ½ = 0.5 linear, 188 in sRGB.
    const float s = std::sin(std::numbers::pi_v<float> / 3), c = 0.5f;
    for (const Case k : {Case{{0, 0, -1}, 0, 1, 255}, Case{{0, 0, 1}, 0.2f, 1, 124},
                         Case{{s, 0, -c}, 0.2f, 0.6f, 188}, Case{{0, -1, 0}, 0, 1, 0}}) {
        World world;
        world.scene.light = {k.direction, k.ambient, k.intensity};
        world.add(shapeOf(Shape::Kind::plane, solid({1, 1, 1})), wall(0, 2));
        const Image image = world.color();
        for (int y = 0; y < colorHeight; ++y)
            for (int x = 0; x < colorWidth; ++x) {
                ASSERT_EQ(rgb(image, x, y), (std::array{k.grey, k.grey, k.grey})) << k.grey;
                ASSERT_EQ(image.pixel(x, y)[3], 255);
            }
    }
}

TEST(SceneRendererColor, RedPlaneUnderFullLightIsRedAndTheRestBackground) {
    World world;
    world.scene.light = {{0, 0, -1}, 0, 1};
    // Covers the left half of the view only.
    world.add(shapeOf(Shape::Kind::plane, solid({1, 0, 0})),
              quad(0, {-5, 0, -2}, {10, 0, 0}, {0, 10, 0}));
    const Image image = world.color();
    // The quad's right edge at x = 0 projects to u = 32, the border between two pixel columns.
    // Column 31 is therefore fully red and column 32 fully background, with no mixed pixels to
    // allow for.
    for (int y = 0; y < colorHeight; ++y)
        for (int x = 0; x < colorWidth; ++x)
            ASSERT_EQ(rgb(image, x, y), x < 32 ? (std::array{255, 0, 0}) : backgroundColor)
                << x << "," << y;
}

TEST(SceneRendererColor, NothingNearerThanTheNearPlaneOrBehindTheCamera) {
    World world;
    world.add(shapeOf(Shape::Kind::plane, solid({1, 1, 1})), wall(0, 0.03f, 1));
    // A negative distance puts the wall at z = +1, behind the camera. Dividing by −z without
    // clipping would mirror such points back into the image.
    world.add(shapeOf(Shape::Kind::plane, solid({1, 1, 1})), wall(1, -1));
    world.add(shapeOf(Shape::Kind::box, solid({1, 1, 1})), box(2, {0, 0, 2}, {1, 1, 1}));
    const Image image = world.color();
    for (int y = 0; y < colorHeight; ++y)
        for (int x = 0; x < colorWidth; ++x)
            ASSERT_EQ(rgb(image, x, y), backgroundColor) << x << "," << y;
}

TEST(SceneRendererColor, CheckerShowsBothColours) {
    World world;
    world.scene.light = {{0, 0, -1}, 0, 1};
    Texture checker;
    checker.pattern = Texture::Pattern::checker;
    checker.colorA = {1, 1, 0};
    checker.colorB = {0, 0, 1};
    checker.scale = 1; // squares of 0.5 m: 15 pixels at 2 m
    world.add(shapeOf(Shape::Kind::plane, checker), wall(0, 2));
    const Image image = world.color();
    int yellow = 0, blue = 0;
    for (int y = 0; y < colorHeight; ++y)
        for (int x = 0; x < colorWidth; ++x) {
            yellow += rgb(image, x, y) == std::array{255, 255, 0};
            blue += rgb(image, x, y) == std::array{0, 0, 255};
        }
    // The view does not hold equal numbers of whole squares, so the limits stay below one half
    // each. A 15-pixel square that lost a one-pixel rim to blending would still keep (13 / 15)²,
    // about 75 % of its area.
    const int all = colorWidth * colorHeight;
    EXPECT_GT(yellow, all / 4);
    EXPECT_GT(blue, all / 4);
    // Only the pixels straddling a square's border may blend the two.
    EXPECT_GT(yellow + blue, all * 3 / 4);
}

TEST(SceneRendererColor, StripesAreInterpolatedInPerspective) {
    // Stripes 1 m wide across a floor 0.3 m below the camera: row v sees the
    // floor at distance d = 0.3 · fy / (v − cy), in colour A where
    // fract(d / 2) < ½. Interpolating linearly on screen would shift them.
    World world;
    world.scene.light = {{0, -1, 0}, 0, 1};
    Texture stripes;
    stripes.pattern = Texture::Pattern::stripes;
    stripes.colorA = {1, 1, 1};
    stripes.colorB = {0, 0, 0};
    stripes.scale = 2;
    SnapshotMesh floor = quad(0, {0, -0.3f, -4.5f}, {20, 0, 0}, {0, 0, -9});
    // Replaces the coordinates from quad, which count from the floor's centre, so that the first
    // one is the distance ahead of the camera. The stripes then change along the viewing
    // direction, and the expected colour follows from d alone.
    for (std::size_t i = 0; i < floor.positions.size(); ++i)
        floor.surfaceCoordinates[i] = {-floor.positions[i].z, floor.positions[i].x};
    world.add(shapeOf(Shape::Kind::plane, stripes), std::move(floor));
    const Image image = world.color();
    int checked = 0;
    for (int y = colorHeight / 2; y < colorHeight; ++y) {
        const float d = 18 / (static_cast<float>(y) + 0.5f - 24);
        // The derivative of d = 18 / (v − 24) with respect to v has the size 18 / (v − 24)² = d² /
        // 18.
        const float span = d * d / 18; // metres of floor per row there
        // Rows well inside one stripe and finely resolved.
        if (std::floor(d - span) != std::floor(d + span) || span > 0.3f)
            continue;
        // Row 47 sees d = 18 / 23.5 = 0.77 m, and fract(0.38) < ½ makes it white. Row 40 sees 18 /
        // 16.5 = 1.09 m, and fract(0.55) makes it black.
        const int expected = d / 2 - std::floor(d / 2) < 0.5f ? 255 : 0;
        EXPECT_EQ(rgb(image, 32, y), (std::array{expected, expected, expected})) << "row " << y;
        ++checked;
    }
    EXPECT_GT(checked, 8);
}

TEST(SceneRendererColor, FinePatternsFadeToTheirMeanColour) {
    World world;
    world.scene.light = {{0, 0, -1}, 0, 1};
    for (const auto pattern : {Texture::Pattern::checker, Texture::Pattern::stripes}) {
        Texture fine;
        fine.pattern = pattern;
        fine.colorA = {1, 1, 1};
        fine.colorB = {0, 0, 0};
        fine.scale = 0.02f; // a period every ~0.6 pixels at 2 m
        // Assigning instead of adding replaces the previous pass's shape and mesh, so the wall's
        // index 0 stays valid for both patterns.
        world.scene.shapes.assign(1, shapeOf(Shape::Kind::plane, fine));
        world.snapshot.meshes.assign(1, wall(0, 2));
        const Image image = world.color();
        // Half white, half black in linear light: 188 in sRGB.
        for (int y = 0; y < colorHeight; ++y)
            for (int x = 0; x < colorWidth; ++x)
                ASSERT_NEAR(image.pixel(x, y)[0], 188, 3) << x << "," << y;
    }
}

// Bricks, noise and grid appear together, with boxes in front of a wall, so that a difference in
// pattern or visibility between the bands would show. The comparison is byte for byte, and the
// second single-threaded image checks that a render repeats itself.
TEST(SceneRendererColor, BandsDrawnInParallelMatchOneThread) {
    World world;
    Texture bricks;
    bricks.pattern = Texture::Pattern::bricks;
    bricks.colorA = {0.7f, 0.3f, 0.2f};
    bricks.colorB = {0.9f, 0.9f, 0.85f};
    world.add(shapeOf(Shape::Kind::plane, bricks), wall(0, 3));
    Texture noise;
    noise.pattern = Texture::Pattern::noise;
    world.add(shapeOf(Shape::Kind::box, noise), box(1, {0.3f, -0.2f, -2}, {0.8f, 0.6f, 0.5f}));
    Texture grid;
    grid.pattern = Texture::Pattern::grid;
    world.add(shapeOf(Shape::Kind::box, grid), box(2, {-0.6f, 0.4f, -2.5f}, {0.5f, 0.5f, 0.5f}));
    const Image one = world.color(1);
    EXPECT_EQ(one.pixels, world.color(3).pixels);
    EXPECT_EQ(one.pixels, world.color(1).pixels);
}

TEST(SceneRendererColor, SnapshotThatDoesNotFitTheSceneIsRefusedBeforeDrawing) {
    World world;
    world.add(shapeOf(Shape::Kind::plane, solid({1, 1, 1})), wall(0, 2));
    // Each case breaks one rule of a valid snapshot: shape 3 in a scene of one shape, vertex 4 in
    // a mesh with vertices 0 to 3, three surface coordinates for four positions, and a position
    // that is not a number.
    struct Case {
        const char* what;
        void (*spoil)(SceneSnapshot&);
    };
    for (const Case c : {Case{"shape",
                              [](SceneSnapshot& s) {
                                  s.meshes[0].shape = 3;
                              }},
                         Case{"vertex",
                              [](SceneSnapshot& s) {
                                  s.meshes[0].faces[1][2] = 4;
                              }},
                         Case{"coordinates",
                              [](SceneSnapshot& s) {
                                  s.meshes[0].surfaceCoordinates.pop_back();
                              }},
                         Case{"position", [](SceneSnapshot& s) {
                                  s.meshes[0].positions[2].x = std::nanf("");
                              }}}) {
        // A fresh copy for each case, so that the exception can only come from the one defect just
        // made.
        World spoilt = world;
        c.spoil(spoilt.snapshot);
        Image image(colorWidth, colorHeight);
        // A colour that differs from the background, so even a bare clearing of the target before
        // the check would be noticed.
        image.fill(1, 2, 3);
        const Image before = image;
        EXPECT_THROW(SceneRenderer().renderColor(spoilt.scene, spoilt.snapshot, camera,
                                                 colorIntrinsics, image),
                     std::invalid_argument)
            << c.what;
        EXPECT_EQ(image.pixels, before.pixels) << c.what;
        EXPECT_THROW(SceneRenderer().renderDepth(spoilt.scene, spoilt.snapshot, camera,
                                                 depthIntrinsics, depthWidth, depthHeight, 1),
                     std::invalid_argument)
            << c.what;
    }
}

} // namespace
} // namespace platform::depth::sim
