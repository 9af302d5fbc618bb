#pragma once

#include "VantrelKit/Models/MeshPatch.h"

#include <filesystem>
#include <vector>

namespace vantrel {

// The raw surface mesh as a Wavefront OBJ in world coordinates (no texture,
// no normals): one "o" group per patch, vertex numbers counted over the whole
// file.
class MeshExporter {
public:
    // Streams the text to a temporary file in the destination's folder (at
    // most about one mebibyte of text is held at a time, however large the
    // mesh) and moves it over `destination` when complete. Throws HouseError
    // "This house has no surface mesh to export." for an empty list, and "A
    // surface mesh is damaged." for a patch whose triangles name vertices it
    // does not have; on any failure nothing is left at the destination.
    static void obj(const std::vector<MeshPatch>& patches,
                    const std::filesystem::path& destination);
};

} // namespace vantrel
