#pragma once

#include <optional>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <vector>

class QPainter;

namespace sorvane {

// The review screen's image area: the exact video frame fitted without
// distortion on black, other objects' patches as dashed tagged boxes, the
// selection box and the sampled point on top. Taps inside the shown image are
// reported in normalized image coordinates (top-left origin).
//
// From the keyboard, the focused canvas shows a crosshair that the arrow keys
// move (Shift for fine steps) and Enter taps where it stands.
class FrameCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool hasPoint READ hasPoint WRITE setHasPoint NOTIFY drawingChanged)
    Q_PROPERTY(QPointF point READ point WRITE setPoint NOTIFY drawingChanged)
    Q_PROPERTY(bool hasBox READ hasBox WRITE setHasBox NOTIFY drawingChanged)
    Q_PROPERTY(QRectF box READ box WRITE setBox NOTIFY drawingChanged)
    Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY drawingChanged)
    Q_PROPERTY(
        QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY drawingChanged)
    Q_PROPERTY(
        QString selectionLabel READ selectionLabel WRITE setSelectionLabel NOTIFY drawingChanged)
    // Maps with id, name, box (normalized QRectF), ambiguous and color.
    Q_PROPERTY(QVariantList overlays READ overlays WRITE setOverlays NOTIFY drawingChanged)
    // Where the image is shown, in item coordinates.
    Q_PROPERTY(QRectF imageRect READ imageRect NOTIFY imageRectChanged)
    // The keyboard's crosshair, normalized; drawn while the canvas has focus.
    Q_PROPERTY(QPointF aim READ aim WRITE setAim NOTIFY aimChanged)

public:
    struct Overlay {
        QString name;
        QRectF box; // normalized
        bool ambiguous = false;
        QColor color;
    };

    // Everything one picture of the canvas depends on.
    struct State {
        QImage image;
        std::optional<QPointF> point; // normalized
        std::optional<QRectF> box;    // normalized
        bool loading = false;
        QColor selectionColor;
        QString selectionLabel;
        std::vector<Overlay> overlays;
        std::optional<QPointF> aim; // normalized
    };

    explicit FrameCanvas(QQuickItem* parent = nullptr);

    QImage image() const { return state_.image; }
    void setImage(const QImage& image);
    bool hasPoint() const { return hasPoint_; }
    void setHasPoint(bool value);
    QPointF point() const { return point_; }
    void setPoint(QPointF value);
    bool hasBox() const { return hasBox_; }
    void setHasBox(bool value);
    QRectF box() const { return box_; }
    void setBox(QRectF value);
    bool ready() const { return ready_; }
    void setReady(bool value);
    bool loading() const { return state_.loading; }
    void setLoading(bool value);
    QColor selectionColor() const { return state_.selectionColor; }
    void setSelectionColor(const QColor& value);
    QString selectionLabel() const { return state_.selectionLabel; }
    void setSelectionLabel(const QString& value);
    QVariantList overlays() const { return overlayList_; }
    void setOverlays(const QVariantList& value);
    QRectF imageRect() const;
    QPointF aim() const { return aim_; }
    void setAim(QPointF value);

    // The crosshair after an arrow key (`key`), kept inside the image; the
    // same point for any other key.
    static QPointF movedAim(QPointF aim, int key, Qt::KeyboardModifiers modifiers);

    // The largest rect of the image's aspect ratio centred in `area`; empty
    // without an image.
    static QRectF fittedRect(QSizeF imageSize, QSizeF area);
    // The normalized image point of a tap at `position`, or nothing when the
    // canvas is not ready or the tap is outside the shown image.
    static std::optional<QPointF> normalizedTap(QPointF position, QRectF imageRect, bool ready);
    // Draws the canvas for `state` into a `size` area starting at the origin.
    static void render(QPainter& painter, QSizeF size, const State& state);

    void paint(QPainter* painter) override;

signals:
    void tapped(QPointF point);
    void imageChanged();
    void drawingChanged();
    void readyChanged();
    void imageRectChanged();
    void aimChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void drawingInputChanged();

    State state_;
    bool hasPoint_ = false;
    QPointF point_;
    bool hasBox_ = false;
    QRectF box_;
    bool ready_ = false;
    QVariantList overlayList_;
    QPointF aim_{0.5, 0.5};
};

} // namespace sorvane
