/*
 * Flattens a colour over its background, compares the two by relative luminance and, where the
 * ratio is too low, searches for the smallest shift towards white or black that reaches it.
 * `readable` flattens first, so its search and its result are opaque.
 */
#include "SorvaneKit/ReviewView/qt/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

// Undoes the sRGB curve, because the weights in `luminance` apply to linear light: a channel of
// 0.5 counts as about 0.214.
double linear(float channel) {
    const double c = channel;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& from, const QColor& to, double t) {
    const auto lerp = [t](float a, float b) {
        return static_cast<float>(a + (b - a) * t);
    };
    // Whole 8-bit steps, as the screen draws it, so what passes here passes there.
    return QColor(QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                                   lerp(from.blueF(), to.blueF()))
                      .rgb());
}

} // namespace

double ColorContrast::luminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

QColor ColorContrast::over(const QColor& color, const QColor& background) {
    const QColor front = color.toRgb();
    const QColor back = background.toRgb();
    const double a = front.alphaF();
    const auto blend = [a](float f, float b) {
        return static_cast<float>(f * a + b * (1 - a));
    };
    return QColor(QColor::fromRgbF(blend(front.redF(), back.redF()),
                                   blend(front.greenF(), back.greenF()),
                                   blend(front.blueF(), back.blueF()))
                      .rgb());
}

double ColorContrast::ratio(const QColor& foreground, const QColor& background) {
    const double a = luminance(over(foreground, background));
    const double b = luminance(background);
    // Taking the larger value first makes the order of the colours irrelevant. The 0.05 keeps
    // black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ColorContrast::readable(const QColor& color, const QColor& background, double minimum) {
    const QColor start = over(color, background);
    if (ratio(start, background) >= minimum)
        return start;
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const QColor target = ratio(white, background) >= ratio(black, background) ? white : black;
    if (ratio(target, background) < minimum)
        return target; // nothing reaches it; the extreme is the best there is
    // Contrast grows steadily along the mix, so halving finds its least part.
    double low = 0;
    // `high` always marks a mix that passes, at first `target` itself, checked above, so it is the
    // one returned. After 24 halvings the interval is far narrower than an 8-bit colour step.
    double high = 1;
    for (int i = 0; i < 24; ++i) {
        const double t = (low + high) / 2;
        (ratio(mix(start, target, t), background) >= minimum ? high : low) = t;
    }
    return mix(start, target, high);
}

} // namespace sorvane
