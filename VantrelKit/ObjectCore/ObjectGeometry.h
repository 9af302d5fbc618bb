#pragma once

#include "VantrelKit/Models/MeshPatch.h"
#include "VantrelKit/Models/Point3.h"
#include "VantrelKit/Models/Pose.h"
#include "VantrelKit/ObjectCore/ObjectAsset.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel {

// The object's surface: cutting a depth-camera patch down to the object's
// region, the synthetic demo object, and the two surface exports (USD text
// in a USDZ package, Wavefront OBJ). Pure functions apart from the files the
// exports write; any thread may call them.
class ObjectGeometry {
public:
    // The triangles of `patch` whose three vertices lie inside the box of
    // `size` (full width, height, depth) centred on `region` (faces
    // included), as a new patch in region coordinates with the identity pose
    // and only the vertices those triangles use, numbered in order of first
    // use. None when no triangle is inside.
    static std::optional<MeshPatch> crop(const MeshPatch& patch, const Pose& region,
                                         const Point3& size);

    // A vase-like surface of revolution (2,952 vertices, 5,760 triangles in
    // one patch), created now under a new id.
    static ObjectAsset demo();

    // Validates the asset, then writes its USD text packed as a USDZ package
    // to `destination` atomically.
    static void usdz(const std::filesystem::path& destination, const ObjectAsset& asset);
    // The USD text: one mesh per patch with world positions, the colours as
    // linear display colours (or one plain colour).
    static std::string usdText(const ObjectAsset& asset);

    // Validates the asset, then writes the OBJ text to `destination` one patch
    // at a time, colours as stored. A write error leaves the part written so
    // far in the file.
    static void obj(const std::filesystem::path& destination, const ObjectAsset& asset);
};

} // namespace vantrel
