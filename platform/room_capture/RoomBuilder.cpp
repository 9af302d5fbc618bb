/*
 * Turns the elements a capture observed into a CapturedRoom, sorted into objects and lists per
 * surface category. build checks each element completely before looking at its identifier, and
 * throws at the first fault, so a caller gets a whole room or none. geometryFault returns its
 * reason instead of throwing, which lets build add the element's identifier to the message.
 */
#include "platform/room_capture/RoomBuilder.h"

#include "platform/base/PlatformError.h"

#include <cmath>
#include <map>

namespace platform::roomcapture {

namespace {

[[noreturn]] void damaged(const std::string& why) {
    throw PlatformError("The captured room data is damaged: " + why + ".");
}

constexpr float maximumLength = 1000.0f;

} // namespace

std::optional<std::string> geometryFault(const Vec3& d, const Mat4& t) {
    for (const float v : {d.x, d.y, d.z})
        if (!std::isfinite(v) || v < 0 || v > maximumLength)
            return "a size is not a length between 0 and 1000 m";
    for (const float v : t.m)
        if (!std::isfinite(v))
            return "a transform holds a value that is not a number";
    if (std::abs(t(3, 0)) > 1e-3f || std::abs(t(3, 1)) > 1e-3f || std::abs(t(3, 2)) > 1e-3f ||
        std::abs(t(3, 3) - 1) > 1e-3f)
        return "a transform is not a pose";
    // Determinant of the upper-left 3×3 part, expanded along its first row in double precision.
    const double det = double(t(0, 0)) * (double(t(1, 1)) * t(2, 2) - double(t(1, 2)) * t(2, 1)) -
                       double(t(0, 1)) * (double(t(1, 0)) * t(2, 2) - double(t(1, 2)) * t(2, 0)) +
                       double(t(0, 2)) * (double(t(1, 0)) * t(2, 1) - double(t(1, 1)) * t(2, 0));
    // A mirrored transform gives -1 and is refused. Uniform scale is cubed: 1.01 gives about 1.03
    // and passes, 1.02 gives about 1.06 and does not.
    if (!(std::abs(det - 1.0) < 0.05))
        return "a transform is not a rotation and a translation";
    return std::nullopt;
}

Confidence RoomBuilder::confidenceFor(float seenFraction) {
    // Both thresholds are inclusive and the higher is tested first: 0.6 is high, 0.35 medium, 0.34
    // low.
    if (seenFraction >= highFraction)
        return Confidence::high;
    if (seenFraction >= mediumFraction)
        return Confidence::medium;
    return Confidence::low;
}

CapturedRoom RoomBuilder::build(const CapturedRoomData& data) const {
    if (data.identifier.isNil())
        damaged("the room has no identifier");
    CapturedRoom room;
    room.identifier = data.identifier;
    // Identifier → kind (-1 object, else the surface category), so that an
    // identifier shared by two kinds is caught while repeats are dropped.
    std::map<Uuid, int> seen;
    for (const ObservedElement& e : data.elements) {
        if (e.identifier.isNil())
            damaged("an element has no identifier");
        // Equal answers mean the element has both or neither, and each case is refused.
        if (e.object.has_value() == e.surface.has_value())
            damaged("element " + e.identifier.text() + " is not one object or one surface");
        if (const auto fault = geometryFault(e.dimensions, e.transform))
            damaged(*fault + " (element " + e.identifier.text() + ")");
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        if (!(e.seenFraction >= 0 && e.seenFraction <= 1))
            damaged("element " + e.identifier.text() + " has a seen share outside 0…1");
        const int kind = e.object ? -1 : static_cast<int>(*e.surface);
        // emplace leaves an existing entry alone, so the first report of an identifier wins. A
        // later one of the same kind is dropped along with its size and confidence, though it
        // still had to pass the checks above.
        const auto [it, inserted] = seen.emplace(e.identifier, kind);
        if (!inserted) {
            if (it->second != kind)
                damaged("identifier " + e.identifier.text() + " names two kinds of element");
            continue;
        }
        const Confidence confidence = confidenceFor(e.seenFraction);
        if (e.object)
            room.objects.push_back(
                {e.identifier, *e.object, e.dimensions, e.transform, confidence});
        else
            room.surfaces(*e.surface)
                .push_back({e.identifier, *e.surface, e.dimensions, e.transform, confidence});
    }
    return room;
}

} // namespace platform::roomcapture
