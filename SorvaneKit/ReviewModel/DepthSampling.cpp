/*
 * Turns a normalised image point into a distance, using one depth plane and the video camera's
 * calibration. The checks run in a fixed order and the first that fails decides the status. The
 * centre pixel must pass alone; it then sets the tolerance for its neighbours. Those that agree
 * are collected in a fixed array, sorted and reduced to a median, and one ray factor converts
 * axial depth to range throughout.
 */
#include "SorvaneKit/ReviewModel/DepthSampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace sorvane {

namespace {

constexpr std::int64_t largestRadius = 2;
// Radius 2 gives 5 × 5 = 25 values, the size of the fixed array in measure. The radius is clamped
// to the same constant, so the array cannot be overrun.
constexpr std::size_t largestNeighbourhood = (2 * largestRadius + 1) * (2 * largestRadius + 1);
constexpr std::uint8_t confidenceUnavailable = 255;

// Checked without multiplying, so absurd sizes cannot overflow.
bool holdsValues(std::size_t count, std::int64_t width, std::int64_t height) {
    // The width must be at least 1, or the remainder divides by zero. For 100 values and width 10
    // the remainder is 0 and the quotient 10 must equal the height.
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    return count % w == 0 && count / w == h;
}

} // namespace

Measurement measure(const DepthPlane& plane, const NormalizedPoint& point,
                    const CameraCalibration& calibration, const SamplingSettings& settings) {
    const double x = point.x;
    const double y = point.y;
    // The order matters: the plane's sides are tested before holdsValues divides by the width, and
    // both arrays must match in size before either is indexed.
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || x >= 1 || y < 0 || y >= 1 ||
        plane.width < 1 || plane.height < 1 ||
        !holdsValues(plane.metres.size(), plane.width, plane.height) ||
        plane.confidence.size() != plane.metres.size() || calibration.fx <= 0 ||
        calibration.fy <= 0)
        return Measurement::missing(MeasurementStatus::invalidCoordinate);

    const std::int64_t width = plane.width;
    const std::int64_t height = plane.height;
    // At width 10, x = 0.55 gives floor(5.5) = column 5. The minimum covers an x just below 1
    // whose product rounds up to the width.
    const std::int64_t column =
        std::min(width - 1, static_cast<std::int64_t>(std::floor(x * static_cast<double>(width))));
    const std::int64_t row = std::min(
        height - 1, static_cast<std::int64_t>(std::floor(y * static_cast<double>(height))));
    const auto at = [width](std::int64_t r, std::int64_t c) {
        return static_cast<std::size_t>(r * width + c);
    };

    const double d = plane.metres[at(row, column)];
    if (!std::isfinite(d) || d <= 0)
        return Measurement::missing(MeasurementStatus::invalidDepth);
    const std::uint8_t c = plane.confidence[at(row, column)];
    // Tested before the threshold, because 255 is larger than any real category and would
    // otherwise pass as high confidence.
    if (c == confidenceUnavailable)
        return Measurement::missing(MeasurementStatus::confidenceUnavailable);
    if (c < settings.minimumConfidence)
        return Measurement::missing(MeasurementStatus::lowDepthConfidence);

    // Pixel centres sit at half-integers of the video image.
    const double u = x * static_cast<double>(calibration.width) - 0.5;
    const double v = y * static_cast<double>(calibration.height) - 0.5;
    const double a = (u - calibration.cx) / calibration.fx;
    const double b = (v - calibration.cy) / calibration.fy;
    // Length of the pixel's ray per metre of axial depth. With a = -160 / 520 and b = 0 it is
    // about 1.0463, so 1.2 m along the axis is about 1.2555 m of range.
    const double rayFactor = std::sqrt(a * a + 1 + b * b);
    if (rayFactor * d > settings.maximumRange)
        return Measurement::missing(MeasurementStatus::outOfRange);

    const std::int64_t r = std::clamp<std::int64_t>(settings.radius, 0, largestRadius);
    // 3 % of the centre depth, but at least 3 cm: 6 cm at 2 m, and still 3 cm at 0.5 m. The two
    // meet at 1 m.
    const double tolerance = std::max(0.03 * d, 0.03);
    std::array<double, largestNeighbourhood> accepted{};
    std::size_t count = 0;
    std::uint8_t lowestConfidence = confidenceUnavailable;
    // The window is cut at the plane's edges, so radius 1 in a corner visits 4 pixels instead of
    // 9.
    for (std::int64_t rr = std::max<std::int64_t>(0, row - r); rr <= std::min(height - 1, row + r);
         ++rr) {
        for (std::int64_t cc = std::max<std::int64_t>(0, column - r);
             cc <= std::min(width - 1, column + r); ++cc) {
            const double q = plane.metres[at(rr, cc)];
            const std::uint8_t k = plane.confidence[at(rr, cc)];
            // Neighbours that fail are skipped without changing the status. Each is compared with
            // the centre, not with other neighbours, so accepted depths cannot drift away step by
            // step.
            if (std::isfinite(q) && q > 0 && rayFactor * q <= settings.maximumRange &&
                k != confidenceUnavailable && k >= settings.minimumConfidence &&
                std::abs(q - d) <= tolerance) {
                accepted[count++] = q;
                lowestConfidence = std::min(lowestConfidence, k);
            }
        }
    }
    // The centre qualifies by the checks above unless the calibration holds
    // a non-finite value, which makes every range comparison false.
    if (count == 0)
        return Measurement::missing(MeasurementStatus::invalidDepth);

    // Only the filled part is sorted; the unused zeros behind it would shift the median.
    std::sort(accepted.begin(), accepted.begin() + static_cast<std::ptrdiff_t>(count));
    const double median =
        count % 2 == 1 ? accepted[count / 2] : (accepted[count / 2 - 1] + accepted[count / 2]) / 2;
    Measurement m;
    m.status = MeasurementStatus::ok;
    m.axialDepth = median;
    m.range = rayFactor * median;
    m.confidence = lowestConfidence;
    m.validPixels = static_cast<std::int64_t>(count);
    // The values are sorted, so the last minus the first is the full spread, and 0 for a single
    // pixel.
    m.spread = accepted[count - 1] - accepted[0];
    return m;
}

} // namespace sorvane
