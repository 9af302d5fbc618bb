#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantrel {

// Colours of the house tool's screens, for QML: the dark scheme with the
// amber accent.
class HouseTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor houseBackground READ houseBackground CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    // The fill and outline of HousePanel.
    Q_PROPERTY(QColor panelFill READ panelFill CONSTANT)
    Q_PROPERTY(QColor panelBorder READ panelBorder CONSTANT)
    // Dark text on an amber fill.
    Q_PROPERTY(QColor onAmber READ onAmber CONSTANT)

public:
    using QObject::QObject;

    static QColor amber() { return QColor::fromRgbF(1.0f, 0.7f, 0.27f); }
    static QColor houseBackground() { return QColor::fromRgbF(0.035f, 0.065f, 0.09f); }
    static QColor red() { return QColor(0xff, 0x45, 0x3a); }
    static QColor primaryText() { return QColor(0xf2, 0xf5, 0xf7); }
    static QColor secondaryText() { return QColor::fromRgbF(0.93f, 0.95f, 0.97f, 0.62f); }
    static QColor panelFill() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.045f); }
    static QColor panelBorder() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.08f); }
    static QColor onAmber() { return QColor(0x2a, 0x1a, 0x02); }
};

} // namespace vantrel
