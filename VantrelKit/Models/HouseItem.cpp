/*
 * Builds the world-space corners of an item's oriented box from its half-sizes and its pose.
 */
#include "VantrelKit/Models/HouseItem.h"

#include <algorithm>

namespace vantrel {

std::array<Point3, 8> HouseItem::corners() const {
    // A side of 0.01 has a half-size of 0.005, which is raised to 0.0125, so the side spans 0.025;
    // a side of 2 keeps its half-size of 1.
    const float hx = std::max(dimensions.x * 0.5f, minimumHalfSize);
    const float hy = std::max(dimensions.y * 0.5f, minimumHalfSize);
    const float hz = std::max(dimensions.z * 0.5f, minimumHalfSize);
    const std::array<Point3, 8> local{{{-hx, -hy, -hz},
                                       {hx, -hy, -hz},
                                       {hx, hy, -hz},
                                       {-hx, hy, -hz},
                                       {-hx, -hy, hz},
                                       {hx, -hy, hz},
                                       {hx, hy, hz},
                                       {-hx, hy, hz}}};
    std::array<Point3, 8> world;
    for (std::size_t i = 0; i < local.size(); ++i)
        world[i] = pose.transform(local[i]);
    return world;
}

} // namespace vantrel
