#pragma once

#include "VantrelKit/Models/HouseItem.h"
#include "VantrelKit/Models/MeshPatch.h"

#include <array>
#include <optional>
#include <span>

namespace vantrel {

// An axis-aligned box in world coordinates around the items of a room, with
// a margin of 0.05 m on every side.
struct RoomBounds {
    std::array<float, 3> low{};
    std::array<float, 3> high{};

    static constexpr float margin = 0.05f;

    // None for an empty list. Uses the items' world corners (half-sizes at
    // least HouseItem::minimumHalfSize).
    static std::optional<RoomBounds> of(std::span<const HouseItem> items);

    // Bounds included on every axis.
    bool contains(const std::array<float, 3>& point) const;

    friend bool operator==(const RoomBounds&, const RoomBounds&) = default;
};

// The part of a patch whose triangles have their world centroid inside the
// bounds (keepInside) or outside them (!keepInside). The kept vertices are
// renumbered in order of first use, local coordinates and pose unchanged, and
// the result has a new id; none when no triangle is kept. Throws HouseError
// "A surface mesh is damaged." for a triangle naming a vertex the patch does
// not have.
std::optional<MeshPatch> cropped(const MeshPatch& patch, const RoomBounds& bounds, bool keepInside);

} // namespace vantrel
