/*
 * Merges rooms that share a coordinate system into one structure. A first pass checks the
 * identifiers and throws on a conflict; only then are elements gathered, objects by identifier
 * alone and surfaces by identifier or by lying on the same piece of plane. The order of the rooms
 * matters: the earlier surface of a matching pair lends its identifier and orientation to the
 * grown one, and ties in confidence keep the earlier element.
 */
#include "platform/room_capture/StructureBuilder.h"

#include "platform/base/PlatformError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace platform::roomcapture {

namespace {

using depth::dot;
using depth::normalized;

constexpr float parallelCosine = 0.9962f; // 5°
constexpr float planeGap = 0.15f;         // metres
constexpr float overlapShare = 0.5f;      // of the smaller surface

// The world direction of a local axis; column 2 is a surface's normal. Unit length makes the dot
// products below distances in metres.
Vec3 axis(const Mat4& t, int column) {
    return normalized({t(0, column), t(1, column), t(2, column)});
}

struct Interval {
    float low = 0, high = 0;
    // Ranges that do not meet come out with high below low and count as zero.
    float length() const { return std::max(0.0f, high - low); }
};

// `b`'s rectangle in `a`'s plane coordinates (x and y extents).
std::array<Interval, 2> extentIn(const CapturedSurface& a, const CapturedSurface& b) {
    // Measured from `a`'s centre. If `b` is turned within the plane, the result is the box around
    // it along `a`'s axes, not its own outline.
    const Vec3 origin = a.transform.position();
    const Vec3 ax = axis(a.transform, 0), ay = axis(a.transform, 1);
    std::array<Interval, 2> out{Interval{INFINITY, -INFINITY}, Interval{INFINITY, -INFINITY}};
    for (const float sx : {-0.5f, 0.5f})
        for (const float sy : {-0.5f, 0.5f}) {
            const Vec3 corner =
                b.transform.transformPoint({sx * b.dimensions.x, sy * b.dimensions.y, 0.0f});
            const float u = dot(corner - origin, ax), v = dot(corner - origin, ay);
            out[0] = {std::min(out[0].low, u), std::max(out[0].high, u)};
            out[1] = {std::min(out[1].low, v), std::max(out[1].high, v)};
        }
    return out;
}

bool samePiece(const CapturedSurface& a, const CapturedSurface& b) {
    const Vec3 na = axis(a.transform, 2), nb = axis(b.transform, 2);
    // The absolute value lets opposite normals match, as with a wall seen from its two sides.
    if (std::abs(dot(na, nb)) < parallelCosine)
        return false;
    // Only the distance along the normal counts here; a sideways shift is left to the overlap.
    if (std::abs(dot(na, b.transform.position() - a.transform.position())) > planeGap)
        return false;
    const auto other = extentIn(a, b);
    const Interval ox{std::max(-0.5f * a.dimensions.x, other[0].low),
                      std::min(0.5f * a.dimensions.x, other[0].high)};
    const Interval oy{std::max(-0.5f * a.dimensions.y, other[1].low),
                      std::min(0.5f * a.dimensions.y, other[1].high)};
    // For example, a 4 m wide `a` spans -2 to 2 and a 3 m wide `b` shifted by 1 m spans -0.5 to
    // 2.5. They share 2.5 m; at 2.5 m height that is 6.25 square metres against half of 7.5, so
    // they match. A surface without area never matches.
    const float smaller =
        std::min(a.dimensions.x * a.dimensions.y, b.dimensions.x * b.dimensions.y);
    return smaller > 0 && ox.length() * oy.length() > overlapShare * smaller;
}

// `a` grown to cover `b` too, in `a`'s plane and orientation.
CapturedSurface grown(const CapturedSurface& a, const CapturedSurface& b) {
    // Takes the union of both extents: with -2 to 2 and -0.5 to 2.5 the width becomes 4.5 m and
    // the centre moves 0.25 m along `a`'s x axis.
    const auto other = extentIn(a, b);
    const Interval ux{std::min(-0.5f * a.dimensions.x, other[0].low),
                      std::max(0.5f * a.dimensions.x, other[0].high)};
    const Interval uy{std::min(-0.5f * a.dimensions.y, other[1].low),
                      std::max(0.5f * a.dimensions.y, other[1].high)};
    // Copying `a` keeps its identifier, category and rotation; only position, size and confidence
    // change.
    CapturedSurface out = a;
    const Vec3 centre =
        a.transform.transformPoint({0.5f * (ux.low + ux.high), 0.5f * (uy.low + uy.high), 0.0f});
    out.transform(0, 3) = centre.x;
    out.transform(1, 3) = centre.y;
    out.transform(2, 3) = centre.z;
    out.dimensions = {ux.length(), uy.length(), std::max(a.dimensions.z, b.dimensions.z)};
    out.confidence = std::max(a.confidence, b.confidence);
    return out;
}

// On equal confidence the element already kept stays; a higher one replaces the whole estimate,
// without mixing the two.
template <typename Element> void keepBetter(Element& kept, const Element& candidate) {
    if (candidate.confidence > kept.confidence)
        kept = candidate;
}

} // namespace

CapturedStructure StructureBuilder::build(std::span<const CapturedRoom> rooms) const {
    if (rooms.empty())
        throw PlatformError("There are no rooms to merge into a structure.");

    // Identifier → kind (-1 object, else the surface category) over all rooms.
    std::map<Uuid, int> kinds;
    std::set<Uuid> roomIds;
    const auto noteKind = [&kinds](const Uuid& id, int kind) {
        // emplace() leaves an existing entry alone, so later uses are compared with the kind first
        // seen.
        const auto [it, inserted] = kinds.emplace(id, kind);
        if (!inserted && it->second != kind)
            throw PlatformError("The rooms do not fit together: element " + id.text() +
                                " is of different kinds in two rooms.");
    };
    for (const CapturedRoom& room : rooms) {
        if (!roomIds.insert(room.identifier).second)
            throw PlatformError("The room " + room.identifier.text() +
                                " is given twice for one structure.");
        for (const CapturedObject& o : room.objects)
            noteKind(o.identifier, -1);
        for (const SurfaceCategory c :
             {SurfaceCategory::wall, SurfaceCategory::door, SurfaceCategory::window,
              SurfaceCategory::opening, SurfaceCategory::floor})
            for (const CapturedSurface& s : room.surfaces(c))
                noteKind(s.identifier, static_cast<int>(c));
    }

    CapturedStructure structure;
    for (const CapturedRoom& room : rooms) {
        structure.rooms.push_back(room.identifier);
        for (const CapturedObject& o : room.objects) {
            auto& list = structure.objects;
            const auto same = std::find_if(list.begin(), list.end(), [&](const auto& k) {
                return k.identifier == o.identifier;
            });
            if (same != list.end())
                keepBetter(*same, o);
            else
                list.push_back(o);
        }
    }

    // Each category is merged on its own, so a door never merges with the wall it lies in.
    for (const SurfaceCategory c :
         {SurfaceCategory::wall, SurfaceCategory::door, SurfaceCategory::window,
          SurfaceCategory::opening, SurfaceCategory::floor}) {
        auto& list = structure.surfaces(c);
        // The index of the room that added each entry; it stays when the entry is replaced or
        // grown.
        std::vector<std::size_t> fromRoom; // parallel to `list`
        for (std::size_t r = 0; r < rooms.size(); ++r)
            for (const CapturedSurface& s : rooms[r].surfaces(c)) {
                const auto same = std::find_if(list.begin(), list.end(), [&](const auto& k) {
                    return k.identifier == s.identifier;
                });
                if (same != list.end()) {
                    keepBetter(*same, s);
                    continue;
                }
                // Pieces of one room never merge with each other: the room
                // already told them apart.
                bool merged = false;
                // Stops at the first match. The grown surface takes the old entry's place, so
                // later pieces are compared with its new extent.
                for (std::size_t k = 0; k < list.size() && !merged; ++k)
                    if (fromRoom[k] != r && samePiece(list[k], s)) {
                        list[k] = grown(list[k], s);
                        merged = true;
                    }
                if (!merged) {
                    list.push_back(s);
                    fromRoom.push_back(r);
                }
            }
    }
    return structure;
}

} // namespace platform::roomcapture
