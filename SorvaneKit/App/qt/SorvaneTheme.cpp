/*
 * Passes the theme's colour questions on to ObjectColors and ColorContrast, so the rules stay in
 * those two classes and nothing but the form of the arguments changes here.
 */
#include "SorvaneKit/App/qt/SorvaneTheme.h"

#include "SorvaneKit/ReviewView/qt/ColorContrast.h"
#include "SorvaneKit/ReviewView/qt/ObjectColors.h"

namespace sorvane {

QColor SorvaneTheme::mint() {
    return ObjectColors::mint();
}
QColor SorvaneTheme::orange() {
    return ObjectColors::orange();
}
QColor SorvaneTheme::red() {
    return ObjectColors::red();
}

QColor SorvaneTheme::objectColor(const QString& id, int colorIndex) {
    // A plain int cannot be absent, so the sign carries that: -1 becomes nullopt, while 0 is
    // passed on as a real slot.
    return ObjectColors::objectColor(platform::Uuid::parse(id.toStdString()),
                                     colorIndex < 0 ? std::nullopt
                                                    : std::optional<std::int64_t>(colorIndex));
}

QColor SorvaneTheme::readable(const QColor& color, const QColor& background) {
    return ColorContrast::readable(color, background);
}

double SorvaneTheme::contrast(const QColor& color, const QColor& background) {
    return ColorContrast::ratio(color, background);
}

} // namespace sorvane
