#include "SorvaneKit/DemoClip/DemoClip.h"
#include "SorvaneKit/ReviewModel/DepthSampling.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace sorvane {
namespace {

// A 10 × 10 plane at 2.00 m, high confidence; the video image is 100 × 100
// pixels with the principal point in its middle, so that a point's ray
// factor is easy to work out.
DepthPlane flatPlane(float metres = 2.0f) {
    DepthPlane p;
    p.width = 10;
    p.height = 10;
    p.metres.assign(100, metres);
    p.confidence.assign(100, 2);
    return p;
}

constexpr CameraCalibration camera{100, 100, 100, 100, 49.5, 49.5};

// The centre of depth pixel (column, row) in normalised coordinates.
NormalizedPoint pixel(int column, int row) {
    return {(column + 0.5) / 10, (row + 0.5) / 10};
}

void set(DepthPlane& p, int column, int row, float metres, std::uint8_t confidence = 2) {
    p.metres[static_cast<std::size_t>(row * 10 + column)] = metres;
    p.confidence[static_cast<std::size_t>(row * 10 + column)] = confidence;
}

double rayFactor(NormalizedPoint point) {
    const double a = (point.x * 100 - 0.5 - 49.5) / 100;
    const double b = (point.y * 100 - 0.5 - 49.5) / 100;
    return std::sqrt(a * a + 1 + b * b);
}

TEST(DepthSampling, FailuresGiveTheFirstFailingStatusAndNoNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(DepthPlane&, NormalizedPoint&, CameraCalibration&, SamplingSettings&)>
            change;
        MeasurementStatus status;
    };
    const Case cases[] = {
        {"x = 1", [](auto&, auto& pt, auto&, auto&) { pt.x = 1.0; },
         MeasurementStatus::invalidCoordinate},
        {"y = 1", [](auto&, auto& pt, auto&, auto&) { pt.y = 1.0; },
         MeasurementStatus::invalidCoordinate},
        {"negative x", [](auto&, auto& pt, auto&, auto&) { pt.x = -0.001; },
         MeasurementStatus::invalidCoordinate},
        {"NaN y", [nan](auto&, auto& pt, auto&, auto&) { pt.y = nan; },
         MeasurementStatus::invalidCoordinate},
        {"empty plane",
         [](auto& p, auto&, auto&, auto&) {
             p.width = 0;
             p.metres.clear();
             p.confidence.clear();
         },
         MeasurementStatus::invalidCoordinate},
        {"short metres", [](auto& p, auto&, auto&, auto&) { p.metres.pop_back(); },
         MeasurementStatus::invalidCoordinate},
        {"short confidence", [](auto& p, auto&, auto&, auto&) { p.confidence.pop_back(); },
         MeasurementStatus::invalidCoordinate},
        {"zero fx", [](auto&, auto&, auto& c, auto&) { c.fx = 0; },
         MeasurementStatus::invalidCoordinate},
        {"negative fy", [](auto&, auto&, auto& c, auto&) { c.fy = -1; },
         MeasurementStatus::invalidCoordinate},
        {"centre 0 m", [](auto& p, auto&, auto&, auto&) { set(p, 5, 5, 0); },
         MeasurementStatus::invalidDepth},
        {"centre negative", [](auto& p, auto&, auto&, auto&) { set(p, 5, 5, -1); },
         MeasurementStatus::invalidDepth},
        {"centre NaN",
         [](auto& p, auto&, auto&, auto&) {
             set(p, 5, 5, std::numeric_limits<float>::quiet_NaN());
         },
         MeasurementStatus::invalidDepth},
        {"centre infinite",
         [](auto& p, auto&, auto&, auto&) { set(p, 5, 5, std::numeric_limits<float>::infinity()); },
         MeasurementStatus::invalidDepth},
        // 255 is reported before the threshold is compared, even at threshold 0.
        {"confidence unavailable",
         [](auto& p, auto&, auto&, auto& s) {
             set(p, 5, 5, 2, 255);
             s.minimumConfidence = 0;
         },
         MeasurementStatus::confidenceUnavailable},
        {"medium below high",
         [](auto& p, auto&, auto&, auto& s) {
             set(p, 5, 5, 2, 1);
             s.minimumConfidence = 2;
         },
         MeasurementStatus::lowDepthConfidence},
        {"beyond range", [](auto& p, auto&, auto&, auto&) { set(p, 5, 5, 5.01f); },
         MeasurementStatus::outOfRange},
        // Only a non-finite calibration can leave the centre unaccepted.
        {"NaN principal point", [nan](auto&, auto&, auto& c, auto&) { c.cx = nan; },
         MeasurementStatus::invalidDepth},
    };
    for (const Case& c : cases) {
        DepthPlane p = flatPlane();
        NormalizedPoint point = pixel(5, 5);
        CameraCalibration calibration = camera;
        SamplingSettings settings;
        c.change(p, point, calibration, settings);
        EXPECT_EQ(measure(p, point, calibration, settings), Measurement::missing(c.status))
            << c.name;
    }
}

TEST(DepthSampling, RangeFilterUsesTheRayNotTheAxis) {
    // 4.9 m is within 5 m at the image centre and beyond it in a corner.
    const DepthPlane p = flatPlane(4.9f);
    const Measurement centre = measure(p, {0.505, 0.505}, camera, {});
    EXPECT_EQ(centre.status, MeasurementStatus::ok);
    EXPECT_EQ(measure(p, {0.001, 0.001}, camera, {}).status, MeasurementStatus::outOfRange);

    // A range exactly at the limit passes.
    SamplingSettings atLimit;
    atLimit.maximumRange = *centre.range;
    EXPECT_EQ(measure(p, {0.505, 0.505}, camera, atLimit).status, MeasurementStatus::ok);
}

TEST(DepthSampling, MedianOfTheAgreeingNeighbourhood) {
    struct Case {
        const char* name;
        std::function<void(DepthPlane&)> change;
        NormalizedPoint point;
        std::int64_t radius;
        std::uint8_t minimumConfidence;
        double axial;
        std::int64_t pixels;
        double spread;
        std::int64_t confidence;
    };
    const Case cases[] = {
        // Tolerance at 2 m is 6 cm: 2.05 and 1.95 are in, 2.07 is out.
        {"tolerance",
         [](DepthPlane& p) {
             p.metres.assign(100, 9.0f);
             set(p, 5, 5, 2.0f);
             set(p, 4, 5, 2.05f);
             set(p, 6, 5, 1.95f);
             set(p, 5, 4, 2.07f);
         },
         pixel(5, 5), 1, 1, 2.0, 3, 0.1, 2},
        // At 0.5 m the tolerance is the 3 cm floor, not 1.5 cm.
        {"tolerance floor",
         [](DepthPlane& p) {
             p.metres.assign(100, 9.0f);
             set(p, 5, 5, 0.5f);
             set(p, 4, 5, 0.525f);
             set(p, 6, 5, 0.535f);
         },
         pixel(5, 5), 1, 1, 0.5125, 2, 0.025, 2},
        // Even count: mean of the middle two.
        {"even median",
         [](DepthPlane& p) {
             p.metres.assign(100, 9.0f);
             set(p, 5, 5, 1.00f);
             set(p, 6, 5, 1.02f);
         },
         pixel(5, 5), 1, 1, 1.01, 2, 0.02, 2},
        // Neighbours with confidence 255 or below the threshold are skipped
        // without failing; the lowest accepted category is reported.
        {"neighbour confidence",
         [](DepthPlane& p) {
             set(p, 4, 4, 2.0f, 255);
             set(p, 5, 4, 2.0f, 0);
             set(p, 6, 4, 2.0f, 1);
         },
         pixel(5, 5), 1, 1, 2.0, 7, 0, 1},
        // Radius 1 in a corner visits the 2 × 2 pixels inside the map.
        {"corner", [](DepthPlane&) {}, {0.0, 0.0}, 1, 1, 2.0, 4, 0, 2},
        {"radius 7 is 2", [](DepthPlane&) {}, pixel(5, 5), 7, 1, 2.0, 25, 0, 2},
        {"negative radius is 0", [](DepthPlane&) {}, pixel(5, 5), -3, 1, 2.0, 1, 0, 2},
        // Just below 1 maps to the last column and row.
        {"last pixel",
         [](DepthPlane& p) {
             p.metres.assign(100, 9.0f);
             set(p, 9, 9, 3.0f);
         },
         {0.9999999, 0.9999999},
         0,
         1,
         3.0,
         1,
         0,
         2},
    };
    for (const Case& c : cases) {
        DepthPlane p = flatPlane();
        c.change(p);
        SamplingSettings settings;
        settings.radius = c.radius;
        settings.minimumConfidence = c.minimumConfidence;
        settings.maximumRange = 50;
        const Measurement m = measure(p, c.point, camera, settings);
        ASSERT_EQ(m.status, MeasurementStatus::ok) << c.name;
        EXPECT_NEAR(*m.axialDepth, c.axial, 1e-6) << c.name;
        EXPECT_NEAR(*m.range, *m.axialDepth * rayFactor(c.point), 1e-12) << c.name;
        EXPECT_EQ(m.validPixels, c.pixels) << c.name;
        EXPECT_NEAR(*m.spread, c.spread, 1e-6) << c.name;
        EXPECT_EQ(m.confidence, c.confidence) << c.name;
    }
}

TEST(DepthSampling, CentreOfTheDemoTileReadsItsDistance) {
    // Frame 0: tile A is centred at (0.25, 0.5) at 1.2 m; its ray leaves the
    // axis by (0.25 × 640 − 0.5 − 319.5) / 520 horizontally.
    const Measurement m =
        measure(DemoClip::depth(0), {0.25, 0.5}, {640, 480, 520, 520, 319.5, 239.5}, {});
    ASSERT_EQ(m.status, MeasurementStatus::ok);
    const double a = -160.0 / 520.0;
    EXPECT_EQ(*m.axialDepth, static_cast<double>(1.2f));
    EXPECT_DOUBLE_EQ(*m.range, static_cast<double>(1.2f) * std::sqrt(a * a + 1));
    EXPECT_NEAR(*m.range, 1.25552, 1e-5);
    EXPECT_EQ(m.validPixels, 9);
    EXPECT_EQ(*m.spread, 0);
    EXPECT_EQ(m.confidence, 2);
}

} // namespace
} // namespace sorvane
