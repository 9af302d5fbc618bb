#include "platform/depth_session/simulated/CameraRig.h"

#include <algorithm>
#include <cmath>

namespace platform::depth::sim {

namespace {

constexpr float pi = 3.14159265358979323846f;
constexpr float radians = pi / 180.0f;
constexpr float pitchLimit = 85.0f;

// Keeps a heading in (−180°, 180°] so that it never drifts into large
// values after many turns.
float wrapDegrees(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped > 180.0f)
        wrapped -= 360.0f;
    else if (wrapped <= -180.0f)
        wrapped += 360.0f;
    return wrapped;
}

} // namespace

CameraRig CameraRig::fromPose(const Mat4& pose) {
    CameraRig rig;
    rig.position = pose.position();
    const Vec3 forward = normalized(pose.transformDirection({0, 0, -1}));
    const float horizontal = std::hypot(forward.x, forward.z);
    if (horizontal > 1e-4f) {
        rig.yawDegrees = std::atan2(-forward.x, -forward.z) / radians;
    } else {
        // Looking straight up or down the forward axis has no heading; the
        // camera's right axis still has one (it stays level without roll).
        const Vec3 right = pose.transformDirection({1, 0, 0});
        rig.yawDegrees = std::atan2(-right.z, right.x) / radians;
    }
    rig.pitchDegrees =
        std::clamp(std::atan2(forward.y, horizontal) / radians, -pitchLimit, pitchLimit);
    return rig;
}

void CameraRig::move(float forward, float right, float up) {
    const float yaw = yawDegrees * radians;
    const Vec3 ahead{-std::sin(yaw), 0, -std::cos(yaw)};
    const Vec3 side{std::cos(yaw), 0, -std::sin(yaw)};
    position = position + ahead * forward + side * right + Vec3{0, up, 0};
}

void CameraRig::turn(float yaw, float pitch) {
    yawDegrees = wrapDegrees(yawDegrees + yaw);
    pitchDegrees = std::clamp(pitchDegrees + pitch, -pitchLimit, pitchLimit);
}

Mat4 CameraRig::pose() const {
    return Mat4::translation(position) * Mat4::yawPitchRoll(yawDegrees, pitchDegrees, 0);
}

} // namespace platform::depth::sim
