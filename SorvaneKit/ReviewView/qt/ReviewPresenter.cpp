/*
 * Turns the state of a review model into the values a QML screen binds to. The getters read the
 * model afresh on each call and cache nothing, while static helpers do the formatting from plain
 * values. setModel ties the model's change signals to `changed`, which makes the bindings call the
 * getters again. The model pointer may be null at any time, so getters check it and fall back to
 * an empty text, false or a neutral default.
 */
#include "SorvaneKit/ReviewView/qt/ReviewPresenter.h"

#include "SorvaneKit/Models/Measurement.h"
#include "SorvaneKit/ReviewModel/qt/AnalysisRowListModel.h"
#include "SorvaneKit/ReviewModel/qt/ReviewModel.h"
#include "SorvaneKit/ReviewView/qt/ColorContrast.h"
#include "SorvaneKit/ReviewView/qt/ObjectColors.h"

#include <algorithm>
#include <cmath>
#include <QMetaMethod>
#include <QMetaProperty>

namespace sorvane {

ReviewPresenter::ReviewPresenter(QObject* parent) : QObject(parent) {}

// Swaps the observed model without taking ownership. The old model's connections go first, so it
// can no longer trigger `changed`; null simply leaves the presenter without a model.
void ReviewPresenter::setModel(ReviewModel* model) {
    if (model_ == model)
        return;
    // The QPointer is already null if the old model has been destroyed, and Qt has then removed
    // that sender's connections itself.
    if (model_) {
        disconnect(model_, nullptr, this, nullptr);
        // The row list is a sender of its own, so disconnecting the model does not cover it.
        disconnect(model_->rows(), nullptr, this, nullptr);
    }
    model_ = model;
    if (model_) {
        // Every value here is made of the model's properties, so any of their
        // change signals may change any of them.
        const QMetaMethod target = metaObject()->method(metaObject()->indexOfSignal("changed()"));
        const QMetaObject* meta = model_->metaObject();
        // Starting at propertyOffset() leaves out inherited properties such as QObject's
        // objectName.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // Properties without a notify signal are skipped. Several properties may share one
            // signal; UniqueConnection refuses the repeats, so one emission leads to one `changed`
            // and not one for each property.
            if (property.hasNotifySignal())
                connect(model_, property.notifySignal(), this, target, Qt::UniqueConnection);
        }
        // rowsCaption reads the row list, whose signals the loop over the model's own properties
        // does not reach.
        connect(model_->rows(), &AnalysisRowListModel::countChanged, this,
                &ReviewPresenter::changed);
        // Qt clears QPointers before it emits destroyed(), so getters called during this signal
        // already take their branch for no model.
        connect(model_, &QObject::destroyed, this, &ReviewPresenter::changed);
    }
    // Both signals are needed: `model` notifies through the first, the derived properties through
    // the second. They come last so that listeners read the new model.
    emit modelChanged();
    emit changed();
}

// Indexes count from 0 but are shown from 1, so index 0 of 90 reads "Frame 1 / 90".
QString ReviewPresenter::frameText(int frameIndex, int frameCount) {
    return QStringLiteral("Frame %1 / %2").arg(frameIndex + 1).arg(frameCount);
}

// QString::number ignores the default locale, so 1.5 gives "1.500 s" in any language.
QString ReviewPresenter::secondsText(double seconds) {
    return QString::number(seconds, 'f', 3) + QStringLiteral(" s");
}

// A NaN or an infinity counts as absent too.
QString ReviewPresenter::decimalText(std::optional<double> value) {
    return value && std::isfinite(*value) ? QString::number(*value, 'f', 3) : QStringLiteral("—");
}

int ReviewPresenter::wholePercent(double fraction) {
    // Converting a NaN or an infinity to int would be undefined, so both read as 0.
    if (!std::isfinite(fraction))
        return 0;
    // 0.29 * 100 comes out just below 29 and would be cut to 28; the added 1e-9 lifts it over,
    // while 99.9 is still cut to 99.
    return static_cast<int>(std::trunc(fraction * 100 + 1e-9));
}

QString ReviewPresenter::axialDepthText(const Measurement& measurement) {
    return QStringLiteral("Axial depth ") + decimalText(measurement.axialDepth) +
           QStringLiteral(" m");
}

QString ReviewPresenter::depthConfidenceText(const Measurement& measurement) {
    return QStringLiteral("Depth confidence: ") +
           AnalysisRowListModel::qualityText(measurement.confidence) + QStringLiteral(" · ") +
           QString::number(measurement.validPixels) + QStringLiteral(" pixels");
}

QString ReviewPresenter::trackObjectsText(int count) {
    return count == 1 ? QStringLiteral("Track 1 object")
                      : QStringLiteral("Track %1 objects").arg(count);
}

QString ReviewPresenter::rowsText(int rows, int validRows) {
    return QStringLiteral("%1 rows · %2 valid distances · actual timestamps")
        .arg(rows)
        .arg(validRows);
}

QString ReviewPresenter::pointSourceText(TrackPointSource source) {
    if (source == TrackPointSource::lost)
        return QStringLiteral("This frame: tracking lost — tap to correct");
    // A string_view need not end in a null character, so its length is passed along with the data.
    const std::string_view word = toText(source);
    return QStringLiteral("This frame: ") +
           QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
}

// Any negative index becomes an absent slot, which leaves the choice of colour to the id.
QColor ReviewPresenter::objectColor(const QString& id, int colorIndex) {
    return ObjectColors::objectColor(platform::Uuid::parse(id.toStdString()),
                                     colorIndex < 0 ? std::nullopt
                                                    : std::optional<std::int64_t>(colorIndex));
}

QColor ReviewPresenter::objectTextColor(const QString& id, int colorIndex,
                                        const QColor& background) {
    return ColorContrast::readable(objectColor(id, colorIndex), background);
}

// Finds the wanted offset first and limits it to the content afterwards. With offset 0 and
// viewport 500, a span from 600 to 700 gives 600 + 100 - 500 = 200, so that the bottom edges meet.
double ReviewPresenter::revealOffset(double offset, double viewport, double top, double height,
                                     double content) {
    double wanted = offset;
    // The height is tested first because a span that fills the viewport or more cannot fit, and
    // aligning its bottom would hide its start.
    if (height >= viewport || top < offset)
        wanted = top;
    else if (top + height > offset + viewport)
        wanted = top + height - viewport;
    // std::clamp needs a lower bound no greater than the upper one. Content of 400 in a viewport
    // of 500 would give -100, so the upper bound is held at 0.
    return std::clamp(wanted, 0.0, std::max(content - viewport, 0.0));
}

bool ReviewPresenter::isUsableName(const QString& name) {
    return !name.trimmed().isEmpty();
}

QString ReviewPresenter::seedFrameText(int frame) {
    return QStringLiteral("Frame %1").arg(frame + 1);
}

QString ReviewPresenter::removeSeedText(const QString& name) {
    return QStringLiteral("Remove ") + name + QStringLiteral(" from tracking queue");
}

QString ReviewPresenter::frameLabel() const {
    return model_ ? frameText(model_->frameIndex(), model_->frameCount()) : QString();
}

QString ReviewPresenter::timeLabel() const {
    return model_ ? secondsText(model_->currentSeconds()) : QString();
}

bool ReviewPresenter::canStepBack() const {
    return model_ && model_->frameIndex() > 0 && !model_->tracking();
}

// A clip without frames makes the limit -1, so index 0 cannot step either.
bool ReviewPresenter::canStepForward() const {
    return model_ && model_->frameIndex() < model_->frameCount() - 1 && !model_->tracking();
}

bool ReviewPresenter::canPlay() const {
    return model_ && !model_->tracking();
}

QString ReviewPresenter::playLabel() const {
    return model_ && model_->playing() ? QStringLiteral("Pause") : QStringLiteral("Play frames");
}

// Held at 1 or more so that the slider's range does not collapse for a clip of one frame or none;
// canScrub is false for those, and lastFrame gives the real index.
int ReviewPresenter::sliderMaximum() const {
    return model_ ? std::max(model_->frameCount() - 1, 1) : 1;
}

int ReviewPresenter::lastFrame() const {
    return model_ ? std::max(model_->frameCount() - 1, 0) : 0;
}

bool ReviewPresenter::canScrub() const {
    return model_ && !model_->tracking() && model_->frameCount() >= 2;
}

// Unlike the other `can…` flags, this one is true without a model: only running tracking holds the
// user on the screen.
bool ReviewPresenter::canLeave() const {
    return !model_ || !model_->tracking();
}

// True while the image at hand belongs to another frame than the current one, as after a seek.
bool ReviewPresenter::loading() const {
    return model_ && model_->imageFrame() != model_->frameIndex();
}

QString ReviewPresenter::hint() const {
    return model_ && model_->hasProbe()
               ? QStringLiteral("Adjust the patch, then add this object to the tracking queue.")
               : QStringLiteral("Tap a visible surface to inspect its captured LiDAR depth.");
}

// A probe outranks the selected track here and in selectionLabel; the two must keep the same order
// for colour and label to agree.
QColor ReviewPresenter::selectionColor() const {
    if (model_ && model_->hasProbe())
        return QColor(Qt::white);
    const ObjectTrack* track = model_ ? model_->selectedTrack() : nullptr;
    return track ? ObjectColors::objectColor(track->id, track->colorIndex) : ObjectColors::mint();
}

QString ReviewPresenter::selectionLabel() const {
    if (!model_)
        return QString();
    return model_->hasProbe() ? QStringLiteral("New selection") : model_->selectedTrackName();
}

QVariantList ReviewPresenter::overlays() const {
    if (!model_)
        return {};
    QVariantList list = model_->overlays();
    // toMap() returns a copy, so each changed map has to be written back into its entry.
    for (QVariant& entry : list) {
        QVariantMap overlay = entry.toMap();
        // An entry without a slot has to say -1: a missing key would read as 0, which is a real
        // slot.
        overlay.insert(QStringLiteral("color"),
                       objectColor(overlay.value(QStringLiteral("id")).toString(),
                                   overlay.value(QStringLiteral("colorIndex")).toInt()));
        if (overlay.value(QStringLiteral("queued")).toBool())
            overlay.insert(QStringLiteral("name"),
                           overlay.value(QStringLiteral("name")).toString() +
                               QStringLiteral(" · queued"));
        entry = overlay;
    }
    return list;
}

bool ReviewPresenter::measuring() const {
    return model_ && model_->measurementValue().status == MeasurementStatus::loading;
}

QString ReviewPresenter::rangeText() const {
    return decimalText(model_ ? model_->measurementValue().range : std::nullopt);
}

bool ReviewPresenter::hasAxialDepth() const {
    return model_ && model_->measurementValue().axialDepth.has_value();
}

// hasAxialDepth also checks model_, which is what allows the dereference here and in
// confidenceText.
QString ReviewPresenter::axialText() const {
    return hasAxialDepth() ? axialDepthText(model_->measurementValue()) : QString();
}

// Depends on the depth, not on the confidence: a depth without a confidence still gives a line,
// with a dash in it.
QString ReviewPresenter::confidenceText() const {
    return hasAxialDepth() ? depthConfidenceText(model_->measurementValue()) : QString();
}

QString ReviewPresenter::statusText() const {
    if (!model_)
        return QString();
    const std::string_view label = statusLabel(model_->measurementValue().status);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

QString ReviewPresenter::trackingCaption() const {
    return QString::number(wholePercent(model_ ? model_->progress() : 0)) +
           QStringLiteral("% · forward and backward");
}

QString ReviewPresenter::patchText() const {
    return QString::number(wholePercent(model_ ? model_->boxFraction() : 0)) + QStringLiteral("%");
}

bool ReviewPresenter::canAddObject() const {
    return model_ && model_->hasProbe() && model_->canSample() && !model_->exporting();
}

QString ReviewPresenter::trackButtonText() const {
    return trackObjectsText(model_ ? model_->pendingSeedCount() : 0);
}

bool ReviewPresenter::canStartTracking() const {
    return model_ && !model_->exporting();
}

bool ReviewPresenter::showCorrection() const {
    return model_ && model_->selectedTrack() != nullptr && model_->hasProbe();
}

// Never true together with showCorrection, since they ask for opposite states of the probe. When
// true, currentTrackPoint() is not null, and thisFrameText and thisFrameLost rely on that.
bool ReviewPresenter::showThisFrame() const {
    return model_ && model_->selectedTrack() != nullptr && !model_->hasProbe() &&
           model_->currentTrackPoint() != nullptr;
}

QString ReviewPresenter::thisFrameText() const {
    return showThisFrame() ? pointSourceText(model_->currentTrackPoint()->source) : QString();
}

bool ReviewPresenter::thisFrameLost() const {
    return showThisFrame() && model_->currentTrackPoint()->source == TrackPointSource::lost;
}

QString ReviewPresenter::tableSubtitle() const {
    return model_ && model_->selectedTrack() != nullptr
               ? model_->selectedTrackName()
               : QStringLiteral("Track an object to build a table");
}

bool ReviewPresenter::tableBusy() const {
    return model_ && (model_->buildingTable() || model_->exporting());
}

// Opens when at least one entry could be used. The threshold of two tracks has to match
// offersAllObjects, or the menu could open for an entry that is not offered.
bool ReviewPresenter::canOpenExportMenu() const {
    return model_ && (model_->canExport() || (model_->trackCount() >= 2 && model_->canExportAll()));
}

bool ReviewPresenter::offersAllObjects() const {
    return model_ && model_->trackCount() >= 2;
}

QString ReviewPresenter::allObjectsTitle() const {
    return QStringLiteral("All %1 objects").arg(model_ ? model_->trackCount() : 0);
}

bool ReviewPresenter::canEditRange() const {
    return model_ && !model_->tracking() && !model_->exporting();
}

// Held at 1 or more because the fields it bounds start at 1 and would otherwise have an empty
// range.
int ReviewPresenter::frameLimit() const {
    return model_ ? std::max(model_->frameCount(), 1) : 1;
}

QString ReviewPresenter::rowsCaption() const {
    return model_ ? rowsText(model_->rows()->rowCountValue(), model_->rows()->validCount())
                  : QString();
}

} // namespace sorvane
