#pragma once

// Small, valid objects for the object core's tests.

#include "platform/base/LittleEndian.h"
#include "VantrelKit/Models/TestHouses.h"
#include "VantrelKit/ObjectCore/ObjectAsset.h"

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace vantrel::testing {

// A fan of `vertices` − 2 triangles around vertex 0 on the plane z = 0.
inline MeshPatch fanPatch(std::uint8_t id, std::size_t vertices, const Pose& pose = Pose()) {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::uint32_t> indices;
    for (std::size_t i = 0; i < vertices; ++i)
        positions.push_back({0.1f * static_cast<float>(i), 0.05f * static_cast<float>(i % 2), 0});
    for (std::uint32_t i = 1; i + 1 < vertices; ++i)
        indices.insert(indices.end(), {0, i, i + 1});
    return MeshPatch::pack(fixedUuid(id), positions, indices, pose);
}

// Three little-endian floats per value triple.
inline platform::Bytes colorBlob(const std::vector<float>& values) {
    platform::Bytes blob(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i)
        platform::storeLittle32(std::bit_cast<std::uint32_t>(values[i]), blob.data() + i * 4);
    return blob;
}

// A valid Pure LiDAR object with one patch of four vertices.
inline ObjectAsset sampleObject(std::uint8_t id = 1) {
    ObjectAsset asset;
    asset.id = fixedUuid(id);
    asset.name = "Blue vase";
    asset.createdAt = platform::dates::parseIso8601("2026-03-04T05:06:07Z").value();
    asset.mesh = {fanPatch(100, 4)};
    asset.photoCount = 3;
    asset.coveredDirections = 17;
    asset.notes = {"first", "second \"quoted\""};
    return asset;
}

} // namespace vantrel::testing
