#pragma once

#include "platform/depth_session/simulated/Scene.h"
#include "platform/depth_session/simulated/SceneRenderer.h"
#include "platform/image/Image.h"
#include "platform/photogrammetry/PhotogrammetrySession.h"
#include "platform/photogrammetry/TextureAtlas.h"

#include <filesystem>
#include <vector>

// Synthetic photos of the simulated camera's "object" scene (a striped vase
// on a table) with their exact camera records, the true surface of the vase
// and the table, and a small rasteriser that draws a textured model from a
// camera: what the photo engine's tests and benchmark compare.
namespace platform::photogrammetry::synthetic {

struct ObjectScene {
    depth::sim::Scene scene;
    depth::sim::SceneSnapshot snapshot;
    std::vector<int> objectShapes; // the shapes the scan covers
    // The scan region's frame: world axes, origin at `origin`.
    depth::Mat4 worldToObject;

    // The built-in "object" scene; the scan covers the vase and the table,
    // the region's origin is the vase's foot.
    ObjectScene();
    // Any scene; the scan covers the shapes named.
    ObjectScene(depth::sim::Scene scene, const std::vector<std::string>& shapeNames,
                depth::Vec3 origin);

    // The scanned shapes in the region frame. Faces longer than
    // `longestEdge` are cut into equal smaller ones (the scanned surface of
    // a table top is not two triangles).
    SurfaceMesh surface(float longestEdge = 0.05f) const;

    // The camera of the scene's path at `time`, as a record for a photo of
    // `width` × `height` pixels named `file`.
    CameraRecord camera(double time, int width, int height, std::string file) const;
    // A camera at `eye` looking at `target` (world coordinates).
    CameraRecord camera(depth::Vec3 eye, depth::Vec3 target, int width, int height,
                        std::string file) const;

    // The photo that camera takes, and which of its pixels show a scanned
    // shape.
    Image photo(const CameraRecord& camera) const;
    std::vector<std::uint8_t> objectMask(const CameraRecord& camera) const;

    // Writes `count` photos taken evenly around the path (JPEG, quality 95)
    // and their camera file into `folder`; returns the records.
    std::vector<CameraRecord> writePhotos(const std::filesystem::path& folder, int count, int width,
                                          int height) const;
    // Writes the photos of `cameras` and their camera file into `folder`.
    void writePhotos(const std::filesystem::path& folder,
                     const std::vector<CameraRecord>& cameras) const;
};

// Draws `model` from `camera` (nearest front-facing triangle, perspective-
// correct texture coordinates, bilinear atlas lookup); `covered` tells which
// pixels the model covers.
Image renderModel(const TexturedModel& model, const CameraRecord& camera,
                  std::vector<std::uint8_t>& covered);

// Peak signal-to-noise ratio (dB) of the colour channels over the pixels
// where `mask` is set; infinity for identical pixels.
double psnr(const Image& a, const Image& b, const std::vector<std::uint8_t>& mask);

} // namespace platform::photogrammetry::synthetic
