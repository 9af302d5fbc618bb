#pragma once

#include "platform/base/Bytes.h"
#include "platform/crypto/Uuid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::depth::sim {

// What a simulated session remembers of the surroundings it has seen, in the
// byte form that getPositioningMap() hands out and run() takes back: the
// scene it belongs to, the shapes seen with their anchor ids and how much of
// each was seen, and the occupied cells of a coarse grid over every point
// seen, so that the map grows with the ground covered.
//
// Bytes: "OXPM", version (u32), scene name (u32 length + UTF-8), scene seed
// (u64), cell size in millimetres (u32), shapes (u32 count; each: index u32,
// name, anchor id 16 bytes, coverage u64), cells (u32 count; each: three
// i32), CRC-32 of all before it (u32); integers little-endian.
struct PositioningMap {
    struct SeenShape {
        std::uint32_t index = 0; // into Scene::shapes
        std::string name;
        Uuid anchorId;              // nil while the shape is not an anchor
        std::uint64_t coverage = 0; // depth pixels seen on it with confidence ≥ 1
        friend bool operator==(const SeenShape&, const SeenShape&) = default;
    };
    using Cell = std::array<std::int32_t, 3>;

    // Maps stay under this size (the device's limit for a saved map).
    static constexpr std::size_t maximumBytes = 40'000'000 - 1;

    std::string sceneName;
    std::uint64_t sceneSeed = 0;
    std::uint32_t cellMillimetres = 100;
    std::vector<SeenShape> shapes;
    std::vector<Cell> cells; // occupied cells, each once

    // Cells past what fits under maximumBytes are left out.
    Bytes encode() const;
    // Throws PlatformError with a message for the person on bytes that are
    // not a whole map of this format.
    static PositioningMap decode(ByteView bytes);

    friend bool operator==(const PositioningMap&, const PositioningMap&) = default;
};

} // namespace platform::depth::sim
