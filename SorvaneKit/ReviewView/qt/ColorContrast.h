#pragma once

#include <QColor>

namespace sorvane {

// Contrast of text against its background as the WCAG 2 accessibility
// guidelines measure it, so that every screen can check (and its tests can
// prove) that what it draws stays readable: 4.5 : 1 for normal text.
class ColorContrast {
public:
    static constexpr double minimumTextRatio = 4.5;

    // Relative luminance 0…1 of an opaque sRGB colour (alpha is ignored).
    static double luminance(const QColor& color);
    // `color` drawn over the opaque `background`, with its alpha.
    static QColor over(const QColor& color, const QColor& background);
    // The ratio 1…21 between `foreground`, drawn over `background` with its
    // alpha, and `background`.
    static double ratio(const QColor& foreground, const QColor& background);
    // `color` itself when it reaches `minimum` against `background`, otherwise
    // the least mix of it towards white or black (whichever the background
    // lets reach further) that does, so the hue still tells objects apart.
    static QColor readable(const QColor& color, const QColor& background,
                           double minimum = minimumTextRatio);
};

} // namespace sorvane
