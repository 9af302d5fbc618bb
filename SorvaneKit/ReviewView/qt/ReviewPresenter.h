#pragma once

#include "SorvaneKit/ReviewModel/qt/ReviewModel.h"

#include <cstdint>
#include <optional>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace sorvane {

// The review screen's texts, colours and enabling rules, made from the review
// model's state so that the screen only binds to them. Every property follows
// the model (one change signal for all of them).
class ReviewPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(sorvane::ReviewModel* model READ model WRITE setModel NOTIFY modelChanged)

    // Frame controls.
    Q_PROPERTY(QString frameLabel READ frameLabel NOTIFY changed)
    Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY changed)
    Q_PROPERTY(bool canStepBack READ canStepBack NOTIFY changed)
    Q_PROPERTY(bool canStepForward READ canStepForward NOTIFY changed)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY changed)
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY changed)
    Q_PROPERTY(int sliderMaximum READ sliderMaximum NOTIFY changed)
    // The index of the last frame (End goes there).
    Q_PROPERTY(int lastFrame READ lastFrame NOTIFY changed)
    Q_PROPERTY(bool canScrub READ canScrub NOTIFY changed)
    Q_PROPERTY(bool canLeave READ canLeave NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)

    // Frame marks. White with "New selection" for a fresh tap; else the
    // selected object's colour and name (mint and no label without one).
    Q_PROPERTY(QColor selectionColor READ selectionColor NOTIFY changed)
    Q_PROPERTY(QString selectionLabel READ selectionLabel NOTIFY changed)
    // The model's overlays, each with its object's colour; queued seeds
    // carry " · queued" after their name.
    Q_PROPERTY(QVariantList overlays READ overlays NOTIFY changed)

    // Inspector.
    Q_PROPERTY(bool measuring READ measuring NOTIFY changed)
    Q_PROPERTY(QString rangeText READ rangeText NOTIFY changed)
    Q_PROPERTY(bool hasAxialDepth READ hasAxialDepth NOTIFY changed)
    Q_PROPERTY(QString axialText READ axialText NOTIFY changed)
    Q_PROPERTY(QString confidenceText READ confidenceText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString trackingCaption READ trackingCaption NOTIFY changed)
    Q_PROPERTY(QString patchText READ patchText NOTIFY changed)
    Q_PROPERTY(bool canAddObject READ canAddObject NOTIFY changed)
    Q_PROPERTY(QString trackButtonText READ trackButtonText NOTIFY changed)
    Q_PROPERTY(bool canStartTracking READ canStartTracking NOTIFY changed)
    Q_PROPERTY(bool showCorrection READ showCorrection NOTIFY changed)
    Q_PROPERTY(bool showThisFrame READ showThisFrame NOTIFY changed)
    Q_PROPERTY(QString thisFrameText READ thisFrameText NOTIFY changed)
    Q_PROPERTY(bool thisFrameLost READ thisFrameLost NOTIFY changed)

    // Table panel.
    Q_PROPERTY(QString tableSubtitle READ tableSubtitle NOTIFY changed)
    Q_PROPERTY(bool tableBusy READ tableBusy NOTIFY changed)
    Q_PROPERTY(bool canOpenExportMenu READ canOpenExportMenu NOTIFY changed)
    Q_PROPERTY(bool offersAllObjects READ offersAllObjects NOTIFY changed)
    Q_PROPERTY(QString allObjectsTitle READ allObjectsTitle NOTIFY changed)
    Q_PROPERTY(bool canEditRange READ canEditRange NOTIFY changed)
    // The top of the first, last and step fields (each starts at 1).
    Q_PROPERTY(int frameLimit READ frameLimit NOTIFY changed)
    Q_PROPERTY(QString rowsCaption READ rowsCaption NOTIFY changed)

public:
    explicit ReviewPresenter(QObject* parent = nullptr);

    ReviewModel* model() const { return model_; }
    void setModel(ReviewModel* model);

    QString frameLabel() const;
    QString timeLabel() const;
    bool canStepBack() const;
    bool canStepForward() const;
    bool canPlay() const;
    QString playLabel() const;
    int sliderMaximum() const;
    int lastFrame() const;
    bool canScrub() const;
    bool canLeave() const;
    bool loading() const;
    QString hint() const;

    QColor selectionColor() const;
    QString selectionLabel() const;
    QVariantList overlays() const;

    bool measuring() const;
    QString rangeText() const;
    bool hasAxialDepth() const;
    QString axialText() const;
    QString confidenceText() const;
    QString statusText() const;
    QString trackingCaption() const;
    QString patchText() const;
    bool canAddObject() const;
    QString trackButtonText() const;
    bool canStartTracking() const;
    bool showCorrection() const;
    bool showThisFrame() const;
    QString thisFrameText() const;
    bool thisFrameLost() const;

    QString tableSubtitle() const;
    bool tableBusy() const;
    bool canOpenExportMenu() const;
    bool offersAllObjects() const;
    QString allObjectsTitle() const;
    bool canEditRange() const;
    int frameLimit() const;
    QString rowsCaption() const;

    // The texts themselves, from plain values.
    static QString frameText(int frameIndex, int frameCount);
    static QString secondsText(double seconds);
    // Three decimals with a point whatever the language; "—" when absent.
    static QString decimalText(std::optional<double> value);
    // A fraction 0…1 as a whole percentage, cut towards zero. Fractions made
    // in steps of 0.01 (0.29 is 0.28999… in binary) still show their own
    // percentage.
    static int wholePercent(double fraction);
    static QString axialDepthText(const Measurement& measurement);
    static QString depthConfidenceText(const Measurement& measurement);
    static QString trackObjectsText(int count);
    static QString rowsText(int rows, int validRows);
    // The caption for the selected object's point on this frame.
    static QString pointSourceText(TrackPointSource source);
    // The colour of the object or seed `id` (upper-case UUID text) with
    // colour slot `colorIndex` (-1 when it has none), as listed by the model.
    Q_INVOKABLE static QColor objectColor(const QString& id, int colorIndex);
    // The same colour for an object's name drawn on `background`: lightened or
    // darkened just enough to stay readable (a highlighted list entry, say).
    Q_INVOKABLE static QColor objectTextColor(const QString& id, int colorIndex,
                                              const QColor& background);
    // Where a scrolling view of `viewport` height over `content` height
    // should stand, now at `offset`, so that the span `top`…`top + height`
    // is in view: unmoved when it already is, the least move otherwise, its
    // top when it is taller than the viewport.
    Q_INVOKABLE static double revealOffset(double offset, double viewport, double top,
                                           double height, double content);
    // Whether `name` can name an object: something is left once trimmed.
    Q_INVOKABLE static bool isUsableName(const QString& name);
    // A queued seed's row: "Frame " + 1-based frame, and its remove button.
    Q_INVOKABLE static QString seedFrameText(int frame);
    Q_INVOKABLE static QString removeSeedText(const QString& name);

signals:
    void modelChanged();
    void changed();

private:
    QPointer<ReviewModel> model_;
};

} // namespace sorvane
