#include "platform/tracker/CorrelationTracker.h"

#include "platform/base/PlatformError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace platform::tracker {

namespace {

struct LevelSettings {
    int templateSide;           // longer side of the working template
    std::vector<double> scales; // box sizes tried, relative to the previous box
};

LevelSettings settingsFor(TrackingLevel level) {
    if (level == TrackingLevel::fast)
        return {32, {1.0}};
    return {64, {1.0 / 1.04, 1.0, 1.04}};
}

// A different scale must correlate clearly better before the box changes
// size: compression noise alone would otherwise let the box breathe.
constexpr double scalePenalty = 0.985;
// Share of each good match blended into the running appearance.
constexpr double appearanceRate = 0.1;
// Only matches this good update the running appearance, so that a partly
// covered object does not teach the tracker the occluder.
constexpr double appearanceMinimumScore = 0.7;
// How much a match loses per squared share of the search margin it lies away
// from the previous position. Small enough that a real move always wins, but
// on repeating patterns (a grid, a tiled floor) it keeps the tracker where it
// was instead of letting noise pick one of several equal matches.
constexpr double displacementPenalty = 0.1;
// Grey-level standard deviation below which a patch counts as flat.
constexpr double minimumTexture = 1.0;

cv::Mat rgbaView(const Image& image) {
    return cv::Mat(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.data()),
                   image.stride);
}

// The grey values of `region` (which may reach outside the image) as 32-bit
// floats; outside pixels repeat the nearest edge pixel. Empty when the region
// does not overlap the image.
cv::Mat greyRegion(const Image& image, const cv::Rect& region) {
    const cv::Rect inside = region & cv::Rect(0, 0, image.width, image.height);
    if (inside.empty())
        return {};
    cv::Mat grey;
    cv::cvtColor(rgbaView(image)(inside), grey, cv::COLOR_RGBA2GRAY);
    if (inside != region) {
        cv::copyMakeBorder(grey, grey, inside.y - region.y, region.br().y - inside.br().y,
                           inside.x - region.x, region.br().x - inside.br().x,
                           cv::BORDER_REPLICATE);
    }
    cv::Mat result;
    grey.convertTo(result, CV_32F);
    return result;
}

cv::Mat resized(const cv::Mat& source, cv::Size size) {
    cv::Mat result;
    const bool shrinking = size.width < source.cols && size.height < source.rows;
    cv::resize(source, result, size, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    return result;
}

// Offset of a peak's true position from the sample at `centre`, from a
// parabola through it and its two neighbours; 0 at the border.
double subSample(float before, float centre, float after) {
    const double curvature = static_cast<double>(before) - 2.0 * centre + after;
    if (curvature >= 0)
        return 0;
    return std::clamp(0.5 * (static_cast<double>(before) - after) / curvature, -0.5, 0.5);
}

} // namespace

struct CorrelationTracker::State {
    LevelSettings settings;
    cv::Size templateSize;
    cv::Mat reference;  // the patch as first seen
    cv::Mat appearance; // running average of recent matches
    bool textured = true;

    // The patch under `box` resampled to the template size.
    cv::Mat patch(const Image& image, const PixelBox& box) const {
        const cv::Rect region(static_cast<int>(std::lround(box.x)),
                              static_cast<int>(std::lround(box.y)),
                              std::max(1, static_cast<int>(std::lround(box.width))),
                              std::max(1, static_cast<int>(std::lround(box.height))));
        const cv::Mat grey = greyRegion(image, region);
        if (grey.empty())
            return {};
        return resized(grey, templateSize);
    }
};

CorrelationTracker::CorrelationTracker(const Image& image, const PixelBox& box, TrackingLevel level)
    : state_(std::make_unique<State>()) {
    if (image.empty())
        throw PlatformError("The image to track in is empty.");
    if (!(box.width >= 1) || !(box.height >= 1) || !std::isfinite(box.x) || !std::isfinite(box.y) ||
        !std::isfinite(box.width) || !std::isfinite(box.height))
        throw PlatformError("The region to track is smaller than one pixel.");
    State& s = *state_;
    s.settings = settingsFor(level);
    const double k = std::min(2.0, s.settings.templateSide / std::max(box.width, box.height));
    s.templateSize = cv::Size(std::max(8, static_cast<int>(std::lround(box.width * k))),
                              std::max(8, static_cast<int>(std::lround(box.height * k))));
    s.reference = s.patch(image, box);
    if (s.reference.empty())
        throw PlatformError("The region to track lies outside the image.");
    s.appearance = s.reference.clone();
    cv::Scalar mean, deviation;
    cv::meanStdDev(s.reference, mean, deviation);
    s.textured = deviation[0] >= minimumTexture;
}

CorrelationTracker::~CorrelationTracker() = default;

std::optional<CorrelationMatch> CorrelationTracker::update(const Image& image,
                                                           const PixelBox& previous) {
    State& s = *state_;
    if (image.empty())
        throw PlatformError("The image to track in is empty.");
    const double margin = 8.0 + 0.5 * std::max(previous.width, previous.height);
    const double centreX = previous.x + previous.width / 2;
    const double centreY = previous.y + previous.height / 2;

    cv::Mat model;
    cv::addWeighted(s.reference, 0.5, s.appearance, 0.5, 0, model);

    std::optional<CorrelationMatch> best;
    double bestRank = -1;
    for (const double scale : s.settings.scales) {
        const double width = previous.width * scale;
        const double height = previous.height * scale;
        const int x0 = static_cast<int>(std::floor(centreX - width / 2 - margin));
        const int y0 = static_cast<int>(std::floor(centreY - height / 2 - margin));
        const int x1 = static_cast<int>(std::ceil(centreX + width / 2 + margin));
        const int y1 = static_cast<int>(std::ceil(centreY + height / 2 + margin));
        const cv::Rect region(x0, y0, x1 - x0, y1 - y0);
        const cv::Mat grey = greyRegion(image, region);
        if (grey.empty())
            continue;
        // Resample the window so that a box of this scale covers exactly the
        // template's pixels.
        const cv::Size size(
            std::max(s.templateSize.width + 2,
                     static_cast<int>(std::lround(region.width * s.templateSize.width / width))),
            std::max(
                s.templateSize.height + 2,
                static_cast<int>(std::lround(region.height * s.templateSize.height / height))));
        const cv::Mat window = resized(grey, size);
        const double perX =
            static_cast<double>(region.width) / size.width; // image px per window px
        const double perY = static_cast<double>(region.height) / size.height;

        cv::Mat response;
        cv::matchTemplate(window, model, response, cv::TM_CCOEFF_NORMED);
        // Where the template's corner lies when nothing moved, in window pixels.
        const double stillX = (centreX - width / 2 - region.x) / perX;
        const double stillY = (centreY - height / 2 - region.y) / perY;
        const double reachX = margin / perX;
        const double reachY = margin / perY;
        cv::Mat ranked(response.size(), CV_32F);
        for (int y = 0; y < response.rows; ++y) {
            const double dy = (y - stillY) / reachY;
            for (int x = 0; x < response.cols; ++x) {
                const double dx = (x - stillX) / reachX;
                ranked.at<float>(y, x) = static_cast<float>(
                    response.at<float>(y, x) - displacementPenalty * (dx * dx + dy * dy));
            }
        }
        cv::Point at;
        cv::minMaxLoc(ranked, nullptr, nullptr, nullptr, &at);
        const double peak = response.at<float>(at.y, at.x);
        if (!std::isfinite(peak))
            continue;
        double px = at.x;
        double py = at.y;
        if (at.x > 0 && at.x + 1 < response.cols)
            px += subSample(response.at<float>(at.y, at.x - 1), response.at<float>(at.y, at.x),
                            response.at<float>(at.y, at.x + 1));
        if (at.y > 0 && at.y + 1 < response.rows)
            py += subSample(response.at<float>(at.y - 1, at.x), response.at<float>(at.y, at.x),
                            response.at<float>(at.y + 1, at.x));
        const double score = std::clamp(peak, 0.0, 1.0);
        const double rank = scale == 1.0 ? score : score * scalePenalty;
        if (rank > bestRank) {
            bestRank = rank;
            best = CorrelationMatch{{region.x + px * perX, region.y + py * perY,
                                     s.templateSize.width * perX, s.templateSize.height * perY},
                                    score};
        }
    }
    if (!best)
        return std::nullopt;
    if (!s.textured) {
        best->score = 0;
        return best;
    }
    if (best->score >= appearanceMinimumScore) {
        const cv::Mat seen = s.patch(image, best->box);
        if (!seen.empty())
            cv::addWeighted(s.appearance, 1.0 - appearanceRate, seen, appearanceRate, 0,
                            s.appearance);
    }
    return best;
}

} // namespace platform::tracker
