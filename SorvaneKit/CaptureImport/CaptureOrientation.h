#pragma once

#include "platform/image/Image.h"
#include "SorvaneKit/Models/CameraCalibration.h"
#include "SorvaneKit/Models/DepthPlane.h"

namespace sorvane {

// Recordings keep pictures, depth and intrinsics in the sensor's landscape
// orientation. Phone capture apps may store either of them upright
// (portrait), which is the landscape sensor image turned a quarter clockwise;
// these turn such a portrait image a quarter counter-clockwise back to
// landscape. Pixel coordinates are continuous with the origin at the
// top-left corner, so a point (u, v) of a W-wide portrait image lands on
// (v, W − u).
namespace orientation {

inline bool isPortrait(long long width, long long height) {
    return height > width;
}

platform::Image toLandscape(const platform::Image& portrait);
DepthPlane toLandscape(const DepthPlane& portrait);
// Intrinsics of a portrait image (calibration width and height portrait)
// as those of the same image turned to landscape.
CameraCalibration toLandscape(const CameraCalibration& portrait);

} // namespace orientation

} // namespace sorvane
