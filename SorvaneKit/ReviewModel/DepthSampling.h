#pragma once

#include "SorvaneKit/Models/CameraCalibration.h"
#include "SorvaneKit/Models/DepthPlane.h"
#include "SorvaneKit/Models/Measurement.h"
#include "SorvaneKit/Models/NormalizedPoint.h"
#include "SorvaneKit/Models/SamplingSettings.h"

namespace sorvane {

// The distance of the surface under `point` on one depth plane: the median of
// the neighbourhood's depths that agree with the centre pixel (within 3 % or
// 3 cm), as axial depth and as range along the pixel's ray. Pure: never
// throws, never reads outside the plane's arrays, and reports every problem
// as a status word.
Measurement measure(const DepthPlane& plane, const NormalizedPoint& point,
                    const CameraCalibration& calibration, const SamplingSettings& settings);

} // namespace sorvane
