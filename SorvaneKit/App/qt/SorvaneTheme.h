#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sorvane {

// Colours and faces of the motion tool's screens, for QML.
class SorvaneTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The platform's standard named colours in the dark scheme.
    Q_PROPERTY(QColor mint READ mint CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    // Translucent card fill of panels and its outline.
    Q_PROPERTY(QColor panelFill READ panelFill CONSTANT)
    Q_PROPERTY(QColor panelBorder READ panelBorder CONSTANT)
    // Background of the distance table's header row.
    Q_PROPERTY(QColor tableHeader READ tableHeader CONSTANT)
    // The chosen entry of a list or menu and the text on it.
    Q_PROPERTY(QColor highlight READ highlight CONSTANT)
    Q_PROPERTY(QColor highlightedText READ highlightedText CONSTANT)
    Q_PROPERTY(QString roundedFamily READ roundedFamily CONSTANT)
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily CONSTANT)

public:
    using QObject::QObject;

    static QColor mint();
    static QColor orange();
    static QColor red();
    static QColor background() { return QColor::fromRgbF(0.035f, 0.065f, 0.09f); }
    static QColor primaryText() { return QColor(0xf2, 0xf5, 0xf7); }
    static QColor secondaryText() { return QColor::fromRgbF(0.93f, 0.95f, 0.97f, 0.62f); }
    static QColor panelFill() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.05f); }
    static QColor panelBorder() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.09f); }
    static QColor tableHeader() { return QColor::fromRgbF(0.08f, 0.15f, 0.19f); }
    static QColor highlight() { return mint(); }
    static QColor highlightedText() { return QColor(Qt::black); }
    static QString roundedFamily() { return QStringLiteral("Quicksand"); }
    static QString monospaceFamily() { return QStringLiteral("DejaVu Sans Mono"); }

    // The colour of an object: its id as upper-case UUID text (empty: none)
    // and its colour slot (negative: none).
    Q_INVOKABLE static QColor objectColor(const QString& id, int colorIndex);
    // `color` made just readable as text on `background` (see ColorContrast).
    Q_INVOKABLE static QColor readable(const QColor& color, const QColor& background);
    // The contrast ratio 1…21 of text in `color` on `background`.
    Q_INVOKABLE static double contrast(const QColor& color, const QColor& background);
};

} // namespace sorvane
