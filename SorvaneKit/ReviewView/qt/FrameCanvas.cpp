/*
 * Paints a video frame fitted on black with boxes, tags and a crosshair over it, and turns mouse
 * and keyboard taps into normalized image positions. Property setters feed one State, which
 * paint() passes to the static render(), so drawing depends on nothing else in the item but its
 * size. The point and the box are held as separate value and flag members and merged into that
 * State by drawingInputChanged(). Painting and mouse hit testing both get the image's place from
 * fittedRect(), which keeps a tap on the pixel the user sees under it.
 */
#include "SorvaneKit/ReviewView/qt/FrameCanvas.h"

#include "SorvaneKit/ReviewView/qt/ObjectColors.h"

#include <algorithm>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVariantMap>

namespace sorvane {

namespace {

constexpr qreal boxRadius = 5;
constexpr qreal overlayLineWidth = 2;
constexpr qreal overlayDash = 4;
constexpr qreal overlayGap = 3;
constexpr qreal selectionLineWidth = 3;
constexpr qreal tagRise = 22;
constexpr qreal tagPadding = 4;
constexpr qreal tagRadius = 4;
constexpr qreal markerDiameter = 26;
constexpr qreal markerRim = 2;
constexpr qreal markerArm = 6;
// The keyboard crosshair: 50 steps across the image, 250 with Shift; it
// stays on the image, whose far edges ([0, 1)) are not part of it.
constexpr double aimStep = 0.02;
constexpr double fineAimStep = 0.004;
constexpr double aimLimit = 0.999;
constexpr qreal aimArm = 14;
constexpr qreal aimGap = 4;
// A dark edge either side of every outline, so that a patch stays visible
// on a surface of its own colour.
constexpr qreal haloWidth = 1;
const QColor haloColor = QColor::fromRgbF(0, 0, 0, 0.55f);

QRectF toItem(const QRectF& normalized, const QRectF& imageRect) {
    return QRectF(imageRect.x() + normalized.x() * imageRect.width(),
                  imageRect.y() + normalized.y() * imageRect.height(),
                  normalized.width() * imageRect.width(), normalized.height() * imageRect.height());
}

QFont tagFont() {
    QFont font;
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

// Strokes the rounded box with `pen` over a dark halo of the same pattern,
// one halo width wider on each side.
void strokeBox(QPainter& painter, const QRectF& box, const QPen& pen) {
    QPen halo = pen;
    halo.setColor(haloColor);
    halo.setWidthF(pen.widthF() + 2 * haloWidth);
    if (pen.style() == Qt::CustomDashLine) {
        // Dash patterns count in pen widths: keep the dashes where they are.
        QList<qreal> pattern = pen.dashPattern();
        // For the overlays, 2 and 1.5 at width 2 become 1 and 0.75 at width 4: both are a dash of
        // 4 and a gap of 3 pixels.
        for (qreal& length : pattern)
            length = length * pen.widthF() / halo.widthF();
        halo.setDashPattern(pattern);
    }
    painter.setBrush(Qt::NoBrush);
    // The halo goes first; drawn second it would cover the coloured line.
    for (const QPen& p : {halo, pen}) {
        painter.setPen(p);
        painter.drawRoundedRect(box, boxRadius, boxRadius);
    }
}

// A name tag standing `tagRise` above the box's top-left corner, kept inside
// the canvas so that a box at the top edge still shows whose it is.
void drawTag(QPainter& painter, const QRectF& box, const QString& text, const QColor& color,
             QSizeF area) {
    const QFont font = tagFont();
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 2 * tagPadding,
                      metrics.height() + 2 * tagPadding);
    // The inner max keeps the upper bound from falling below 0 when the tag is wider than the
    // canvas, since std::clamp needs its low bound to be no greater than its high one. Such a tag
    // starts at 0 and runs off the right.
    const qreal x = std::clamp(box.left(), 0.0, std::max(0.0, area.width() - size.width()));
    const qreal y =
        std::clamp(box.top() - tagRise, 0.0, std::max(0.0, area.height() - size.height()));
    const QRectF tag(QPointF(x, y), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(tag, tagRadius, tagRadius);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(tag, Qt::AlignCenter, text);
}

void drawMarker(QPainter& painter, QPointF centre) {
    const QColor mint = ObjectColors::mint();
    QPen rim(mint, markerRim);
    painter.setPen(rim);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.6f));
    const qreal r = (markerDiameter - markerRim) / 2;
    painter.drawEllipse(centre, r, r);
    QPen plus(mint, 2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(plus);
    painter.drawLine(centre - QPointF(markerArm, 0), centre + QPointF(markerArm, 0));
    painter.drawLine(centre - QPointF(0, markerArm), centre + QPointF(0, markerArm));
}

} // namespace

FrameCanvas::FrameCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // A QQuickItem takes no mouse buttons by default; with the left one alone set, presses of
    // other buttons do not reach the handlers below.
    setAcceptedMouseButtons(Qt::LeftButton);
    setActiveFocusOnTab(true);
    // Promises Qt that each paint covers the whole item, which the black fill in render() does.
    // Removing that fill means dropping this flag too.
    setOpaquePainting(true);
    state_.selectionColor = ObjectColors::mint();
}

void FrameCanvas::setImage(const QImage& image) {
    // Taken before the swap, because imageRect() reads state_.image. Replacing a 640×480 frame
    // with a 1280×960 one leaves the rect as it was, so only imageChanged() fires.
    const QRectF before = imageRect();
    state_.image = image;
    emit imageChanged();
    if (imageRect() != before)
        emit imageRectChanged();
    update();
}

void FrameCanvas::setHasPoint(bool value) {
    if (hasPoint_ == value)
        return;
    hasPoint_ = value;
    drawingInputChanged();
}

void FrameCanvas::setPoint(QPointF value) {
    if (point_ == value)
        return;
    point_ = value;
    drawingInputChanged();
}

void FrameCanvas::setHasBox(bool value) {
    if (hasBox_ == value)
        return;
    hasBox_ = value;
    drawingInputChanged();
}

void FrameCanvas::setBox(QRectF value) {
    if (box_ == value)
        return;
    box_ = value;
    drawingInputChanged();
}

void FrameCanvas::setReady(bool value) {
    if (ready_ == value)
        return;
    // Readiness decides whether taps are reported and changes nothing in the picture, so no
    // repaint is asked for.
    ready_ = value;
    emit readyChanged();
}

void FrameCanvas::setLoading(bool value) {
    if (state_.loading == value)
        return;
    state_.loading = value;
    drawingInputChanged();
}

void FrameCanvas::setSelectionColor(const QColor& value) {
    if (state_.selectionColor == value)
        return;
    state_.selectionColor = value;
    drawingInputChanged();
}

void FrameCanvas::setSelectionLabel(const QString& value) {
    if (state_.selectionLabel == value)
        return;
    state_.selectionLabel = value;
    drawingInputChanged();
}

void FrameCanvas::setOverlays(const QVariantList& value) {
    // The list is rebuilt whenever anything in the review changes (progress
    // ticks included); an equal list needs no new drawing.
    if (value == overlayList_)
        return;
    // Keeps the list as given for the getter and the comparison above; state_.overlays holds the
    // parsed form, without entries whose box is invalid.
    overlayList_ = value;
    state_.overlays.clear();
    for (const QVariant& entry : value) {
        const QVariantMap map = entry.toMap();
        Overlay overlay;
        overlay.name = map.value(QStringLiteral("name")).toString();
        overlay.box = map.value(QStringLiteral("box")).toRectF();
        overlay.ambiguous = map.value(QStringLiteral("ambiguous")).toBool();
        overlay.color = map.value(QStringLiteral("color")).value<QColor>();
        if (!overlay.color.isValid())
            overlay.color = ObjectColors::mint();
        // QRectF::isValid() needs a positive width and height, so an entry with a missing or
        // unconvertible box is dropped here.
        if (overlay.box.isValid())
            state_.overlays.push_back(std::move(overlay));
    }
    emit drawingChanged();
    update();
}

// Folds the flag and value pairs into the optionals render() reads, then announces the change and
// schedules a repaint. A box without a positive width and height counts as no box even while
// hasBox_ is set.
void FrameCanvas::drawingInputChanged() {
    state_.point = hasPoint_ ? std::optional<QPointF>(point_) : std::nullopt;
    state_.box = hasBox_ && box_.isValid() ? std::optional<QRectF>(box_) : std::nullopt;
    emit drawingChanged();
    update();
}

// Worked out afresh on each call, so whatever changes the image or the item's size has to emit
// imageRectChanged() itself.
QRectF FrameCanvas::imageRect() const {
    return fittedRect(state_.image.size(), size());
}

// Gives, for 640×480 in 800×400, a size of 533.3×400 starting at x 133.3, with equal bars left and
// right. An empty image or area gives an empty rect, which callers take as nothing shown.
QRectF FrameCanvas::fittedRect(QSizeF imageSize, QSizeF area) {
    if (imageSize.isEmpty() || area.isEmpty())
        return {};
    const QSizeF fitted = imageSize.scaled(area, Qt::KeepAspectRatio);
    return QRectF(
        QPointF((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2),
        fitted);
}

std::optional<QPointF> FrameCanvas::normalizedTap(QPointF position, QRectF imageRect, bool ready) {
    // The empty check also keeps the divisions below from dividing by zero.
    if (!ready || imageRect.isEmpty())
        return std::nullopt;
    const QPointF p((position.x() - imageRect.x()) / imageRect.width(),
                    (position.y() - imageRect.y()) / imageRect.height());
    // Image coordinates are [0, 1): the far edges belong to the letterbox.
    if (p.x() < 0 || p.x() >= 1 || p.y() < 0 || p.y() >= 1)
        return std::nullopt;
    return p;
}

// Paints back to front: black, image, overlays, selection, point, crosshair, so later marks cover
// earlier ones. Each early return has to pair the save() with a restore(), or the caller's painter
// keeps the changed state.
void FrameCanvas::render(QPainter& painter, QSizeF size, const State& state) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::black);

    const QRectF imageRect = fittedRect(state.image.size(), size);
    if (!imageRect.isEmpty())
        painter.drawImage(imageRect, state.image);

    // Comes before the empty-image check so that loading without an image still gets its cover,
    // over the whole area.
    if (state.loading) {
        // An image that belongs to another frame must not carry this frame's
        // marks, so the cover is all there is.
        painter.fillRect(imageRect.isEmpty() ? QRectF(QPointF(0, 0), size) : imageRect,
                         QColor::fromRgbF(0, 0, 0, 0.3f));
        painter.restore();
        return;
    }
    if (imageRect.isEmpty()) {
        painter.restore();
        return;
    }

    for (const Overlay& overlay : state.overlays) {
        const QRectF box = toItem(overlay.box, imageRect);
        QPen pen(overlay.color, overlayLineWidth, Qt::CustomDashLine, Qt::FlatCap);
        // The pattern is in units of the pen width.
        pen.setDashPattern({overlayDash / overlayLineWidth, overlayGap / overlayLineWidth});
        strokeBox(painter, box, pen);
        const QString tag =
            overlay.ambiguous ? overlay.name + QStringLiteral(" · overlap") : overlay.name;
        drawTag(painter, box, tag, overlay.color, size);
    }

    if (state.box) {
        const QRectF box = toItem(*state.box, imageRect);
        strokeBox(painter, box, QPen(state.selectionColor, selectionLineWidth));
        if (!state.selectionLabel.isEmpty())
            drawTag(painter, box, state.selectionLabel, state.selectionColor, size);
    }

    if (state.point) {
        const QPointF centre(imageRect.x() + state.point->x() * imageRect.width(),
                             imageRect.y() + state.point->y() * imageRect.height());
        drawMarker(painter, centre);
    }
    if (state.aim) {
        // A white cross on a dark outline, readable on any image.
        const QPointF c(imageRect.x() + state.aim->x() * imageRect.width(),
                        imageRect.y() + state.aim->y() * imageRect.height());
        for (const auto& [colour, width] :
             {std::pair{QColor(0, 0, 0, 160), 4.0}, std::pair{QColor(Qt::white), 1.5}}) {
            painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(c + QPointF(-aimArm, 0), c + QPointF(-aimGap, 0));
            painter.drawLine(c + QPointF(aimGap, 0), c + QPointF(aimArm, 0));
            painter.drawLine(c + QPointF(0, -aimArm), c + QPointF(0, -aimGap));
            painter.drawLine(c + QPointF(0, aimGap), c + QPointF(0, aimArm));
        }
    }
    painter.restore();
}

void FrameCanvas::paint(QPainter* painter) {
    render(*painter, size(), state_);
}

void FrameCanvas::mousePressEvent(QMouseEvent* event) {
    // Taking the press is what brings the release here; taps the canvas
    // will not use go on to the items below (the scrolling page).
    if (normalizedTap(event->position(), imageRect(), ready_))
        event->accept();
    else
        event->ignore();
}

// The release position decides, not the press: a press on the image released over a bar reports
// nothing.
void FrameCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (const auto point = normalizedTap(event->position(), imageRect(), ready_))
        emit tapped(*point);
    event->accept();
}

void FrameCanvas::setAim(QPointF value) {
    const QPointF clamped(std::clamp(value.x(), 0.0, aimLimit),
                          std::clamp(value.y(), 0.0, aimLimit));
    if (aim_ == clamped)
        return;
    aim_ = clamped;
    // state_.aim is filled by gaining focus and emptied by losing it; updating it only when filled
    // keeps a setAim() call from making the crosshair appear on an unfocused canvas.
    if (state_.aim)
        state_.aim = aim_;
    emit aimChanged();
    update();
}

QPointF FrameCanvas::movedAim(QPointF aim, int key, Qt::KeyboardModifiers modifiers) {
    const double step = (modifiers & Qt::ShiftModifier) ? fineAimStep : aimStep;
    QPointF moved = aim;
    switch (key) {
    case Qt::Key_Left:
        moved.rx() -= step;
        break;
    case Qt::Key_Right:
        moved.rx() += step;
        break;
    case Qt::Key_Up:
        moved.ry() -= step;
        break;
    case Qt::Key_Down:
        moved.ry() += step;
        break;
    default:
        return aim;
    }
    // Steps that would leave the image stop at its edge: 0.99 plus 0.02 is cut to 0.999, which
    // normalizedTap() would still count as inside.
    return QPointF(std::clamp(moved.x(), 0.0, aimLimit), std::clamp(moved.y(), 0.0, aimLimit));
}

void FrameCanvas::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter is consumed even when the canvas is not ready, so it does not pass on to a parent
    // item.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (ready_)
            emit tapped(aim_);
        event->accept();
        return;
    }
    // Ignored keys travel on to the parent, which lets the surrounding screen keep its own
    // shortcuts.
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) {
        event->ignore();
        return;
    }
    setAim(movedAim(aim_, key, event->modifiers()));
    event->accept();
}

void FrameCanvas::focusInEvent(QFocusEvent* event) {
    QQuickPaintedItem::focusInEvent(event);
    // The crosshair starts where the last measurement was, if any.
    if (hasPoint_)
        setAim(point_);
    // Still needed after setAim(), which returns early on an unchanged position and does not fill
    // an empty state_.aim.
    state_.aim = aim_;
    update();
}

void FrameCanvas::focusOutEvent(QFocusEvent* event) {
    QQuickPaintedItem::focusOutEvent(event);
    // Clearing this copy hides the crosshair, while aim_ keeps the position for the next focus.
    state_.aim.reset();
    update();
}

void FrameCanvas::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A pure move leaves the rect alone, since it is in item coordinates; only a new size can
    // shift or scale the image.
    if (newGeometry.size() != oldGeometry.size())
        emit imageRectChanged();
}

} // namespace sorvane
