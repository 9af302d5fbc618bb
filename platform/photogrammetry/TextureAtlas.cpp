#include "platform/photogrammetry/TextureAtlas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace platform::photogrammetry {

using depth::Mat4;
using depth::Vec2;
using depth::Vec3;

namespace {

// Depth buffers for the occlusion test are drawn at this longer side: fine
// enough to tell the front of an object from its back, cheap for 40 photos.
constexpr int depthBufferSide = 320;
constexpr int gutter = 3; // texels around every chart
constexpr std::uint8_t neutralGrey = 128;
constexpr float smoothness = 0.6f; // weight of agreeing with neighbours
constexpr int smoothingRounds = 6;
constexpr float minimumFacing = 0.15f; // cosine; more grazing views are not used
// Photos are judged for sharpness, and seam colours read, at this longer side.
constexpr int reducedSide = 512;

struct DepthBuffer {
    int width = 0, height = 0;
    float scale = 1; // buffer pixels per photo pixel
    std::vector<float> depth;
};

// Rasterises the surface's depth (smallest depth wins) into a reduced buffer
// of `camera`'s picture. Depth is interpolated as 1/depth, which is linear in
// screen space.
DepthBuffer drawDepth(const SurfaceMesh& surface, const Mat4& objectToCamera,
                      const CameraRecord& camera) {
    DepthBuffer buffer;
    buffer.scale =
        std::min(1.0f, float(depthBufferSide) / float(std::max(camera.width, camera.height)));
    buffer.width = std::max(1, int(std::ceil(camera.width * buffer.scale)));
    buffer.height = std::max(1, int(std::ceil(camera.height * buffer.scale)));
    buffer.depth.assign(std::size_t(buffer.width) * buffer.height,
                        std::numeric_limits<float>::infinity());
    std::vector<std::optional<Projection>> projected(surface.vertices.size());
    for (std::size_t i = 0; i < surface.vertices.size(); ++i)
        projected[i] = project(objectToCamera, camera, surface.vertices[i]);
    for (const auto& tri : surface.triangles) {
        const auto& a = projected[tri[0]];
        const auto& b = projected[tri[1]];
        const auto& c = projected[tri[2]];
        if (!a || !b || !c)
            continue;
        const float ax = a->x * buffer.scale, ay = a->y * buffer.scale;
        const float bx = b->x * buffer.scale, by = b->y * buffer.scale;
        const float cx = c->x * buffer.scale, cy = c->y * buffer.scale;
        const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        if (std::abs(area) < 1e-12f)
            continue;
        const int x0 = std::max(0, int(std::floor(std::min({ax, bx, cx}))));
        const int x1 = std::min(buffer.width - 1, int(std::ceil(std::max({ax, bx, cx}))));
        const int y0 = std::max(0, int(std::floor(std::min({ay, by, cy}))));
        const int y1 = std::min(buffer.height - 1, int(std::ceil(std::max({ay, by, cy}))));
        const float ia = 1 / a->depth, ib = 1 / b->depth, ic = 1 / c->depth;
        for (int y = y0; y <= y1; ++y) {
            const float py = y + 0.5f;
            for (int x = x0; x <= x1; ++x) {
                const float px = x + 0.5f;
                const float wa = ((bx - px) * (cy - py) - (by - py) * (cx - px)) / area;
                const float wb = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area;
                const float wc = 1 - wa - wb;
                if (wa < 0 || wb < 0 || wc < 0)
                    continue;
                const float d = 1 / (wa * ia + wb * ib + wc * ic);
                float& slot = buffer.depth[std::size_t(y) * buffer.width + x];
                slot = std::min(slot, d);
            }
        }
    }
    return buffer;
}

bool unoccluded(const DepthBuffer& buffer, const Projection& p) {
    const int x = int(std::floor(p.x * buffer.scale));
    const int y = int(std::floor(p.y * buffer.scale));
    if (x < 0 || y < 0 || x >= buffer.width || y >= buffer.height)
        return false;
    const float nearest = buffer.depth[std::size_t(y) * buffer.width + x];
    // Tolerance for the buffer's coarse pixels on slanted surfaces.
    return p.depth <= nearest * 1.02f + 0.004f;
}

struct Candidate {
    int photo = -1;
    float quality = 0; // relative to the triangle's best photo, 0…1
};

// Bilinear sample of an image at a continuous position (pixel centres at
// half-integers), clamped to the border.
std::array<float, 3> sample(const Image& image, float x, float y) {
    const float fx = std::clamp(x - 0.5f, 0.0f, float(image.width - 1));
    const float fy = std::clamp(y - 0.5f, 0.0f, float(image.height - 1));
    const int x0 = int(fx), y0 = int(fy);
    const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    const float tx = fx - x0, ty = fy - y0;
    const std::uint8_t* p00 = image.pixel(x0, y0);
    const std::uint8_t* p10 = image.pixel(x1, y0);
    const std::uint8_t* p01 = image.pixel(x0, y1);
    const std::uint8_t* p11 = image.pixel(x1, y1);
    std::array<float, 3> out{};
    for (int k = 0; k < 3; ++k) {
        const float top = p00[k] + (p10[k] - p00[k]) * tx;
        const float bottom = p01[k] + (p11[k] - p01[k]) * tx;
        out[k] = top + (bottom - top) * ty;
    }
    return out;
}

struct Chart {
    int photo = -1; // −1: the neutral chart
    std::vector<std::uint32_t> triangles;
    float minX = 0, minY = 0, maxX = 0, maxY = 0; // photo pixels
    int width = 0, height = 0;                    // atlas texels, gutter included
    int x = 0, y = 0;                             // place in the atlas
};

struct Packing {
    int width = 0, height = 0;
    bool fits = false;
};

// Shelf packing, tallest first: rows of charts left to right, a new row when
// one is full.
Packing pack(std::vector<Chart>& charts, const std::vector<std::size_t>& order, int width,
             int maximumSide) {
    int x = 0, y = 0, rowHeight = 0;
    for (std::size_t i : order) {
        Chart& chart = charts[i];
        if (chart.width > width)
            return {};
        if (x + chart.width > width) {
            y += rowHeight;
            x = 0;
            rowHeight = 0;
        }
        chart.x = x;
        chart.y = y;
        x += chart.width;
        rowHeight = std::max(rowHeight, chart.height);
    }
    // A power-of-two width, and only as many rows as used (in whole blocks
    // of 64, which keeps every mipmap level down to 64 texels exact): a
    // power-of-two height would leave up to half the atlas empty.
    const int used = y + rowHeight;
    const int height = std::max(64, (used + 63) / 64 * 64);
    return {width, height, height <= maximumSide};
}

std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b) {
    return (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
}

// How sharp a photo is, independent of what it shows: the energy of
// neighbour differences at the picture's own scale over that at twice the
// scale. Blur (shake, focus) removes the fine differences first, so a blurred
// photo scores lower than a sharp one of the same scene; a featureless one
// scores 1 and is not penalised.
float sharpness(const Image& image) {
    const int w = image.width / 2, h = image.height / 2;
    if (w < 2 || h < 2)
        return 1;
    const auto grey = [&](int x, int y) {
        const std::uint8_t* p = image.pixel(x, y);
        return float(p[0] + p[1] + p[2]) / 3.0f;
    };
    std::vector<float> half(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            half[std::size_t(y) * w + x] = (grey(2 * x, 2 * y) + grey(2 * x + 1, 2 * y) +
                                            grey(2 * x, 2 * y + 1) + grey(2 * x + 1, 2 * y + 1)) /
                                           4;
    double fine = 0, coarse = 0;
    for (int y = 0; y + 1 < 2 * h; ++y)
        for (int x = 0; x + 1 < 2 * w; ++x) {
            const float g = grey(x, y);
            fine += double(grey(x + 1, y) - g) * (grey(x + 1, y) - g) +
                    double(grey(x, y + 1) - g) * (grey(x, y + 1) - g);
        }
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x) {
            const float g = half[std::size_t(y) * w + x];
            const float right = half[std::size_t(y) * w + x + 1];
            const float below = half[std::size_t(y + 1) * w + x];
            coarse += double(right - g) * (right - g) + double(below - g) * (below - g);
        }
    // Per pixel of each scale.
    fine /= 4.0;
    return coarse > 0 ? float(fine / coarse) : 1.0f;
}

// Photos of one object rarely agree exactly in colour (exposure, white
// balance, light falling differently), so charts from different photos meet
// with a visible step. Seam levelling, simplified: at every vertex where
// charts of different photos meet, each chart's colour there (its photo
// sampled at the vertex) is to move to the average of all of them; those
// corrections are held at the seam and spread into each chart by averaging
// over its own vertex neighbours, so a chart bends smoothly toward its
// neighbours instead of jumping. Returns the correction (added to 8-bit sRGB
// colour) at every triangle corner; corners of the neutral chart get none.
// Colours at the seams are read from the reduced photos, which is plenty for
// an average over a few pixels.
std::vector<std::array<float, 3>>
seamCorrections(const SurfaceMesh& surface, const std::vector<Chart>& charts,
                const std::vector<int>& chartOf, const std::vector<Vec2>& photoCorner,
                const std::vector<CameraRecord>& cameras, const std::vector<Image>& reducedPhotos,
                const std::function<void(double)>& report) {
    constexpr int spreadingRounds = 60;
    const std::size_t triangleCount = surface.triangles.size();
    std::vector<std::array<float, 3>> correction(triangleCount * 3, {0, 0, 0});

    // The charts meeting at every vertex (photo charts only).
    std::vector<std::vector<int>> chartsAt(surface.vertices.size());
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const int c = chartOf[t];
        if (charts[c].photo < 0)
            continue;
        for (std::uint32_t v : surface.triangles[t]) {
            auto& list = chartsAt[v];
            if (std::find(list.begin(), list.end(), c) == list.end())
                list.push_back(c);
        }
    }
    // Colour of each chart at each of its seam vertices: (chart, vertex) →
    // colour, read photo by photo.
    std::unordered_map<std::uint64_t, std::array<float, 3>> seamColour;
    const auto key = [](int chart, std::uint32_t vertex) {
        return (std::uint64_t(std::uint32_t(chart)) << 32) | vertex;
    };
    std::vector<std::vector<std::pair<std::uint32_t, int>>> cornersOfPhoto(cameras.size());
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const int c = chartOf[t];
        if (charts[c].photo < 0)
            continue;
        for (int k = 0; k < 3; ++k)
            if (chartsAt[surface.triangles[t][k]].size() > 1)
                cornersOfPhoto[charts[c].photo].push_back({std::uint32_t(t), k});
    }
    for (std::size_t p = 0; p < cameras.size(); ++p) {
        report(0.5 * double(p) / double(cameras.size()));
        if (cornersOfPhoto[p].empty())
            continue;
        const Image& reduced = reducedPhotos[p];
        const float sx = float(reduced.width) / float(cameras[p].width);
        const float sy = float(reduced.height) / float(cameras[p].height);
        for (const auto& [t, k] : cornersOfPhoto[p]) {
            const std::uint64_t id = key(chartOf[t], surface.triangles[t][k]);
            if (seamColour.contains(id))
                continue;
            // A small average, so that one noisy pixel does not decide; at
            // the vertex itself, the one point all its charts share.
            const Vec2 at = photoCorner[t * 3 + k];
            std::array<float, 3> sum{0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const auto colour = sample(reduced, at.x * sx + dx, at.y * sy + dy);
                    for (int i = 0; i < 3; ++i)
                        sum[i] += colour[i] / 9;
                }
            seamColour[id] = sum;
        }
    }

    // Each chart: corrections fixed at its seam vertices, spread inside.
    for (std::size_t ci = 0; ci < charts.size(); ++ci) {
        report(0.5 + 0.5 * double(ci) / double(charts.size()));
        const Chart& chart = charts[ci];
        if (chart.photo < 0)
            continue;
        std::unordered_map<std::uint32_t, std::uint32_t> local; // vertex → index
        std::vector<std::uint32_t> vertices;
        for (std::uint32_t t : chart.triangles)
            for (std::uint32_t v : surface.triangles[t])
                if (local.emplace(v, std::uint32_t(vertices.size())).second)
                    vertices.push_back(v);
        std::vector<std::array<float, 3>> value(vertices.size(), {0, 0, 0});
        std::vector<std::uint8_t> fixed(vertices.size(), 0);
        bool any = false;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const auto& meeting = chartsAt[vertices[i]];
            if (meeting.size() < 2)
                continue;
            std::array<float, 3> mean{0, 0, 0};
            for (int c : meeting)
                for (int k = 0; k < 3; ++k)
                    mean[k] += seamColour[key(c, vertices[i])][k] / float(meeting.size());
            const auto own = seamColour[key(int(ci), vertices[i])];
            for (int k = 0; k < 3; ++k)
                value[i][k] = mean[k] - own[k];
            fixed[i] = 1;
            any = true;
        }
        if (!any)
            continue;
        std::vector<std::vector<std::uint32_t>> around(vertices.size());
        for (std::uint32_t t : chart.triangles)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t a = local[surface.triangles[t][k]];
                const std::uint32_t b = local[surface.triangles[t][(k + 1) % 3]];
                around[a].push_back(b);
                around[b].push_back(a);
            }
        std::vector<std::array<float, 3>> next = value;
        for (int round = 0; round < spreadingRounds; ++round) {
            for (std::size_t i = 0; i < vertices.size(); ++i) {
                if (fixed[i] || around[i].empty())
                    continue;
                std::array<float, 3> sum{0, 0, 0};
                for (std::uint32_t j : around[i])
                    for (int k = 0; k < 3; ++k)
                        sum[k] += value[j][k];
                for (int k = 0; k < 3; ++k)
                    next[i][k] = sum[k] / float(around[i].size());
            }
            std::swap(value, next);
        }
        for (std::uint32_t t : chart.triangles)
            for (int k = 0; k < 3; ++k)
                correction[t * 3 + k] = value[local[surface.triangles[t][k]]];
    }
    return correction;
}

} // namespace

std::optional<Projection> project(const Mat4& objectToCamera, const CameraRecord& camera,
                                  Vec3 point) {
    const Vec3 p = objectToCamera.transformPoint(point);
    if (!(p.z < -0.01f))
        return std::nullopt;
    const float d = -p.z;
    return Projection{camera.fx * p.x / d + camera.cx, camera.cy - camera.fy * p.y / d, d};
}

TexturedModel buildTexturedModel(const SurfaceMesh& surface,
                                 const std::vector<CameraRecord>& cameras,
                                 const PhotoLoader& loadPhoto, const AtlasOptions& options,
                                 const BuildProgress& progress) {
    const auto report = [&](double fraction) {
        if (progress && !progress(std::clamp(fraction, 0.0, 1.0)))
            throw BuildCancelled();
    };
    const std::size_t triangleCount = surface.triangles.size();
    const std::size_t photoCount = cameras.size();
    std::vector<Mat4> views(photoCount);
    for (std::size_t p = 0; p < photoCount; ++p)
        views[p] = depth::rigidInverse(cameras[p].cameraToObject);

    // 0. Reduced photos: for judging sharpness and reading seam colours
    // (0 … 0.15 of the work).
    std::vector<Image> reduced(photoCount);
    std::vector<float> sharpnessOf(photoCount);
    float sharpest = 0;
    for (std::size_t p = 0; p < photoCount; ++p) {
        report(0.15 * double(p) / double(photoCount));
        reduced[p] = loadPhoto(p, reducedSide);
        sharpnessOf[p] = sharpness(reduced[p]);
        sharpest = std::max(sharpest, sharpnessOf[p]);
    }

    // 1. Candidate photos per triangle (0.15 … 0.35 of the work).
    std::vector<std::vector<Candidate>> candidates(triangleCount);
    for (std::size_t p = 0; p < photoCount; ++p) {
        report(0.15 + 0.2 * double(p) / double(std::max<std::size_t>(photoCount, 1)));
        // Squared, so that a blurred photo loses even to a farther sharp one.
        const float relativeSharpness = sharpest > 0 ? sharpnessOf[p] / sharpest : 1.0f;
        const float sharpnessWeight = relativeSharpness * relativeSharpness;
        const CameraRecord& camera = cameras[p];
        const DepthBuffer buffer = drawDepth(surface, views[p], camera);
        const Vec3 eye = camera.cameraToObject.position();
        const float halfDiagonal = 0.5f * std::hypot(float(camera.width), float(camera.height));
        for (std::size_t t = 0; t < triangleCount; ++t) {
            const auto& tri = surface.triangles[t];
            const Vec3 a = surface.vertices[tri[0]], b = surface.vertices[tri[1]],
                       c = surface.vertices[tri[2]];
            const Vec3 centre = (a + b + c) * (1.0f / 3.0f);
            const Vec3 normal = depth::normalized(depth::cross(b - a, c - a));
            const float facing = depth::dot(normal, depth::normalized(eye - centre));
            if (facing < minimumFacing)
                continue;
            // The corners pulled a little inward, and the centre, must all be
            // in the picture and unoccluded.
            std::array<Projection, 4> samples;
            bool seen = true;
            const std::array<Vec3, 4> points{centre + (a - centre) * 0.8f,
                                             centre + (b - centre) * 0.8f,
                                             centre + (c - centre) * 0.8f, centre};
            for (int k = 0; k < 4 && seen; ++k) {
                const auto q = project(views[p], camera, points[k]);
                seen = q && q->x >= 1 && q->y >= 1 && q->x <= camera.width - 1 &&
                       q->y <= camera.height - 1 && unoccluded(buffer, *q);
                if (seen)
                    samples[k] = *q;
            }
            if (!seen)
                continue;
            // Pixels covered (large when near and head-on), less toward the
            // picture's border where lenses blur and vignette.
            const float area =
                0.5f *
                std::abs((samples[1].x - samples[0].x) * (samples[2].y - samples[0].y) -
                         (samples[1].y - samples[0].y) * (samples[2].x - samples[0].x)) /
                (0.8f * 0.8f);
            const float r =
                std::hypot(samples[3].x - camera.cx, samples[3].y - camera.cy) / halfDiagonal;
            const float quality = area * (1.0f - 0.5f * r * r) * facing * sharpnessWeight;
            if (quality > 0)
                candidates[t].push_back({int(p), quality});
        }
    }
    for (auto& list : candidates) {
        float best = 0;
        for (const auto& c : list)
            best = std::max(best, c.quality);
        for (auto& c : list)
            c.quality /= best;
        // Photos much worse than the best are not worth a seam less.
        std::erase_if(list, [](const Candidate& c) { return c.quality < 0.35f; });
    }
    report(0.35);

    // 2. Neighbours across edges, and the smoothed choice.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> edges;
    edges.reserve(triangleCount * 2);
    for (std::size_t t = 0; t < triangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            edges[edgeKey(surface.triangles[t][k], surface.triangles[t][(k + 1) % 3])].push_back(
                std::uint32_t(t));
    std::vector<std::vector<std::uint32_t>> neighbours(triangleCount);
    for (const auto& [key, list] : edges)
        for (std::uint32_t i : list)
            for (std::uint32_t j : list)
                if (i != j)
                    neighbours[i].push_back(j);
    std::vector<int> label(triangleCount, -1);
    for (std::size_t t = 0; t < triangleCount; ++t)
        for (const auto& c : candidates[t])
            if (c.quality >= 1.0f)
                label[t] = c.photo;
    for (int round = 0; round < smoothingRounds; ++round) {
        report(0.35 + 0.05 * round / smoothingRounds);
        for (std::size_t t = 0; t < triangleCount; ++t) {
            if (candidates[t].empty())
                continue;
            float bestScore = -1;
            for (const auto& c : candidates[t]) {
                int agreeing = 0;
                for (std::uint32_t n : neighbours[t])
                    agreeing += label[n] == c.photo;
                const float score =
                    c.quality + smoothness * float(agreeing) /
                                    float(std::max<std::size_t>(neighbours[t].size(), 1));
                if (score > bestScore) {
                    bestScore = score;
                    label[t] = c.photo;
                }
            }
        }
    }

    // 3. Charts: connected triangles with the same photo.
    std::vector<Chart> charts;
    std::vector<int> chartOf(triangleCount, -1);
    Chart neutral;
    for (std::size_t seed = 0; seed < triangleCount; ++seed) {
        if (chartOf[seed] >= 0)
            continue;
        if (label[seed] < 0) {
            neutral.triangles.push_back(std::uint32_t(seed));
            continue;
        }
        Chart chart;
        chart.photo = label[seed];
        const int index = int(charts.size());
        std::vector<std::uint32_t> stack{std::uint32_t(seed)};
        chartOf[seed] = index;
        while (!stack.empty()) {
            const std::uint32_t t = stack.back();
            stack.pop_back();
            chart.triangles.push_back(t);
            for (std::uint32_t n : neighbours[t])
                if (chartOf[n] < 0 && label[n] == chart.photo) {
                    chartOf[n] = index;
                    stack.push_back(n);
                }
        }
        charts.push_back(std::move(chart));
    }
    // Each corner's position in its chart's photo, pixels.
    std::vector<Vec2> photoCorner(triangleCount * 3);
    for (Chart& chart : charts) {
        chart.minX = chart.minY = std::numeric_limits<float>::max();
        chart.maxX = chart.maxY = std::numeric_limits<float>::lowest();
        for (std::uint32_t t : chart.triangles)
            for (int k = 0; k < 3; ++k) {
                const auto q = project(views[chart.photo], cameras[chart.photo],
                                       surface.vertices[surface.triangles[t][k]]);
                // A chosen triangle is in front of its camera.
                const Vec2 corner{q ? q->x : 0, q ? q->y : 0};
                photoCorner[t * 3 + k] = corner;
                chart.minX = std::min(chart.minX, corner.x);
                chart.maxX = std::max(chart.maxX, corner.x);
                chart.minY = std::min(chart.minY, corner.y);
                chart.maxY = std::max(chart.maxY, corner.y);
            }
        // Whole-pixel origins: at full texel density every texel centre is
        // then a photo pixel centre, and the copy does not blur.
        chart.minX = std::floor(chart.minX);
        chart.minY = std::floor(chart.minY);
    }
    const int neutralIndex = int(charts.size());
    if (!neutral.triangles.empty()) {
        for (std::uint32_t t : neutral.triangles)
            chartOf[t] = neutralIndex;
        charts.push_back(std::move(neutral));
    }
    report(0.42);

    // 4. Layout: chart sizes at the texel scale, shrunk until they fit.
    float scale = std::max(options.texelScale, 1e-3f);
    const int maximumSide = std::max(options.maximumSide, 64);
    Packing packing;
    std::vector<std::size_t> order(charts.size());
    for (int attempt = 0; attempt < 64 && !packing.fits; ++attempt) {
        double area = 0;
        int widest = 1;
        for (Chart& chart : charts) {
            if (chart.photo < 0) {
                chart.width = chart.height = 8;
            } else {
                chart.width = int(std::ceil((chart.maxX - chart.minX) * scale)) + 2 * gutter + 1;
                chart.height = int(std::ceil((chart.maxY - chart.minY) * scale)) + 2 * gutter + 1;
            }
            area += double(chart.width) * chart.height;
            widest = std::max(widest, chart.width);
        }
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return charts[a].height > charts[b].height;
        });
        int width = 64;
        while (width < maximumSide && (width < widest || double(width) * width < area))
            width *= 2;
        for (;;) {
            packing = pack(charts, order, width, maximumSide);
            if (packing.fits && packing.height <= width)
                break;
            if (width >= maximumSide)
                break;
            width *= 2;
        }
        if (!packing.fits)
            scale *= 0.85f;
    }
    if (!packing.fits)
        throw std::runtime_error("The model's texture does not fit into one atlas.");

    // Atlas positions of every corner (texels, centres at half-integers).
    std::vector<Vec2> atlasCorner(triangleCount * 3);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const Chart& chart = charts[chartOf[t]];
        for (int k = 0; k < 3; ++k) {
            if (chart.photo < 0) {
                atlasCorner[t * 3 + k] = {chart.x + 4.0f, chart.y + 4.0f};
            } else {
                const Vec2 c = photoCorner[t * 3 + k];
                atlasCorner[t * 3 + k] = {chart.x + gutter + (c.x - chart.minX) * scale,
                                          chart.y + gutter + (c.y - chart.minY) * scale};
            }
        }
    }
    report(0.45);

    // 5. Which triangle owns each texel: its own pixels, and those within
    // about a texel of its edges, so that bilinear lookups at a chart's
    // border read its own colours.
    Image atlas = Image::forOverwrite(packing.width, packing.height);
    const std::size_t texels = std::size_t(atlas.width) * atlas.height;
    std::vector<std::int32_t> owner(texels, -1);
    std::vector<std::uint8_t> filled(texels, 0);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        if (t % 4096 == 0)
            report(0.45 + 0.05 * double(t) / double(triangleCount));
        if (charts[chartOf[t]].photo < 0)
            continue;
        const Vec2 a = atlasCorner[t * 3], b = atlasCorner[t * 3 + 1], c = atlasCorner[t * 3 + 2];
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::abs(area) < 1e-9f)
            continue;
        const float sign = area > 0 ? 1.0f : -1.0f;
        const std::array<Vec2, 3> v{a, b, c};
        std::array<float, 3> edgeLength{};
        for (int k = 0; k < 3; ++k)
            edgeLength[k] = std::hypot(v[(k + 1) % 3].x - v[k].x, v[(k + 1) % 3].y - v[k].y);
        const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}) - 1.5f)));
        const int x1 = std::min(atlas.width - 1, int(std::ceil(std::max({a.x, b.x, c.x}) + 1.5f)));
        const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}) - 1.5f)));
        const int y1 = std::min(atlas.height - 1, int(std::ceil(std::max({a.y, b.y, c.y}) + 1.5f)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                float worst = std::numeric_limits<float>::max();
                for (int k = 0; k < 3; ++k) {
                    const Vec2 p = v[k], q = v[(k + 1) % 3];
                    const float d = sign * ((q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x)) /
                                    std::max(edgeLength[k], 1e-6f);
                    worst = std::min(worst, d);
                }
                if (worst < -1.2f)
                    continue;
                const std::size_t i = std::size_t(y) * atlas.width + x;
                // Texels inside a triangle belong to it; border texels to the
                // first triangle that reaches them.
                if (worst >= 0 || owner[i] < 0)
                    owner[i] = std::int32_t(t);
            }
    }
    report(0.5);

    // 6. Seams levelled: a colour correction at every corner.
    std::vector<std::array<float, 3>> correction;
    if (options.levelSeams)
        correction = seamCorrections(surface, charts, chartOf, photoCorner, cameras, reduced,
                                     [&](double f) { report(0.5 + 0.1 * f); });

    // 7. Colours: each chart's texels sampled from its photo, photo by photo.
    std::vector<std::vector<std::size_t>> chartsOfPhoto(photoCount);
    for (std::size_t i = 0; i < charts.size(); ++i)
        if (charts[i].photo >= 0)
            chartsOfPhoto[charts[i].photo].push_back(i);
    std::size_t photosDone = 0;
    // A texel's barycentric weights in its triangle, clamped for the texels
    // just outside it: those show the triangle's own border rather than
    // whatever the photo has beyond it (often the background).
    const auto weights = [&](std::int32_t t, float px, float py) {
        const Vec2 a = atlasCorner[t * 3], b = atlasCorner[t * 3 + 1], c = atlasCorner[t * 3 + 2];
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        const float wa = std::max(((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area, 0.0f);
        const float wb = std::max(((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area, 0.0f);
        const float wc = std::max(1 - wa - wb, 0.0f);
        const float sum = std::max(wa + wb + wc, 1e-6f);
        return std::array<float, 3>{wa / sum, wb / sum, wc / sum};
    };
    for (std::size_t p = 0; p < photoCount; ++p) {
        if (chartsOfPhoto[p].empty())
            continue;
        report(0.6 + 0.3 * double(photosDone++) / double(photoCount));
        const Image photo = loadPhoto(p, 0);
        if (photo.width != cameras[p].width || photo.height != cameras[p].height)
            throw std::runtime_error("Photo “" + cameras[p].file +
                                     "” does not have the size its camera record gives.");
        for (std::size_t ci : chartsOfPhoto[p]) {
            const Chart& chart = charts[ci];
            for (int y = chart.y; y < chart.y + chart.height; ++y) {
                for (int x = chart.x; x < chart.x + chart.width; ++x) {
                    const std::size_t i = std::size_t(y) * atlas.width + x;
                    if (owner[i] < 0 || chartOf[owner[i]] != int(ci))
                        continue;
                    const std::int32_t t = owner[i];
                    const auto wt = weights(t, x + 0.5f, y + 0.5f);
                    const Vec2 a = atlasCorner[t * 3], b = atlasCorner[t * 3 + 1],
                               c = atlasCorner[t * 3 + 2];
                    const float ax = wt[0] * a.x + wt[1] * b.x + wt[2] * c.x;
                    const float ay = wt[0] * a.y + wt[1] * b.y + wt[2] * c.y;
                    auto colour = sample(photo, (ax - chart.x - gutter) / scale + chart.minX,
                                         (ay - chart.y - gutter) / scale + chart.minY);
                    if (!correction.empty())
                        for (int k = 0; k < 3; ++k)
                            colour[k] += wt[0] * correction[t * 3][k] +
                                         wt[1] * correction[t * 3 + 1][k] +
                                         wt[2] * correction[t * 3 + 2][k];
                    std::uint8_t* out = atlas.pixel(x, y);
                    for (int k = 0; k < 3; ++k)
                        out[k] = std::uint8_t(std::clamp(std::lround(colour[k]), 0L, 255L));
                    out[3] = 255;
                    filled[i] = 1;
                }
            }
        }
    }
    if (neutralIndex < int(charts.size())) {
        const Chart& chart = charts[neutralIndex];
        for (int y = chart.y; y < chart.y + chart.height; ++y)
            for (int x = chart.x; x < chart.x + chart.width; ++x) {
                std::uint8_t* out = atlas.pixel(x, y);
                out[0] = out[1] = out[2] = neutralGrey;
                out[3] = 255;
                filled[std::size_t(y) * atlas.width + x] = 1;
            }
    }
    report(0.92);

    // 8. Gutters: every empty texel of a chart's rectangle next to a filled
    // one takes their average, ring by ring, so that mipmap levels average a
    // chart's own colours; what stays empty is grey.
    for (int ring = 0; ring < gutter + 1; ++ring) {
        report(0.92 + 0.08 * ring / (gutter + 1));
        std::vector<std::size_t> grown;
        for (const Chart& chart : charts) {
            const int x0 = chart.x, x1 = chart.x + chart.width;
            const int y0 = chart.y, y1 = chart.y + chart.height;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const std::size_t i = std::size_t(y) * atlas.width + x;
                    if (filled[i])
                        continue;
                    int sum[3] = {0, 0, 0}, n = 0;
                    for (int ny = std::max(y - 1, y0); ny <= std::min(y + 1, y1 - 1); ++ny)
                        for (int nx = std::max(x - 1, x0); nx <= std::min(x + 1, x1 - 1); ++nx) {
                            if (!filled[std::size_t(ny) * atlas.width + nx])
                                continue;
                            const std::uint8_t* q = atlas.pixel(nx, ny);
                            for (int k = 0; k < 3; ++k)
                                sum[k] += q[k];
                            ++n;
                        }
                    if (n == 0)
                        continue;
                    std::uint8_t* out = atlas.pixel(x, y);
                    for (int k = 0; k < 3; ++k)
                        out[k] = std::uint8_t((sum[k] + n / 2) / n);
                    out[3] = 255;
                    grown.push_back(i);
                }
        }
        // Texels grown in this ring are read only in the next.
        for (std::size_t i : grown)
            filled[i] = 1;
        if (grown.empty())
            break;
    }
    for (int y = 0; y < atlas.height; ++y)
        for (int x = 0; x < atlas.width; ++x)
            if (!filled[std::size_t(y) * atlas.width + x]) {
                std::uint8_t* out = atlas.pixel(x, y);
                out[0] = out[1] = out[2] = neutralGrey;
                out[3] = 255;
            }
    report(1.0);

    TexturedModel model;
    model.points = surface.vertices;
    model.triangles = surface.triangles;
    model.st.resize(triangleCount * 3);
    for (std::size_t i = 0; i < triangleCount * 3; ++i)
        model.st[i] = {atlasCorner[i].x / float(atlas.width),
                       1.0f - atlasCorner[i].y / float(atlas.height)};
    model.atlas = std::move(atlas);
    return model;
}

} // namespace platform::photogrammetry
