#include "platform/depth_session/simulated/SceneRenderer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace platform::depth::sim {

namespace {

constexpr float nearPlane = 0.05f; // metres in front of the optical centre

// Screen positions are snapped to 1/256 pixel so that coverage is decided in
// exact integer arithmetic: triangles sharing an edge then leave neither gaps
// nor double-drawn pixels, whatever the floating-point rounding of their
// neighbours.
constexpr int subpixelBits = 8;
constexpr std::int64_t subpixels = std::int64_t{1} << subpixelBits;
constexpr std::int64_t halfPixel = subpixels / 2;

// Rows per band: a band's depth and triangle buffers stay in the core's own
// cache while it is drawn and shaded.
constexpr int bandRows = 16;

constexpr std::uint8_t background = 40; // dark grey, sRGB

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { // b > 0
    return -floorDiv(-a, b);
}

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float srgbToLinear(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Linear light to 8-bit sRGB, sampled finely enough that neighbouring codes
// are never skipped.
constexpr int encodeSteps = 4096;
const std::array<std::uint8_t, encodeSteps + 1>& srgbEncoding() {
    static const auto table = [] {
        std::array<std::uint8_t, encodeSteps + 1> t{};
        for (int i = 0; i <= encodeSteps; ++i) {
            const double c = static_cast<double>(i) / encodeSteps;
            const double s = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
            t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(s * 255));
        }
        return t;
    }();
    return table;
}

// `linear` must not be NaN (inputs are checked before drawing).
inline std::uint8_t encode(const std::array<std::uint8_t, encodeSteps + 1>& table, float linear) {
    // min and max rather than std::clamp: they compile to branch-free minss/maxss.
    const float c = std::min(std::max(linear, 0.0f), 1.0f);
    return table[static_cast<std::size_t>(c * encodeSteps + 0.5f)];
}

std::uint64_t mix64(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// --- Procedural patterns -------------------------------------------------
//
// Every pattern gives the share of colour B at a point, averaged over the
// pixel's footprint on the surface (a box filter), and fades to its mean
// share once a period covers fewer than about two pixels: the sub-pixel
// detail would otherwise shimmer from frame to frame, which costs the movie
// encoder dearly and looks like nothing a camera sees. Coordinates are in
// pattern periods.

inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Weight of the mean for a footprint of `w` periods: none while a period
// spans 3 pixels or more, all of it at 2 pixels or fewer.
inline float meanWeight(float w) {
    if (w <= 1.0f / 3.0f)
        return 0;
    if (w >= 0.5f)
        return 1;
    return 3.0f - 1.0f / w;
}

constexpr float gridLine = 0.08f;                                    // of a grid period
constexpr float brickCourses = 3.0f;                                 // per period across
constexpr float brickMortarAlong = 0.045f;                           // of a brick's length
constexpr float brickMortarAcross = brickMortarAlong * brickCourses; // of a course

// A pixel's footprint along one surface axis and what the filters need of it.
struct Footprint {
    float half = 0;    // half its width, periods
    float inverse = 0; // 1 / width
    float mean = 0;    // weight of the mean share

    Footprint() = default;
    explicit Footprint(float width) {
        width = std::max(width, 1e-4f); // a point: the box filter stays finite
        half = 0.5f * width;
        inverse = 1.0f / width;
        mean = meanWeight(width);
    }
};

// Share of the footprint centred on `p` that falls on the band of half
// width `halfWidth` (≤ ¼) around `centre`, repeated every period. Exact
// while the footprint spans at most half a period; wider ones are faded to
// the mean in full.
inline float bandShare(float p, float centre, float halfWidth, const Footprint& f) {
    const float rel = p - centre;
    const float r = std::abs(rel - std::floor(rel + 0.5f)); // to the nearest band's centre
    const float covered = std::min(r + f.half, halfWidth) - std::max(r - f.half, -halfWidth);
    return std::max(covered, 0.0f) * f.inverse;
}

// Lattice values for value noise: a fixed permutation, so that the noise
// needs no generator and repeats every 256 cells.
struct NoiseLattice {
    std::array<float, 256> values{};
    std::array<std::uint8_t, 512> order{};
};

const NoiseLattice& noiseLattice() {
    static const NoiseLattice lattice = [] {
        NoiseLattice n;
        for (std::size_t i = 0; i < 256; ++i) {
            n.values[i] = static_cast<float>(mix64(i) >> 40) / 16777216.0f;
            n.order[i] = static_cast<std::uint8_t>(i);
        }
        for (std::size_t i = 255; i > 0; --i) // Fisher–Yates with a fixed hash
            std::swap(n.order[i], n.order[mix64(1000 + i) % (i + 1)]);
        for (std::size_t i = 0; i < 256; ++i)
            n.order[256 + i] = n.order[i];
        return n;
    }();
    return lattice;
}

inline float valueNoise(const NoiseLattice& n, float x, float y, std::uint32_t salt) {
    const float fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::uint32_t>(static_cast<std::int64_t>(fx)) + salt;
    const auto iy = static_cast<std::uint32_t>(static_cast<std::int64_t>(fy)) & 255u;
    const float tx = x - fx, ty = y - fy;
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const unsigned a = n.order[ix & 255u], b = n.order[(ix + 1) & 255u];
    const float v00 = n.values[n.order[a + iy]], v01 = n.values[n.order[a + iy + 1]];
    const float v10 = n.values[n.order[b + iy]], v11 = n.values[n.order[b + iy + 1]];
    return lerp(lerp(v00, v10, sx), lerp(v01, v11, sx), sy);
}

struct Material {
    Texture::Pattern pattern = Texture::Pattern::solid;
    std::array<float, 3> a{}; // linear light
    std::array<float, 3> b{};
    float frequency = 1; // periods per metre
    std::uint32_t salt = 0;
};

// The filters of a few neighbouring pixels (the footprint changes slowly).
struct SpanFilter {
    Footprint s, t;
    Footprint course;           // bricks: across, in courses
    float coarse = 0, fine = 0; // noise: mean weights of its two octaves
    // Noise whose finer cells span 32 pixels or more: linear between the
    // ends of an eight-pixel span then stays within about 3 % of the colour
    // difference (a level or so of 255).
    bool smooth = false;
};

// What pattern P needs of footprints `ws` and `wt` periods wide.
template <Texture::Pattern P> SpanFilter spanFilter(float ws, float wt) {
    using enum Texture::Pattern;
    SpanFilter f;
    if constexpr (P == noise) {
        f.coarse = meanWeight(std::max(ws, wt));
        f.fine = meanWeight(2 * std::max(ws, wt));
        f.smooth = 2 * std::max(ws, wt) <= 1.0f / 32;
    } else {
        f.s = Footprint(ws);
        if constexpr (P == bricks)
            f.course = Footprint(wt * brickCourses);
        else if constexpr (P != stripes)
            f.t = Footprint(wt);
    }
    return f;
}

// Share of colour B at (ps, pt), in periods.
template <Texture::Pattern P>
inline float patternShare(const NoiseLattice& lattice, std::uint32_t salt, float ps, float pt,
                          const SpanFilter& f) {
    using enum Texture::Pattern;
    if constexpr (P == stripes) {
        return lerp(bandShare(ps, 0.75f, 0.25f, f.s), 0.5f, f.s.mean);
    } else if constexpr (P == checker) {
        const float bs = lerp(bandShare(ps, 0.75f, 0.25f, f.s), 0.5f, f.s.mean);
        const float bt = lerp(bandShare(pt, 0.75f, 0.25f, f.t), 0.5f, f.t.mean);
        return bs + bt - 2 * bs * bt; // either half, not both
    } else if constexpr (P == grid) {
        const float ls = lerp(bandShare(ps, gridLine / 2, gridLine / 2, f.s), gridLine, f.s.mean);
        const float lt = lerp(bandShare(pt, gridLine / 2, gridLine / 2, f.t), gridLine, f.t.mean);
        return 1 - (1 - ls) * (1 - lt);
    } else if constexpr (P == bricks) {
        const float course = pt * brickCourses;
        const float lt =
            lerp(bandShare(course, brickMortarAcross / 2, brickMortarAcross / 2, f.course),
                 brickMortarAcross, f.course.mean);
        // Every other course is laid half a brick along.
        const float shift = (static_cast<std::int64_t>(std::floor(course)) & 1) ? 0.5f : 0.0f;
        const float ls =
            lerp(bandShare(ps + shift, brickMortarAlong / 2, brickMortarAlong / 2, f.s),
                 brickMortarAlong, f.s.mean);
        return 1 - (1 - ls) * (1 - lt);
    } else if constexpr (P == noise) {
        const float coarse = lerp(valueNoise(lattice, ps, pt, salt), 0.5f, f.coarse);
        const float fine =
            lerp(valueNoise(lattice, 2 * ps + 17.31f, 2 * pt + 5.77f, salt + 101), 0.5f, f.fine);
        // Stretched around the mean: value noise alone looks washed out.
        return std::clamp(0.5f + 1.6f * (0.62f * coarse + 0.38f * fine - 0.5f), 0.0f, 1.0f);
    } else {
        return 0;
    }
}

// Whether every footprint centred between p0 and p1 falls wholly on the
// band of `bandShare` (1) or wholly off it (0), or not (−1): a span of pixels
// then takes one colour from this axis, since a surface coordinate changes
// monotonically along a row.
inline int clearOfEdges(float p0, float p1, float centre, float halfWidth, const Footprint& f) {
    if (f.mean > 0)
        return -1;
    const float start = centre - halfWidth; // bands cover [start + n, start + n + 2·halfWidth)
    const float a = std::min(p0, p1) - f.half - start, b = std::max(p0, p1) + f.half - start;
    const float n = std::floor(a);
    if (std::floor(b) != n)
        return -1;
    const float width = 2 * halfWidth;
    if (b - n < width)
        return 1;
    return a - n >= width ? 0 : -1;
}

// The share of colour B shared by a whole span whose first and last pixels
// see (ps0, pt0) and (ps1, pt1), or −1 when it varies.
template <Texture::Pattern P>
inline float uniformShare(float ps0, float pt0, float ps1, float pt1, const SpanFilter& f) {
    using enum Texture::Pattern;
    if constexpr (P == stripes) {
        return static_cast<float>(clearOfEdges(ps0, ps1, 0.75f, 0.25f, f.s));
    } else if constexpr (P == checker) {
        const int bs = clearOfEdges(ps0, ps1, 0.75f, 0.25f, f.s);
        const int bt = bs < 0 ? -1 : clearOfEdges(pt0, pt1, 0.75f, 0.25f, f.t);
        return bt < 0 ? -1.0f : static_cast<float>(bs ^ bt);
    } else if constexpr (P == grid) {
        const int ls = clearOfEdges(ps0, ps1, gridLine / 2, gridLine / 2, f.s);
        const int lt = ls < 0 ? -1 : clearOfEdges(pt0, pt1, gridLine / 2, gridLine / 2, f.t);
        return lt < 0 ? -1.0f : static_cast<float>(ls | lt);
    } else if constexpr (P == bricks) {
        const float c0 = pt0 * brickCourses, c1 = pt1 * brickCourses;
        const int lt = clearOfEdges(c0, c1, brickMortarAcross / 2, brickMortarAcross / 2, f.course);
        if (lt < 0)
            return -1;
        // One course throughout (no course boundary within reach).
        const float shift = (static_cast<std::int64_t>(std::floor(c0)) & 1) ? 0.5f : 0.0f;
        const int ls =
            clearOfEdges(ps0 + shift, ps1 + shift, brickMortarAlong / 2, brickMortarAlong / 2, f.s);
        return ls < 0 ? -1.0f : static_cast<float>(ls | lt);
    } else {
        return -1;
    }
}

// --- Triangle setup ------------------------------------------------------

// An attribute that varies linearly over the screen (1/depth and the
// surface coordinates divided by depth), relative to `origin` to keep its
// precision far from the image's corner.
struct ScreenPlane {
    float atOrigin = 0, perX = 0, perY = 0;
};

struct Triangle {
    // Edge functions E(X, Y) = a·X + b·Y + c on subpixel positions, positive
    // inside; `bias` is −1 on edges that another triangle owns.
    std::array<std::int64_t, 3> a{}, b{}, c{}, bias{};
    int minX = 0, maxX = -1, minY = 0, maxY = -1; // pixels whose centres may be covered
    float originX = 0, originY = 0;
    ScreenPlane q, s, t; // 1/depth, s/depth, t/depth
    Vec3 normal;         // camera space, unit, turned toward the camera
    float light = 1;     // Lambert factor
    std::int32_t shape = 0;
};

struct ClipVertex {
    Vec3 p; // camera space
    float s = 0, t = 0;
};

struct Frame {
    int width = 0;
    int height = 0;
    Intrinsics k;
    std::vector<Triangle> triangles;
    std::vector<Material> materials; // per shape
    // Triangles by band of `bandRows` rows: indices [bandStart[i], bandStart[i + 1]).
    std::vector<std::uint32_t> bandStart;
    std::vector<std::uint32_t> bandTriangles;
};

void validate(const Scene& scene, const SceneSnapshot& snapshot, const Mat4& cameraToWorld,
              const Intrinsics& k) {
    for (const float v : cameraToWorld.m)
        if (!std::isfinite(v))
            throw std::invalid_argument("The camera pose has a value that is not a number.");
    if (!(std::isfinite(k.fx) && std::isfinite(k.fy) && std::isfinite(k.cx) &&
          std::isfinite(k.cy) && k.fx > 0 && k.fy > 0))
        throw std::invalid_argument("The camera intrinsics need positive, finite focal lengths.");
    const Light& light = scene.light;
    if (!(finite(light.direction) && std::isfinite(light.ambient) &&
          std::isfinite(light.intensity)))
        throw std::invalid_argument("The scene's light has a value that is not a number.");
    for (std::size_t i = 0; i < scene.shapes.size(); ++i) {
        const Texture& texture = scene.shapes[i].texture;
        if (!(finite(texture.colorA) && finite(texture.colorB) && !std::isnan(texture.scale)))
            throw std::invalid_argument("The texture of shape " + std::to_string(i) + " (" +
                                        scene.shapes[i].name +
                                        ") has a value that is not a number.");
    }
    for (std::size_t i = 0; i < snapshot.meshes.size(); ++i) {
        const SnapshotMesh& mesh = snapshot.meshes[i];
        const std::string where = "Snapshot mesh " + std::to_string(i);
        if (mesh.shape < 0 || static_cast<std::size_t>(mesh.shape) >= scene.shapes.size())
            throw std::invalid_argument(where + " refers to shape " + std::to_string(mesh.shape) +
                                        ", but the scene has " +
                                        std::to_string(scene.shapes.size()) + " shapes.");
        if (!mesh.surfaceCoordinates.empty() &&
            mesh.surfaceCoordinates.size() != mesh.positions.size())
            throw std::invalid_argument(where + " has " +
                                        std::to_string(mesh.surfaceCoordinates.size()) +
                                        " surface coordinates for " +
                                        std::to_string(mesh.positions.size()) + " positions.");
        for (std::size_t v = 0; v < mesh.positions.size(); ++v)
            if (!finite(mesh.positions[v]))
                throw std::invalid_argument(where + " has a position that is not a number (" +
                                            std::to_string(v) + ").");
        for (std::size_t f = 0; f < mesh.faces.size(); ++f)
            for (const std::uint32_t index : mesh.faces[f])
                if (index >= mesh.positions.size())
                    throw std::invalid_argument(where + " face " + std::to_string(f) +
                                                " uses vertex " + std::to_string(index) + " of " +
                                                std::to_string(mesh.positions.size()) + ".");
    }
}

std::vector<Material> materialsOf(const Scene& scene) {
    std::vector<Material> materials;
    materials.reserve(scene.shapes.size());
    for (std::size_t i = 0; i < scene.shapes.size(); ++i) {
        const Texture& texture = scene.shapes[i].texture;
        Material m;
        m.pattern = texture.pattern;
        m.a = {srgbToLinear(texture.colorA.x), srgbToLinear(texture.colorA.y),
               srgbToLinear(texture.colorA.z)};
        m.b = {srgbToLinear(texture.colorB.x), srgbToLinear(texture.colorB.y),
               srgbToLinear(texture.colorB.z)};
        // A pattern without a usable period cannot be drawn: its mean stands in.
        const bool periodic = std::isfinite(texture.scale) && texture.scale > 1e-6f;
        m.frequency = periodic ? 1.0f / texture.scale : std::numeric_limits<float>::infinity();
        if (!periodic && m.pattern != Texture::Pattern::solid) {
            const float share = m.pattern == Texture::Pattern::grid
                                    ? 1 - (1 - gridLine) * (1 - gridLine)
                                : m.pattern == Texture::Pattern::bricks
                                    ? 1 - (1 - brickMortarAlong) * (1 - brickMortarAcross)
                                    : 0.5f;
            for (int c = 0; c < 3; ++c)
                m.a[static_cast<std::size_t>(c)] =
                    lerp(m.a[static_cast<std::size_t>(c)], m.b[static_cast<std::size_t>(c)], share);
            m.pattern = Texture::Pattern::solid;
        }
        m.salt = static_cast<std::uint32_t>(mix64(scene.seed * 0x100000001b3ULL + i));
        materials.push_back(m);
    }
    return materials;
}

// Signed distances to the clipping planes: the near plane and a guard band
// one image size beyond each side, which keeps every snapped position
// within a few thousand pixels of the image so that edge functions never
// overflow.
struct ClipPlanes {
    std::array<std::array<float, 4>, 5> planes{}; // (x, y, z, w): dot with (p, 1)

    ClipPlanes(const Intrinsics& k, int width, int height, float guard) {
        const auto w = static_cast<float>(width), h = static_cast<float>(height);
        planes[0] = {0, 0, -1, -nearPlane};
        planes[1] = {k.fx, 0, -(k.cx + guard), 0};      // u ≥ −guard
        planes[2] = {-k.fx, 0, -(w + guard - k.cx), 0}; // u ≤ width + guard
        planes[3] = {0, -k.fy, -(k.cy + guard), 0};     // v ≥ −guard
        planes[4] = {0, k.fy, -(h + guard - k.cy), 0};  // v ≤ height + guard
    }
    static float distance(const std::array<float, 4>& plane, Vec3 p) {
        return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
    }
};

class FrameBuilder {
public:
    FrameBuilder(Frame& frame, const Light& light, const Mat4& worldToCamera)
        : frame_(frame), guard_(frame.k, frame.width, frame.height,
                                static_cast<float>(std::max(frame.width, frame.height))),
          tight_(frame.k, frame.width, frame.height, 0),
          towardLight_(normalized(worldToCamera.transformDirection(light.direction)) * -1.0f),
          ambient_(light.ambient), intensity_(light.intensity) {}

    void add(std::int32_t shape, const ClipVertex& v0, const ClipVertex& v1, const ClipVertex& v2) {
        // Entirely outside one side of the image's own frustum: invisible.
        for (const auto& plane : tight_.planes)
            if (ClipPlanes::distance(plane, v0.p) < 0 && ClipPlanes::distance(plane, v1.p) < 0 &&
                ClipPlanes::distance(plane, v2.p) < 0)
                return;

        Vec3 normal = normalized(cross(v1.p - v0.p, v2.p - v0.p));
        if (dot(normal, v0.p) > 0) // the camera sits at the origin
            normal = normal * -1.0f;
        if (normal == Vec3{})
            return;
        const float light = ambient_ + intensity_ * std::max(0.0f, dot(normal, towardLight_));

        std::array<ClipVertex, 9> polygon{}, scratch{};
        polygon[0] = v0;
        polygon[1] = v1;
        polygon[2] = v2;
        std::size_t count = 3;
        for (const auto& plane : guard_.planes) {
            std::array<float, 9> d{};
            bool anyOutside = false;
            for (std::size_t i = 0; i < count; ++i) {
                d[i] = ClipPlanes::distance(plane, polygon[i].p);
                anyOutside = anyOutside || d[i] < 0;
            }
            if (!anyOutside)
                continue;
            std::size_t kept = 0;
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t j = (i + 1) % count;
                if (d[i] >= 0)
                    scratch[kept++] = polygon[i];
                if ((d[i] >= 0) != (d[j] >= 0)) {
                    // Always from the inside corner, so that the triangle on
                    // the other side of this edge cuts it at the very same
                    // point and no crack opens between them.
                    const std::size_t in = d[i] >= 0 ? i : j, out = d[i] >= 0 ? j : i;
                    const float f = d[in] / (d[in] - d[out]);
                    ClipVertex v;
                    v.p = polygon[in].p + (polygon[out].p - polygon[in].p) * f;
                    v.s = lerp(polygon[in].s, polygon[out].s, f);
                    v.t = lerp(polygon[in].t, polygon[out].t, f);
                    scratch[kept++] = v;
                }
            }
            count = kept;
            polygon = scratch;
            if (count < 3)
                return;
        }
        for (std::size_t i = 1; i + 1 < count; ++i)
            emit(shape, normal, light, polygon[0], polygon[i], polygon[i + 1]);
    }

private:
    struct Projected {
        float u = 0, v = 0, q = 0, sq = 0, tq = 0;
        std::int64_t x = 0, y = 0;
    };

    Projected project(const ClipVertex& c) const {
        Projected p;
        p.q = 1.0f / -c.p.z;
        p.u = frame_.k.fx * c.p.x * p.q + frame_.k.cx;
        p.v = frame_.k.cy - frame_.k.fy * c.p.y * p.q;
        p.sq = c.s * p.q;
        p.tq = c.t * p.q;
        p.x = std::llround(static_cast<double>(p.u) * subpixels);
        p.y = std::llround(static_cast<double>(p.v) * subpixels);
        return p;
    }

    void emit(std::int32_t shape, Vec3 normal, float light, const ClipVertex& c0,
              const ClipVertex& c1, const ClipVertex& c2) {
        std::array<Projected, 3> p{project(c0), project(c1), project(c2)};
        const auto area = [&] {
            return (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
        };
        std::int64_t twiceArea = area();
        if (twiceArea == 0)
            return;
        if (twiceArea < 0) {
            std::swap(p[1], p[2]);
            twiceArea = -twiceArea;
        }

        Triangle tri;
        const std::int64_t minXf = std::min({p[0].x, p[1].x, p[2].x});
        const std::int64_t maxXf = std::max({p[0].x, p[1].x, p[2].x});
        const std::int64_t minYf = std::min({p[0].y, p[1].y, p[2].y});
        const std::int64_t maxYf = std::max({p[0].y, p[1].y, p[2].y});
        tri.minX =
            static_cast<int>(std::max<std::int64_t>(0, ceilDiv(minXf - halfPixel, subpixels)));
        tri.maxX = static_cast<int>(
            std::min<std::int64_t>(frame_.width - 1, floorDiv(maxXf - halfPixel, subpixels)));
        tri.minY =
            static_cast<int>(std::max<std::int64_t>(0, ceilDiv(minYf - halfPixel, subpixels)));
        tri.maxY = static_cast<int>(
            std::min<std::int64_t>(frame_.height - 1, floorDiv(maxYf - halfPixel, subpixels)));
        if (tri.minX > tri.maxX || tri.minY > tri.maxY)
            return;

        for (std::size_t i = 0; i < 3; ++i) {
            const Projected& from = p[i];
            const Projected& to = p[(i + 1) % 3];
            const std::int64_t dx = to.x - from.x, dy = to.y - from.y;
            // E(P) = (to − from) × (P − from): positive inside, since the
            // corners now run the way that makes the area positive.
            tri.a[i] = -dy;
            tri.b[i] = dx;
            tri.c[i] = dy * from.x - dx * from.y;
            // Of two triangles sharing an edge, which runs one way in each,
            // exactly one owns the pixels centred on it.
            const bool owned = dy > 0 || (dy == 0 && dx < 0);
            tri.bias[i] = owned ? 0 : -1;
        }
        tri.originX = p[0].u;
        tri.originY = p[0].v;
        const double du1 = p[1].u - p[0].u, dv1 = p[1].v - p[0].v;
        const double du2 = p[2].u - p[0].u, dv2 = p[2].v - p[0].v;
        const double det = du1 * dv2 - du2 * dv1;
        if (det == 0)
            return;
        const auto plane = [&](float f0, float f1, float f2) {
            const double d1 = f1 - f0, d2 = f2 - f0;
            ScreenPlane sp;
            sp.atOrigin = f0;
            sp.perX = static_cast<float>((d1 * dv2 - d2 * dv1) / det);
            sp.perY = static_cast<float>((d2 * du1 - d1 * du2) / det);
            return sp;
        };
        tri.q = plane(p[0].q, p[1].q, p[2].q);
        tri.s = plane(p[0].sq, p[1].sq, p[2].sq);
        tri.t = plane(p[0].tq, p[1].tq, p[2].tq);
        tri.normal = normal;
        tri.light = light;
        tri.shape = shape;
        frame_.triangles.push_back(tri);
    }

    Frame& frame_;
    ClipPlanes guard_;
    ClipPlanes tight_;
    Vec3 towardLight_;
    float ambient_, intensity_;
};

// Whether face `f` of a closed convex mesh (a box) faces away from the
// camera at the origin. Judged against the mesh's centre, so it holds for
// either winding.
bool hiddenBoxFace(const std::array<Vec3, 3>& p, Vec3 centre) {
    const Vec3 n = cross(p[1] - p[0], p[2] - p[0]);
    const Vec3 faceCentre = (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
    const float outward = dot(n, faceCentre - centre);
    const float scale = length(n) * length(faceCentre - centre);
    if (!(std::abs(outward) > 1e-4f * scale)) // flat box: no inside to judge by
        return false;
    const Vec3 out = outward > 0 ? n : n * -1.0f;
    return dot(out, p[0]) >= 0; // the origin is behind the face's plane
}

Frame buildFrame(const Scene& scene, const SceneSnapshot& snapshot, const Mat4& cameraToWorld,
                 const Intrinsics& k, int width, int height) {
    validate(scene, snapshot, cameraToWorld, k);
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.k = k;
    frame.materials = materialsOf(scene);
    const Mat4 worldToCamera = rigidInverse(cameraToWorld);
    FrameBuilder builder(frame, scene.light, worldToCamera);

    std::vector<Vec3> camera;
    for (const SnapshotMesh& mesh : snapshot.meshes) {
        camera.resize(mesh.positions.size());
        Vec3 centre;
        for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
            camera[i] = worldToCamera.transformPoint(mesh.positions[i]);
            centre = centre + camera[i];
        }
        if (!camera.empty())
            centre = centre * (1.0f / static_cast<float>(camera.size()));

        // Boxes are closed and convex: their far faces never show, unless
        // the camera is inside one, where every face is a far face.
        std::vector<bool> hidden;
        if (scene.shapes[static_cast<std::size_t>(mesh.shape)].kind == Shape::Kind::box) {
            hidden.resize(mesh.faces.size());
            bool anyShown = false;
            for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
                const auto& face = mesh.faces[f];
                hidden[f] =
                    hiddenBoxFace({camera[face[0]], camera[face[1]], camera[face[2]]}, centre);
                anyShown = anyShown || !hidden[f];
            }
            if (!anyShown)
                hidden.assign(mesh.faces.size(), false);
        }

        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            if (!hidden.empty() && hidden[f])
                continue;
            std::array<ClipVertex, 3> v;
            for (std::size_t i = 0; i < 3; ++i) {
                const std::uint32_t index = mesh.faces[f][i];
                v[i].p = camera[index];
                if (!mesh.surfaceCoordinates.empty()) {
                    v[i].s = mesh.surfaceCoordinates[index].x;
                    v[i].t = mesh.surfaceCoordinates[index].y;
                }
            }
            builder.add(mesh.shape, v[0], v[1], v[2]);
        }
    }

    // Bin the triangles by band, so that a band visits only its own.
    const int bands = (height + bandRows - 1) / bandRows;
    frame.bandStart.assign(static_cast<std::size_t>(bands) + 1, 0);
    for (const Triangle& tri : frame.triangles)
        for (int b = tri.minY / bandRows; b <= tri.maxY / bandRows; ++b)
            ++frame.bandStart[static_cast<std::size_t>(b) + 1];
    for (std::size_t b = 1; b < frame.bandStart.size(); ++b)
        frame.bandStart[b] += frame.bandStart[b - 1];
    frame.bandTriangles.resize(frame.bandStart.back());
    std::vector<std::uint32_t> fill(frame.bandStart.begin(), frame.bandStart.end() - 1);
    for (std::size_t i = 0; i < frame.triangles.size(); ++i) {
        const Triangle& tri = frame.triangles[i];
        for (int b = tri.minY / bandRows; b <= tri.maxY / bandRows; ++b)
            frame.bandTriangles[fill[static_cast<std::size_t>(b)]++] =
                static_cast<std::uint32_t>(i);
    }
    return frame;
}

// --- Rasterising ---------------------------------------------------------

// Nearest surface per pixel for rows [y0, y1): 1/depth (0: nothing) and the
// triangle seen (−1: none), `width` entries per row.
struct Visibility {
    std::vector<float> inverseDepth;
    std::vector<std::int32_t> triangle;
};

void rasterise(const Frame& frame, int band, int y0, int y1, Visibility& out) {
    const auto count = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(y1 - y0);
    out.inverseDepth.assign(count, 0.0f);
    out.triangle.assign(count, -1);
    const std::uint32_t* begin =
        frame.bandTriangles.data() + frame.bandStart[static_cast<std::size_t>(band)];
    const std::uint32_t* end =
        frame.bandTriangles.data() + frame.bandStart[static_cast<std::size_t>(band) + 1];
    for (const std::uint32_t* it = begin; it != end; ++it) {
        const Triangle& tri = frame.triangles[*it];
        const int rowFrom = std::max(tri.minY, y0), rowTo = std::min(tri.maxY, y1 - 1);
        const auto id = static_cast<std::int32_t>(*it);
        for (int y = rowFrom; y <= rowTo; ++y) {
            const std::int64_t centreY = static_cast<std::int64_t>(y) * subpixels + halfPixel;
            std::int64_t left = tri.minX, right = tri.maxX;
            for (std::size_t e = 0; e < 3; ++e) {
                // Edge value at the centre of pixel 0 of this row, and its step per pixel.
                const std::int64_t f =
                    tri.a[e] * halfPixel + tri.b[e] * centreY + tri.c[e] + tri.bias[e];
                const std::int64_t step = tri.a[e] * subpixels;
                if (step > 0)
                    left = std::max(left, ceilDiv(-f, step));
                else if (step < 0)
                    right = std::min(right, floorDiv(f, -step));
                else if (f < 0)
                    right = left - 1;
            }
            if (left > right)
                continue;
            const float dy = static_cast<float>(y) + 0.5f - tri.originY;
            const float rowQ = tri.q.atOrigin + tri.q.perY * dy +
                               tri.q.perX * (static_cast<float>(left) + 0.5f - tri.originX);
            float* depth = out.inverseDepth.data() +
                           static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(frame.width);
            std::int32_t* ids = out.triangle.data() + static_cast<std::size_t>(y - y0) *
                                                          static_cast<std::size_t>(frame.width);
            const auto l = static_cast<int>(left), r = static_cast<int>(right);
            for (int x = l; x <= r; ++x) {
                const float q = rowQ + tri.q.perX * static_cast<float>(x - l);
                if (q > depth[x]) {
                    depth[x] = q;
                    ids[x] = id;
                }
            }
        }
    }
}

// --- Colour --------------------------------------------------------------

// Pixels shaded with one footprint.
constexpr int spanPixels = 8;

using Encoding = std::array<std::uint8_t, encodeSteps + 1>;

inline void store(std::uint8_t* out, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = 255;
}

inline float plane(const ScreenPlane& p, float dx, float dy) {
    return p.atOrigin + p.perX * dx + p.perY * dy;
}

// Pixels [x0, x1) of row `y`, all on `tri`.
template <Texture::Pattern P>
void shadeRun(const Triangle& tri, const Material& m, const Encoding& table, int x0, int x1, int y,
              std::uint8_t* out) {
    std::array<float, 3> a{}, towardB{};
    for (std::size_t c = 0; c < 3; ++c) {
        a[c] = m.a[c] * tri.light;
        towardB[c] = (m.b[c] - m.a[c]) * tri.light;
    }
    if constexpr (P == Texture::Pattern::solid) {
        const std::uint8_t r = encode(table, a[0]), g = encode(table, a[1]),
                           b = encode(table, a[2]);
        for (int x = x0; x < x1; ++x, out += 4)
            store(out, r, g, b);
        return;
    }
    const NoiseLattice& lattice = noiseLattice();
    const float dy = static_cast<float>(y) + 0.5f - tri.originY;
    const float k = m.frequency;
    // Perspective-correct surface coordinates (periods) at pixel x of this
    // row, and 1/depth there.
    struct Sample {
        float ps, pt, q;
    };
    const auto at = [&](int x) {
        const float dx = static_cast<float>(x) + 0.5f - tri.originX;
        const float q = std::max(plane(tri.q, dx, dy), 1e-12f);
        const float r = k / q;
        // Far beyond any useful precision, but kept where whole numbers can
        // still be taken of it.
        constexpr float limit = 1e9f;
        return Sample{std::clamp(plane(tri.s, dx, dy) * r, -limit, limit),
                      std::clamp(plane(tri.t, dx, dy) * r, -limit, limit), q};
    };
    Sample from = at(x0);
    float noiseFrom = -1; // the noise share at `from`, once known
    for (int x = x0; x < x1;) {
        const int n = std::min(x1 - x, spanPixels);
        // The pixel's footprint on the surface: the screen derivatives of
        // s = sq / q and t = tq / q (quotient rule), in periods.
        const float r0 = 1.0f / from.q;
        const float ws = (std::abs(k * tri.s.perX - from.ps * tri.q.perX) +
                          std::abs(k * tri.s.perY - from.ps * tri.q.perY)) *
                         r0;
        const float wt = (std::abs(k * tri.t.perX - from.pt * tri.q.perX) +
                          std::abs(k * tri.t.perY - from.pt * tri.q.perY)) *
                         r0;
        const SpanFilter filter = spanFilter<P>(ws, wt);
        // Coordinates at the next span's first pixel (the run's last one at
        // its end) and linear in between, which over eight pixels stays far
        // below a pixel's width from the perspective-correct value.
        const bool more = x + n < x1;
        const int steps = more ? n : n - 1;
        const Sample to = steps > 0 ? at(x + steps) : from;
        const float perStep = steps > 0 ? 1.0f / static_cast<float>(steps) : 0.0f;

        // Near surfaces: most spans lie inside one square, stripe or brick.
        const float same = uniformShare<P>(from.ps, from.pt, to.ps, to.pt, filter);
        if (same >= 0) {
            const std::uint8_t r = encode(table, a[0] + towardB[0] * same),
                               g = encode(table, a[1] + towardB[1] * same),
                               b = encode(table, a[2] + towardB[2] * same);
            for (int i = 0; i < n; ++i, out += 4)
                store(out, r, g, b);
            noiseFrom = -1;
        } else if (P == Texture::Pattern::noise && filter.smooth) {
            const float first = noiseFrom >= 0
                                    ? noiseFrom
                                    : patternShare<P>(lattice, m.salt, from.ps, from.pt, filter);
            const float last = patternShare<P>(lattice, m.salt, to.ps, to.pt, filter);
            const float step = (last - first) * perStep;
            float share = first;
            for (int i = 0; i < n; ++i, out += 4, share += step)
                store(out, encode(table, a[0] + towardB[0] * share),
                      encode(table, a[1] + towardB[1] * share),
                      encode(table, a[2] + towardB[2] * share));
            noiseFrom = last;
        } else {
            const float stepS = (to.ps - from.ps) * perStep, stepT = (to.pt - from.pt) * perStep;
            float ps = from.ps, pt = from.pt;
            for (int i = 0; i < n; ++i, out += 4, ps += stepS, pt += stepT) {
                const float share = patternShare<P>(lattice, m.salt, ps, pt, filter);
                store(out, encode(table, a[0] + towardB[0] * share),
                      encode(table, a[1] + towardB[1] * share),
                      encode(table, a[2] + towardB[2] * share));
            }
            noiseFrom = -1;
        }
        from = to;
        x += n;
    }
}

void shadeBand(const Frame& frame, int y0, int y1, const Visibility& vis, Image& target) {
    const Encoding& table = srgbEncoding();
    const int width = frame.width;
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = target.row(y);
        const std::int32_t* ids = vis.triangle.data() + static_cast<std::size_t>(y - y0) *
                                                            static_cast<std::size_t>(width);
        for (int x = 0; x < width;) {
            const std::int32_t id = ids[x];
            int end = x + 1;
            while (end < width && ids[end] == id)
                ++end;
            std::uint8_t* out = row + static_cast<std::size_t>(x) * 4;
            if (id < 0) {
                for (int i = x; i < end; ++i, out += 4)
                    store(out, background, background, background);
            } else {
                const Triangle& tri = frame.triangles[static_cast<std::size_t>(id)];
                const Material& m = frame.materials[static_cast<std::size_t>(tri.shape)];
                using enum Texture::Pattern;
                switch (m.pattern) {
                case solid:
                    shadeRun<solid>(tri, m, table, x, end, y, out);
                    break;
                case checker:
                    shadeRun<checker>(tri, m, table, x, end, y, out);
                    break;
                case stripes:
                    shadeRun<stripes>(tri, m, table, x, end, y, out);
                    break;
                case grid:
                    shadeRun<grid>(tri, m, table, x, end, y, out);
                    break;
                case noise:
                    shadeRun<noise>(tri, m, table, x, end, y, out);
                    break;
                case bricks:
                    shadeRun<bricks>(tri, m, table, x, end, y, out);
                    break;
                }
            }
            x = end;
        }
    }
}

// --- Depth ---------------------------------------------------------------

// A standard normal value fixed by (seed, index): Box–Muller on two hashed
// uniforms, so that frames repeat exactly and no global generator is shared
// between threads.
float gaussian(std::uint64_t seed, std::uint64_t index) {
    const std::uint64_t h = mix64(mix64(seed) ^ index);
    const float u1 = (static_cast<float>(h >> 40) + 1.0f) * (1.0f / 16777216.0f); // (0, 1]
    const float u2 = static_cast<float>((h >> 16) & 0xffffff) * (1.0f / 16777216.0f);
    return std::sqrt(-2.0f * std::log(u1)) * std::cos(6.28318530718f * u2);
}

} // namespace

SceneRenderer::SceneRenderer(int threads) : threads_(std::max(threads, 1)) {}

float SceneRenderer::depthNoiseSigma(float metres) {
    return 0.001f + 0.0015f * metres * metres;
}

void SceneRenderer::renderColor(const Scene& scene, const SceneSnapshot& snapshot,
                                const Mat4& cameraToWorld, const Intrinsics& intrinsics,
                                Image& target) const {
    if (target.empty())
        return;
    if (target.stride < static_cast<std::size_t>(target.width) * Image::bytesPerPixel ||
        target.pixels.size() < target.stride * static_cast<std::size_t>(target.height))
        throw std::invalid_argument("The colour target's pixels do not match its size.");
    const Frame frame =
        buildFrame(scene, snapshot, cameraToWorld, intrinsics, target.width, target.height);
    const int bands = (target.height + bandRows - 1) / bandRows;
    const int workers = std::min(threads_, bands);

    std::vector<Visibility> scratch(static_cast<std::size_t>(workers));
    for (Visibility& v : scratch) {
        v.inverseDepth.reserve(static_cast<std::size_t>(target.width) * bandRows);
        v.triangle.reserve(static_cast<std::size_t>(target.width) * bandRows);
    }
    std::atomic<int> next{0};
    const auto work = [&](Visibility& vis) {
        for (int band = next++; band < bands; band = next++) {
            const int y0 = band * bandRows, y1 = std::min(target.height, y0 + bandRows);
            rasterise(frame, band, y0, y1, vis);
            shadeBand(frame, y0, y1, vis, target);
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < workers; ++i) {
        try {
            helpers.emplace_back(work, std::ref(scratch[static_cast<std::size_t>(i)]));
        } catch (const std::system_error&) {
            break; // fewer threads: the bands left are drawn below all the same
        }
    }
    work(scratch[0]);
    for (std::thread& t : helpers)
        t.join();
}

DepthImage SceneRenderer::renderDepth(const Scene& scene, const SceneSnapshot& snapshot,
                                      const Mat4& cameraToWorld, const Intrinsics& intrinsics,
                                      int width, int height, std::uint64_t noiseSeed) const {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("A depth image needs a positive size, not " +
                                    std::to_string(width) + " × " + std::to_string(height) + ".");
    const Frame frame = buildFrame(scene, snapshot, cameraToWorld, intrinsics, width, height);
    const int bands = (height + bandRows - 1) / bandRows;
    const auto w = static_cast<std::size_t>(width);
    const std::size_t count = w * static_cast<std::size_t>(height);

    // The whole image first: the edge test looks at neighbours across bands.
    std::vector<float> inverseDepth(count);
    std::vector<std::int32_t> triangle(count);
    Visibility vis;
    for (int band = 0; band < bands; ++band) {
        const int y0 = band * bandRows, y1 = std::min(height, y0 + bandRows);
        rasterise(frame, band, y0, y1, vis);
        const auto offset = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y0) * w);
        std::copy(vis.inverseDepth.begin(), vis.inverseDepth.end(), inverseDepth.begin() + offset);
        std::copy(vis.triangle.begin(), vis.triangle.end(), triangle.begin() + offset);
    }
    std::vector<std::int32_t> seen(count, -1); // shape per pixel, in range or not
    for (std::size_t i = 0; i < count; ++i)
        if (triangle[i] >= 0)
            seen[i] = frame.triangles[static_cast<std::size_t>(triangle[i])].shape;

    DepthImage image;
    image.width = width;
    image.height = height;
    image.metres.assign(count, 0.0f);
    image.confidence.assign(count, 0);
    image.shapes.assign(count, -1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
            if (seen[i] < 0)
                continue;
            const float d = 1.0f / inverseDepth[i];
            if (!(d <= maximumRange))
                continue;

            // A depth edge: a neighbour on another shape (or on nothing), or
            // one whose depth jumps by more than the sensor resolves.
            const auto differs = [&](std::size_t n) {
                return seen[n] != seen[i] || std::abs(1.0f / inverseDepth[n] - d) > 0.05f * d;
            };
            const bool edge = (x > 0 && differs(i - 1)) || (x + 1 < width && differs(i + 1)) ||
                              (y > 0 && differs(i - w)) || (y + 1 < height && differs(i + w));

            // Angle between the pixel's viewing ray and the surface.
            const Triangle& tri = frame.triangles[static_cast<std::size_t>(triangle[i])];
            const Vec3 ray{(static_cast<float>(x) + 0.5f - intrinsics.cx) / intrinsics.fx,
                           (intrinsics.cy - static_cast<float>(y) - 0.5f) / intrinsics.fy, -1.0f};
            const float cosine = std::abs(dot(tri.normal, ray)) / length(ray);

            image.shapes[i] = seen[i];
            image.metres[i] = d + depthNoiseSigma(d) * gaussian(noiseSeed, i);
            if (edge || cosine < 0.25f)
                image.confidence[i] = 0;
            else if (cosine < 0.5f || d > 3.5f)
                image.confidence[i] = 1;
            else
                image.confidence[i] = 2;
        }
    }
    return image;
}

} // namespace platform::depth::sim
