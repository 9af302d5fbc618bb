/*
 * Draws a camera feed's newest frame by polling. The timer calls refresh(), which passes a new
 * frame to prepare(); that shrinks it into pending_, sets newImage_ and asks for a repaint, and
 * updatePaintNode() turns the pending image into a texture. Those two fields are the hand-over to
 * the scene graph, which may paint on its own thread but holds the interface thread still during
 * updatePaintNode(), so they need no lock.
 */
#include "SorvaneKit/Capture/qt/CameraPreview.h"

#include "platform/image/Image.h"
#include "SorvaneKit/Capture/qt/CameraFeed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <QQuickWindow>
#include <QSGSimpleRectNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <vector>

namespace sorvane {

CameraPreview::CameraPreview(QQuickItem* parent) : QQuickItem(parent) {
    // Without this flag Qt Quick never calls updatePaintNode().
    setFlag(ItemHasContents);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &CameraPreview::refresh);
    timer_.setInterval(1000 / framesPerSecond_);
}

void CameraPreview::setModel(CameraFeed* model) {
    if (model_ == model)
        return;
    model_ = model;
    frame_.reset();
    frameSize_ = {};
    pending_ = {};
    // Set with an empty pending_, this makes the next paint remove the old model's picture even if
    // the new model has no frame yet.
    newImage_ = true;
    updateTimer();
    refresh();
    update();
    emit modelChanged();
}

void CameraPreview::setFramesPerSecond(int framesPerSecond) {
    // The lower bound keeps the division below from dividing by zero. Intervals are whole
    // milliseconds: 30 gives 33 ms, 120 gives 8 ms.
    framesPerSecond = std::clamp(framesPerSecond, 1, 120);
    if (framesPerSecond_ == framesPerSecond)
        return;
    framesPerSecond_ = framesPerSecond;
    timer_.setInterval(1000 / framesPerSecond_);
    emit framesPerSecondChanged();
}

QRectF CameraPreview::imageRect() const {
    if (frameSize_.isEmpty())
        return {};
    return fittedRect(QSizeF(frameSize_), QRectF(0, 0, width(), height()));
}

QRectF CameraPreview::fittedRect(QSizeF source, QRectF area) {
    if (source.isEmpty() || area.isEmpty())
        return {};
    // The tighter direction decides. A 160 × 120 picture in a 400 × 200 area scales by min(2.5,
    // 1.67), giving about 267 × 200 with bars of about 67 at each side.
    const qreal scale = std::min(area.width() / source.width(), area.height() / source.height());
    const QSizeF shown = source * scale;
    return {area.x() + (area.width() - shown.width()) / 2,
            area.y() + (area.height() - shown.height()) / 2, shown.width(), shown.height()};
}

QImage CameraPreview::reduced(const platform::Image& image, QSize atLeast) {
    if (image.empty())
        return {};
    int block = 1;
    // Rounding down keeps the result from falling below the size asked for: 12 × 9 for at least 5
    // × 1 gives min(2, 9) = 2, so 6 × 4. The ninth row fills no block and is left out. An empty
    // size skips the divisions and keeps the picture whole.
    if (atLeast.width() > 0 && atLeast.height() > 0)
        block =
            std::max(1, std::min(image.width / atLeast.width(), image.height / atLeast.height()));
    const int width = image.width / block;
    const int height = image.height / block;
    QImage out(width, height, QImage::Format_RGBX8888);
    if (block == 1) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* from = image.row(y);
            std::uint8_t* to = out.scanLine(y);
            for (int x = 0; x < width * 4; x += 4) {
                to[x] = from[x];
                to[x + 1] = from[x + 1];
                to[x + 2] = from[x + 2];
                to[x + 3] = 255; // the camera's picture is opaque
            }
        }
        return out;
    }
    // Averaging whole blocks (rather than picking one pixel of each) keeps
    // fine patterns from turning into moiré.
    const unsigned area = static_cast<unsigned>(block * block);
    // Three colour sums per output pixel, for one output row at a time, so source rows are read in
    // memory order.
    std::vector<unsigned> sums(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < block; ++dy) {
            const std::uint8_t* from = image.row(y * block + dy);
            for (int x = 0; x < width; ++x) {
                unsigned* sum = &sums[static_cast<std::size_t>(x) * 3];
                const std::uint8_t* pixel = from + static_cast<std::size_t>(x) * block * 4;
                for (int dx = 0; dx < block; ++dx, pixel += 4) {
                    sum[0] += pixel[0];
                    sum[1] += pixel[1];
                    sum[2] += pixel[2];
                }
            }
        }
        std::uint8_t* to = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const unsigned* sum = &sums[static_cast<std::size_t>(x) * 3];
            // Adding half the area rounds to nearest: two white pixels in a block of four give
            // (510 + 2) / 4 = 128.
            to[x * 4] = static_cast<std::uint8_t>((sum[0] + area / 2) / area);
            to[x * 4 + 1] = static_cast<std::uint8_t>((sum[1] + area / 2) / area);
            to[x * 4 + 2] = static_cast<std::uint8_t>((sum[2] + area / 2) / area);
            to[x * 4 + 3] = 255;
        }
    }
    return out;
}

void CameraPreview::refresh() {
    if (!model_)
        return;
    platform::depth::FramePointer frame = model_->latestFrame();
    // Frames are compared by pointer. frame_ keeps the shown one alive, so a later frame cannot
    // turn up at the same address and be taken for it.
    if (!frame || frame == frame_ || !frame->capturedImage)
        return;
    frame_ = std::move(frame);
    prepare();
    ++shownFrames_;
    emit shownFramesChanged();
}

void CameraPreview::prepare() {
    if (!frame_ || !frame_->capturedImage)
        return;
    const platform::Image& image = *frame_->capturedImage;
    // Fitting is done in device pixels, so a 400 × 200 item at ratio 2 gets a picture reduced for
    // 800 × 400. imageRect() stays in item coordinates.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QRectF shown = fittedRect(QSizeF(image.width, image.height),
                                    QRectF(0, 0, width() * ratio, height() * ratio));
    frameSize_ = QSize(image.width, image.height);
    // Rounded up so that the reduced picture is not a fraction of a pixel short of the area it
    // fills.
    pending_ = reduced(image, QSize(static_cast<int>(std::ceil(shown.width())),
                                    static_cast<int>(std::ceil(shown.height()))));
    newImage_ = true;
    update();
}

void CameraPreview::updateTimer() {
    const bool wanted = model_ && model_->supported() && isVisible() && window();
    // Starting a running timer would restart its interval, so an active one is left alone.
    if (wanted && !timer_.isActive())
        timer_.start();
    else if (!wanted)
        timer_.stop();
}

void CameraPreview::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        // Reduced again for the new size, so that a grown preview is sharp.
        prepare();
        update();
        emit shownFramesChanged(); // imageRect moved
    }
}

void CameraPreview::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        updateTimer();
}

QSGNode* CameraPreview::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    // The cast relies on the root always being the rectangle made here, with the picture as its
    // only child.
    auto* background = static_cast<QSGSimpleRectNode*>(old);
    if (!background) {
        background = new QSGSimpleRectNode;
        background->setColor(Qt::black);
    }
    background->setRect(boundingRect());

    auto* picture = static_cast<QSGSimpleTextureNode*>(background->firstChild());
    if (newImage_) {
        newImage_ = false;
        // A node per picture: it owns its texture and frees it with itself.
        if (picture) {
            background->removeChildNode(picture);
            delete picture;
            picture = nullptr;
        }
        if (!pending_.isNull() && window()) {
            picture = new QSGSimpleTextureNode;
            picture->setOwnsTexture(true);
            picture->setFiltering(QSGTexture::Linear);
            picture->setTexture(window()->createTextureFromImage(pending_));
            background->appendChildNode(picture);
        }
        pending_ = {};
    }
    if (picture)
        picture->setRect(imageRect());
    return background;
}

} // namespace sorvane
