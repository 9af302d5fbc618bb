/*
 * Turns depth maps with known poses into triangles grouped by cubes of the world. integrate()
 * filters one depth map, converts the pose and adds both to the volume; anchors() extracts the
 * whole surface afresh and sorts its triangles into pieces. Of the pieces only the table of ids by
 * cube outlives an extraction, and it is what lets a piece keep its id. Nothing here locks, so
 * callers must take turns.
 */
#include "platform/depth_session/replay/DepthFusion.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <open3d/camera/PinholeCameraIntrinsic.h>
#include <open3d/geometry/Image.h>
#include <open3d/geometry/RGBDImage.h>
#include <open3d/geometry/TriangleMesh.h>
#include <open3d/pipelines/integration/ScalableTSDFVolume.h>
#include <tuple>

namespace platform::depth {

namespace {

using Volume = open3d::pipelines::integration::ScalableTSDFVolume;
using PieceKey = std::tuple<int, int, int>;

// Our camera looks along −z with y up; Open3D's along +z with y down.
Eigen::Matrix4d worldToOpen3dCamera(const Mat4& pose) {
    const Mat4 view = rigidInverse(pose);
    Eigen::Matrix4d result;
    // The rows of y and z change sign: a point 2 m in front of the camera has z = −2 in our view
    // matrix and +2 in Open3D's.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result(r, c) = (r == 1 || r == 2 ? -1.0 : 1.0) * view(r, c);
    return result;
}

struct Piece {
    std::vector<Vec3> points;
    std::vector<std::array<std::uint32_t, 3>> faces;
    std::map<int, std::uint32_t> indexOf; // the whole mesh's vertex → ours
};

} // namespace

struct DepthFusion::State {
    Settings settings;
    Volume volume;
    std::size_t frames = 0;
    std::map<PieceKey, Uuid> ids;

    explicit State(const Settings& s)
        : settings(s), volume(s.voxelSize, s.truncation,
                              open3d::pipelines::integration::TSDFVolumeColorType::NoColor) {}

    PieceKey keyOf(const Vec3& p) const {
        const auto cell = [&](float v) {
            // Rounds down, not toward zero, so that the cubes at the origin are as large as the
            // others: with pieces of 1 m, −0.3 falls into cell −1 and 0.3 into cell 0.
            return static_cast<int>(std::floor(v / settings.pieceSize));
        };
        return {cell(p.x), cell(p.y), cell(p.z)};
    }
};

DepthFusion::DepthFusion(Settings settings) : state_(std::make_unique<State>(settings)) {}
DepthFusion::DepthFusion() : DepthFusion(Settings{}) {}
DepthFusion::~DepthFusion() = default;

void DepthFusion::integrate(const DepthMap& depth, const ConfidenceMap* confidence,
                            const Intrinsics& intrinsics, const Mat4& pose) {
    if (depth.width <= 0 || depth.height <= 0)
        return;
    const Settings& s = state_->settings;
    // A confidence map of another size cannot be matched pixel by pixel and counts as absent.
    const bool withConfidence =
        confidence && confidence->width == depth.width && confidence->height == depth.height;
    open3d::geometry::RGBDImage image;
    image.depth_.Prepare(depth.width, depth.height, 1, 4);
    // The volume keeps no color, so this image is just a blank of the depth map's size.
    image.color_.Prepare(depth.width, depth.height, 1, 4);
    std::memset(image.color_.data_.data(), 0, image.color_.data_.size());
    for (int y = 0; y < depth.height; ++y) {
        const float* in = depth.row(y);
        float* out = image.depth_.PointerAt<float>(0, y);
        for (int x = 0; x < depth.width; ++x) {
            const float d = in[x];
            const bool measured = std::isfinite(d) && d > 0 && d <= s.maximumDepth;
            const std::uint8_t c = withConfidence ? confidence->row(y)[x] : std::uint8_t{2};
            // 255: the capture has no confidence for this pixel.
            const bool trusted = c == 255 || c >= s.minimumConfidence;
            // Open3D takes a depth of 0 as no measurement, so a rejected pixel adds nothing to the
            // volume.
            out[x] = measured && trusted ? d : 0.0f;
        }
    }
    const open3d::camera::PinholeCameraIntrinsic camera(
        depth.width, depth.height, intrinsics.fx, intrinsics.fy, intrinsics.cx, intrinsics.cy);
    state_->volume.Integrate(image, camera, worldToOpen3dCamera(pose));
    ++state_->frames;
}

std::size_t DepthFusion::integratedFrames() const {
    return state_->frames;
}

std::vector<std::shared_ptr<const MeshAnchor>> DepthFusion::anchors() {
    State& s = *state_;
    const std::shared_ptr<open3d::geometry::TriangleMesh> mesh = s.volume.ExtractTriangleMesh();
    std::map<PieceKey, Piece> pieces;
    const auto point = [&](int index) {
        const Eigen::Vector3d& v = mesh->vertices_[static_cast<std::size_t>(index)];
        return Vec3{static_cast<float>(v.x()), static_cast<float>(v.y()),
                    static_cast<float>(v.z())};
    };
    for (const Eigen::Vector3i& triangle : mesh->triangles_) {
        const Vec3 a = point(triangle[0]), b = point(triangle[1]), c = point(triangle[2]);
        // A triangle goes whole into the cube of its centroid. It is never cut at a border, so a
        // piece's vertices may lie a little outside its cube.
        Piece& piece = pieces[s.keyOf((a + b + c) * (1.0f / 3.0f))];
        std::array<std::uint32_t, 3> face{};
        for (int corner = 0; corner < 3; ++corner) {
            // Offers the next free index, which is taken only when this piece does not have the
            // vertex yet. The triangles (7, 9, 12) and (9, 12, 15) become (0, 1, 2) and (1, 2, 3)
            // with four points; a vertex used by two pieces is stored in both.
            const auto [it, added] = piece.indexOf.try_emplace(
                triangle[corner], static_cast<std::uint32_t>(piece.points.size()));
            if (added)
                piece.points.push_back(point(triangle[corner]));
            face[static_cast<std::size_t>(corner)] = it->second;
        }
        piece.faces.push_back(face);
    }
    std::vector<std::shared_ptr<const MeshAnchor>> result;
    result.reserve(pieces.size());
    for (auto& [key, piece] : pieces) {
        // The entry stays when a later extraction finds no triangles in the cube, so a piece that
        // returns has its old id.
        const auto [it, added] = s.ids.try_emplace(key, Uuid{});
        if (added)
            it->second = Uuid::random();
        // The anchor sits in the middle of its cube, at −0.5 for cell −1 with pieces of 1 m. The
        // points are stored relative to it, and the anchor's translation brings them back into the
        // world.
        const Vec3 origin{(static_cast<float>(std::get<0>(key)) + 0.5f) * s.settings.pieceSize,
                          (static_cast<float>(std::get<1>(key)) + 0.5f) * s.settings.pieceSize,
                          (static_cast<float>(std::get<2>(key)) + 0.5f) * s.settings.pieceSize};
        for (Vec3& p : piece.points)
            p = p - origin;
        result.push_back(
            MeshAnchor::make(it->second, Mat4::translation(origin), piece.points, piece.faces));
    }
    return result;
}

void DepthFusion::forget(const Uuid& id) {
    // Only the id changes, the fused depth stays: the next anchors() hands out the same surface
    // under the new id. An unknown id changes nothing.
    for (auto& [key, known] : state_->ids)
        if (known == id)
            known = Uuid::random();
}

void DepthFusion::reset() {
    state_->volume.Reset();
    state_->frames = 0;
    state_->ids.clear();
}

} // namespace platform::depth
