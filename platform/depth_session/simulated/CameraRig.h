#pragma once

#include "platform/depth_session/Math3.h"

namespace platform::depth::sim {

// A hand-held camera that a person steers: a position and a heading (yaw
// about world up, pitch above or below the horizon, never past ±85°).
struct CameraRig {
    Vec3 position{0, 1.5f, 0};
    float yawDegrees = 0;
    float pitchDegrees = 0;

    // Starts from a camera-to-world pose (its roll is dropped).
    static CameraRig fromPose(const Mat4& pose);
    // Moves along the camera's heading (forward on the floor plane), its
    // right and world up, in metres.
    void move(float forward, float right, float up);
    void turn(float yawDegrees, float pitchDegrees);
    Mat4 pose() const;
};

} // namespace platform::depth::sim
