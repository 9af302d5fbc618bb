#pragma once

#include "platform/crypto/Uuid.h"
#include "VantrelKit/Models/ItemKind.h"
#include "VantrelKit/Models/Point3.h"
#include "VantrelKit/Models/Pose.h"

#include <array>
#include <optional>
#include <string>

namespace vantrel {

// One mapped item (furniture, fixture, wall, door, window, opening, floor) as
// an oriented box.
struct HouseItem {
    platform::Uuid id;
    std::optional<platform::Uuid> roomID; // none: the whole house
    std::string name;
    std::string category;
    ItemKind kind = ItemKind::object;
    Point3 dimensions; // box size along the pose's own axes
    Pose pose;         // box-local (centred) to world
    std::string confidence;
    std::string source;
    std::string notes;

    // Smallest half-size of a box side when corners are built, so that flat
    // items (a wall of zero thickness, an opening) still span a volume.
    static constexpr float minimumHalfSize = 0.0125f;

    bool isObject() const { return kind == ItemKind::object; }

    // The eight world corners of the box, in the order (−x −y −z), (+x −y −z),
    // (+x +y −z), (−x +y −z), (−x −y +z), (+x −y +z), (+x +y +z), (−x +y +z),
    // each half-size raised to at least `minimumHalfSize`.
    std::array<Point3, 8> corners() const;

    friend bool operator==(const HouseItem&, const HouseItem&) = default;
};

} // namespace vantrel
