/*
 * Checks the steered camera on both sides of its conversion between a pose matrix and yaw and
 * pitch, and the steps in between. Angles are read from a pose, moved and turned, then written
 * back to a pose and read again. Table rows carry their own inputs and expected results, and a
 * scoped trace names the row that fails.
 */
#include "platform/depth_session/simulated/CameraRig.h"

#include <gtest/gtest.h>

namespace platform::depth::sim {
namespace {

void expectNear(Vec3 actual, Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST(CameraRig, ReadsHeadingAndPitchFromAPoseAndDropsRoll) {
    struct Case {
        float yaw, pitch, roll;
        float expectedYaw, expectedPitch;
    };
    // Pitch 89 comes back as 85 because of the clamp. At pitch −90 the forward axis has no
    // horizontal part, so yaw −60 can only come from the camera's right axis.
    const Case cases[] = {
        {0, 0, 0, 0, 0},      {30, 20, 0, 30, 20}, {-150, -40, 0, -150, -40},
        {90, 10, 25, 90, 10}, {45, 89, 0, 45, 85}, {-60, -90, 0, -60, -85},
        {179, 0, 0, 179, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << "/" << c.pitch << "/" << c.roll);
        const Mat4 pose = Mat4::translation({1, 2, 3}) * Mat4::yawPitchRoll(c.yaw, c.pitch, c.roll);
        const CameraRig rig = CameraRig::fromPose(pose);
        EXPECT_NEAR(rig.yawDegrees, c.expectedYaw, 1e-2f);
        EXPECT_NEAR(rig.pitchDegrees, c.expectedPitch, 1e-2f);
        expectNear(rig.position, {1, 2, 3});
    }
}

TEST(CameraRig, MovesOnTheFloorPlaneAlongItsHeading) {
    struct Case {
        float yaw, pitch;
        float forward, right, up;
        Vec3 expected;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0, {0, 1.5f, -1}},
        {90, 0, 1, 0, 0, {-1, 1.5f, 0}}, // yaw turns left: forward is −x
        {0, 60, 2, 0, 0, {0, 1.5f, -2}}, // looking up does not lift the camera
        {0, 0, 0, 1, 0, {1, 1.5f, 0}},
        {180, -30, 0, 0.5f, 0.25f, {-0.5f, 1.75f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.forward << "," << c.right);
        CameraRig rig;
        // The turn must come first, since move() reads the current yaw. At yaw 180 the camera's
        // right is −x, so 0.5 to the right gives x = −0.5.
        rig.turn(c.yaw, c.pitch);
        rig.move(c.forward, c.right, c.up);
        expectNear(rig.position, c.expected);
    }
}

TEST(CameraRig, TurnsWithPitchClampedAndPoseMatchesItsAngles) {
    CameraRig rig;
    // Yaw 200 wraps to 200 − 360 = −160, and pitch 70 + 70 = 140 stops at 85.
    rig.turn(200, 70);
    rig.turn(0, 70);
    EXPECT_NEAR(rig.yawDegrees, -160, 1e-3f);
    EXPECT_EQ(rig.pitchDegrees, 85);
    rig.turn(0, -200);
    EXPECT_EQ(rig.pitchDegrees, -85);

    rig.turn(0, 95); // pitch 10
    const Mat4 pose = rig.pose();
    expectNear(pose.position(), rig.position);
    expectNear(pose.transformDirection({0, 0, -1}),
               Mat4::yawPitchRoll(-160, 10, 0).transformDirection({0, 0, -1}));
    const CameraRig back = CameraRig::fromPose(pose);
    EXPECT_NEAR(back.yawDegrees, rig.yawDegrees, 1e-2f);
    EXPECT_NEAR(back.pitchDegrees, rig.pitchDegrees, 1e-2f);
}

} // namespace
} // namespace platform::depth::sim
