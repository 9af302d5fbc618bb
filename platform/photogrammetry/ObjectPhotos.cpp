/*
 * Produces photo sets from a simulated scene, together with camera records and the true surface,
 * and draws and scores textured models for comparison. Camera records and the surface are both
 * expressed in the object frame, while the scene is rendered in world coordinates, so photo() and
 * objectMask() first turn a record's pose back. Because renderModel() takes the same records, its
 * image lines up pixel by pixel with a photo, and psnr() can compare the two under a mask.
 */
#include "platform/photogrammetry/ObjectPhotos.h"

#include "platform/image/ImageFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace platform::photogrammetry::synthetic {

using depth::Mat4;
using depth::Vec2;
using depth::Vec3;

ObjectScene::ObjectScene()
    : ObjectScene(depth::sim::Scene::builtIn("object"), {"Vase", "Table"},
                  Vec3{1.4f, 0.74f, 1.4f}) {}

// The snapshot is made from the member, since the parameter has already been moved from; this
// relies on `scene` being declared before `snapshot`. The snapshot is of time 0, and the photos,
// masks and surface all use it, so they agree on where the shapes stand.
ObjectScene::ObjectScene(depth::sim::Scene s, const std::vector<std::string>& shapeNames,
                         Vec3 origin)
    : scene(std::move(s)), snapshot(depth::sim::snapshot(scene, 0)),
      worldToObject(Mat4::translation(Vec3{} - origin)) {
    // A name that matches no shape adds nothing, and a name shared by several shapes adds them
    // all.
    for (const std::string& name : shapeNames)
        for (std::size_t i = 0; i < scene.shapes.size(); ++i)
            if (scene.shapes[i].name == name)
                objectShapes.push_back(int(i));
}

SurfaceMesh ObjectScene::surface(float longestEdge) const {
    SurfaceMesh mesh;
    for (int shape : objectShapes) {
        const auto& part = snapshot.meshes[shape];
        // Face indices count from the part's own first vertex; `base` shifts them into the common
        // list.
        const auto base = std::uint32_t(mesh.vertices.size());
        for (const Vec3& p : part.positions)
            mesh.vertices.push_back(worldToObject.transformPoint(p));
        for (const auto& face : part.faces) {
            // The corners are copied, because the pushes below may move the vertex storage.
            const Vec3 a = mesh.vertices[base + face[0]], b = mesh.vertices[base + face[1]],
                       c = mesh.vertices[base + face[2]];
            const float longest =
                std::max({depth::length(b - a), depth::length(c - b), depth::length(a - c)});
            // With a longest edge of 0.12 and a limit of 0.05, 2.4 rounds up to 3 cuts, which
            // gives 9 triangles with edges of at most 0.04. The lower bound of 1 keeps a face
            // whose corners coincide. `longestEdge` must be above zero.
            const int n = std::max(1, int(std::ceil(longest / longestEdge)));
            if (n == 1) {
                mesh.triangles.push_back({base + face[0], base + face[1], base + face[2]});
                continue;
            }
            // Row j of the grid holds n − j + 1 points from a+(c−a)·j/n.
            std::vector<std::uint32_t> rowStart;
            // For n = 3 the rows hold 4, 3, 2 and 1 points. Points on an edge shared with another
            // face are made twice and joined by the weld below.
            for (int j = 0; j <= n; ++j) {
                rowStart.push_back(std::uint32_t(mesh.vertices.size()));
                for (int i = 0; i <= n - j; ++i)
                    mesh.vertices.push_back(a + (b - a) * (float(i) / n) +
                                            (c - a) * (float(j) / n));
            }
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n - j; ++i) {
                    // p, q, r runs the same way round as a, b, c, and so does the second triangle,
                    // so the cut faces keep their outward side.
                    const std::uint32_t p = rowStart[j] + i, q = p + 1, r = rowStart[j + 1] + i;
                    mesh.triangles.push_back({p, q, r});
                    // The second triangle fills the gap between two neighbours and does not exist
                    // at the end of a row: for n = 3 the rows give 5, 3 and 1 triangles.
                    if (i + 1 < n - j)
                        mesh.triangles.push_back({q, r + 1, r});
                }
        }
    }
    // Weld the points that neighbouring faces share, so that the surface is
    // connected as a scanned one is (positions agree to far below a
    // millimetre).
    std::map<std::array<long, 3>, std::uint32_t> welded;
    // Maps each vertex before the weld to its vertex after it.
    std::vector<std::uint32_t> index(mesh.vertices.size());
    SurfaceMesh out;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Vec3 v = mesh.vertices[i];
        // Rounds to steps of 0.00001, so 0.123456 and 0.123457 both give 12346 and become one
        // vertex.
        const std::array<long, 3> key{std::lround(v.x * 1e5f), std::lround(v.y * 1e5f),
                                      std::lround(v.z * 1e5f)};
        // For a known key emplace() changes nothing and returns the first entry, so the first
        // position met is kept. The size is read before the push and is therefore the new vertex's
        // index.
        const auto [it, added] = welded.emplace(key, std::uint32_t(out.vertices.size()));
        if (added)
            out.vertices.push_back(v);
        index[i] = it->second;
    }
    for (const auto& tri : mesh.triangles)
        out.triangles.push_back({index[tri[0]], index[tri[1]], index[tri[2]]});
    return out;
}

CameraRecord ObjectScene::camera(double time, int width, int height, std::string file) const {
    CameraRecord record;
    record.file = std::move(file);
    // The right-hand factor applies first: camera to world, then world to object.
    record.cameraToObject = worldToObject * scene.camera.poseAt(time);
    record.width = width;
    record.height = height;
    // The focal length depends on the width alone. At 320 × 240 it is 288 with the centre at 160,
    // 120, a horizontal view of about 58 degrees.
    record.fx = record.fy = 0.9f * float(width);
    record.cx = 0.5f * float(width);
    record.cy = 0.5f * float(height);
    return record;
}

CameraRecord ObjectScene::camera(Vec3 eye, Vec3 target, int width, int height,
                                 std::string file) const {
    // Time 0 serves just to fill in the size and the intrinsics; the pose is replaced below.
    CameraRecord record = camera(0.0, width, height, std::move(file));
    record.cameraToObject = worldToObject * Mat4::lookAt(eye, target);
    return record;
}

void ObjectScene::writePhotos(const std::filesystem::path& folder,
                              const std::vector<CameraRecord>& cameras) const {
    // The record's file name is used for the photo and goes into the camera file, so the two
    // match.
    for (const CameraRecord& c : cameras)
        ImageFile::write(photo(c), folder / c.file, ImageFile::Format::jpeg, 95);
    writeCameraFile(folder, cameras);
}

namespace {

depth::Intrinsics intrinsics(const CameraRecord& camera) {
    return {camera.fx, camera.fy, camera.cx, camera.cy};
}

} // namespace

Image ObjectScene::photo(const CameraRecord& camera) const {
    Image image(camera.width, camera.height);
    const depth::sim::SceneRenderer renderer(2);
    // Cancels the worldToObject factor that camera() put into the record, which leaves the pose in
    // the world.
    const Mat4 cameraToWorld = depth::rigidInverse(worldToObject) * camera.cameraToObject;
    renderer.renderColor(scene, snapshot, cameraToWorld, intrinsics(camera), image);
    return image;
}

std::vector<std::uint8_t> ObjectScene::objectMask(const CameraRecord& camera) const {
    const depth::sim::SceneRenderer renderer;
    const Mat4 cameraToWorld = depth::rigidInverse(worldToObject) * camera.cameraToObject;
    const auto depthImage = renderer.renderDepth(scene, snapshot, cameraToWorld, intrinsics(camera),
                                                 camera.width, camera.height, 1);
    std::vector<std::uint8_t> mask(depthImage.shapes.size());
    // `shapes` holds one shape index per pixel; an index that is not in `objectShapes`, such as
    // that of another shape in the scene, gives 0.
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = std::find(objectShapes.begin(), objectShapes.end(), depthImage.shapes[i]) !=
                  objectShapes.end();
    return mask;
}

std::vector<CameraRecord> ObjectScene::writePhotos(const std::filesystem::path& folder, int count,
                                                   int width, int height) const {
    std::vector<CameraRecord> cameras;
    const double period = scene.camera.duration();
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "image_%04d.jpg", i);
        // The end of the path is left out: 4 photos over a duration of 8 are taken at 0, 2, 4 and
        // 6. The duration is a double, so the division keeps its fraction.
        cameras.push_back(camera(period * i / count, width, height, name));
        ImageFile::write(photo(cameras.back()), folder / name, ImageFile::Format::jpeg, 95);
    }
    writeCameraFile(folder, cameras);
    return cameras;
}

// Rasterises triangle by triangle with a depth buffer, so the result does not depend on the order
// of triangles except where depths are equal.
Image renderModel(const TexturedModel& model, const CameraRecord& camera,
                  std::vector<std::uint8_t>& covered) {
    const int w = camera.width, h = camera.height;
    Image image(w, h);
    // assign() also clears what an earlier call left in the vector.
    covered.assign(std::size_t(w) * h, 0);
    std::vector<float> nearest(std::size_t(w) * h, std::numeric_limits<float>::infinity());
    const Mat4 view = depth::rigidInverse(camera.cameraToObject);
    const Image& atlas = model.atlas;
    for (std::size_t t = 0; t < model.triangles.size(); ++t) {
        std::array<Projection, 3> p;
        bool front = true;
        // A triangle with a corner that cannot be projected is dropped whole, not clipped.
        for (int k = 0; k < 3 && front; ++k) {
            const auto q = project(view, camera, model.points[model.triangles[t][k]]);
            front = q.has_value();
            if (q)
                p[k] = *q;
        }
        if (!front)
            continue;
        // Counter-clockwise from outside turns clockwise in y-down pixels.
        const float area =
            (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
        // Zero is left out too: a triangle seen edge-on would make the weights below divide by
        // zero.
        if (area >= 0)
            continue;
        // The box is cut to the image. A triangle wholly to the right of it, say from 330 to 340
        // at width 320, gives x0 = 330 and x1 = 319, and the loop does not run.
        const int x0 = std::max(0, int(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
        const int x1 = std::min(w - 1, int(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
        const int y0 = std::max(0, int(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
        const int y1 = std::min(h - 1, int(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                // Each weight is the signed area opposite a corner over the whole area. Both are
                // negative for a pixel inside, so the weight is positive, and it is 1 at its own
                // corner.
                const float wa =
                    ((p[1].x - px) * (p[2].y - py) - (p[1].y - py) * (p[2].x - px)) / area;
                const float wb =
                    ((p[2].x - px) * (p[0].y - py) - (p[2].y - py) * (p[0].x - px)) / area;
                const float wc = 1 - wa - wb;
                // A weight of zero counts as inside, so a pixel centre on a shared edge leaves no
                // gap.
                if (wa < 0 || wb < 0 || wc < 0)
                    continue;
                // Perspective-correct weights.
                const float ia = wa / p[0].depth, ib = wb / p[1].depth, ic = wc / p[2].depth;
                // Inverse depth, not depth, is linear across the image. Halfway between corners at
                // depths 1 and 3 the sum is 2/3 and the depth 1.5, and a coordinate running from 0
                // to 1 is 0.25 there, not 0.5.
                const float sum = ia + ib + ic;
                const float d = 1 / sum;
                const std::size_t i = std::size_t(y) * w + x;
                if (d >= nearest[i])
                    continue;
                nearest[i] = d;
                // Texture coordinates are stored per triangle corner, three in a row, not per
                // point.
                const Vec2 sa = model.st[t * 3], sb = model.st[t * 3 + 1], sc = model.st[t * 3 + 2];
                const float s = (ia * sa.x + ib * sb.x + ic * sc.x) / sum;
                const float tt = (ia * sa.y + ib * sb.y + ic * sc.y) / sum;
                // Texel centres lie at half positions: s = 0.5 on a width of 4 gives 1.5, an equal
                // blend of columns 1 and 2. t runs upwards while rows run downwards, hence 1 - tt
                // below. Clamping keeps the lookups inside the atlas.
                const float ax = std::clamp(s * atlas.width - 0.5f, 0.0f, float(atlas.width - 1));
                const float ay =
                    std::clamp((1 - tt) * atlas.height - 0.5f, 0.0f, float(atlas.height - 1));
                const int ix = int(ax), iy = int(ay);
                const int jx = std::min(ix + 1, atlas.width - 1),
                          jy = std::min(iy + 1, atlas.height - 1);
                const float fx = ax - ix, fy = ay - iy;
                std::uint8_t* out = image.pixel(x, y);
                for (int k = 0; k < 3; ++k) {
                    const float top = atlas.pixel(ix, iy)[k] +
                                      (atlas.pixel(jx, iy)[k] - atlas.pixel(ix, iy)[k]) * fx;
                    const float bottom = atlas.pixel(ix, jy)[k] +
                                         (atlas.pixel(jx, jy)[k] - atlas.pixel(ix, jy)[k]) * fx;
                    out[k] = std::uint8_t(std::lround(top + (bottom - top) * fy));
                }
                covered[i] = 1;
            }
    }
    return image;
}

// `b` must be at least as large as `a`, and `mask` holds one entry per pixel of `a`. If every
// channel is off by 10, the mean square is 100 and the result about 28.1 dB.
double psnr(const Image& a, const Image& b, const std::vector<std::uint8_t>& mask) {
    double sum = 0;
    std::size_t n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!mask[std::size_t(y) * a.width + x])
                continue;
            for (int k = 0; k < 3; ++k) {
                const double d = double(a.pixel(x, y)[k]) - double(b.pixel(x, y)[k]);
                sum += d * d;
            }
            n += 3;
        }
    // An empty mask gives infinity as well, so a high figure means something only when pixels were
    // compared.
    if (n == 0 || sum == 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

} // namespace platform::photogrammetry::synthetic
