#pragma once

#include "platform/base/Bytes.h"
#include "platform/crypto/Uuid.h"
#include "platform/time/Dates.h"
#include "VantrelKit/Models/MeshPatch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A finished object scan: the surface cropped to the object's region, its
// optional vertex colours and what the capture counted. A plain value.
struct ObjectAsset {
    platform::Uuid id; // also the name of the object's folder
    std::string name;
    platform::dates::TimePoint createdAt = platform::dates::wholeSeconds(platform::dates::now());
    std::vector<MeshPatch> mesh; // region coordinates, identity poses after cropping
    std::string colorMode = std::string(pureLidar);
    // Empty, or one blob per patch in mesh order: three little-endian
    // float32 (red, green, blue in 0…1) per vertex.
    std::vector<platform::Bytes> vertexColors;
    std::int64_t photoCount = 0;
    std::int64_t coveredDirections = 0; // 0–24 direction bins
    bool hasPhotoModel = false;
    bool isDemo = false;
    std::vector<std::string> notes;

    static constexpr std::string_view colored = "Colored";
    static constexpr std::string_view pureLidar = "Pure LiDAR";
    static constexpr std::size_t bytesPerColor = 12;
    static constexpr std::int64_t maxPhotos = 200;
    // The size limit of the JSON form, on load and on save.
    static constexpr std::uint64_t maxJSON = 160'000'000;

    std::size_t triangleCount() const;

    // The house document checks on id, name, createdAt and mesh, then the
    // object's own; throws HouseError with the first failure's message.
    void validate() const;

    // Compact JSON, keys in field order, ISO 8601 date-time. No validation.
    std::string json() const;
    // Every key is required; a syntax error or a missing or malformed key
    // throws HouseError with the parser's description. No validation.
    static ObjectAsset fromJson(std::string_view json);

    friend bool operator==(const ObjectAsset&, const ObjectAsset&) = default;
};

} // namespace vantrel
