#pragma once

#include "SorvaneKit/Models/AnalysisRow.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace sorvane {

// The distance table of the selected object, one entry per AnalysisRow, with
// the values and the texts of its cells (fixed-point with a point as decimal
// separator whatever the language; "—" for a missing number).
//
// Roles: frame (0-based), frameText (1-based), timeText ("%.3f"), hasDistance,
// distanceText, axialText, qualityText ("High", "Medium", "Low", "—"),
// trackText (confidence "%.2f", "Lost", or the capitalised source word),
// status (the word), statusOk.
class AnalysisRowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows come from a review model.")
    Q_PROPERTY(int count READ rowCountValue NOTIFY countChanged)
    // Rows that carry a distance (status "ok").
    Q_PROPERTY(int validCount READ validCount NOTIFY countChanged)

public:
    enum Role {
        FrameRole = Qt::UserRole + 1,
        FrameTextRole,
        TimeTextRole,
        HasDistanceRole,
        DistanceTextRole,
        AxialTextRole,
        QualityTextRole,
        TrackTextRole,
        StatusRole,
        StatusOkRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int rowCountValue() const { return static_cast<int>(rows_.size()); }
    int validCount() const;

    // Replaces every row (a model reset).
    void setRows(std::vector<AnalysisRow> rows);
    const std::vector<AnalysisRow>& values() const { return rows_; }

    // The position of the row of `frame` (0-based), or -1 when the table has
    // none. Rows are in ascending frame order.
    Q_INVOKABLE int indexOfFrame(int frame) const;

    // The cell texts, shared with anything else that shows a row.
    static QString qualityText(const std::optional<std::int64_t>& confidence);
    static QString trackText(const AnalysisRow& row);

signals:
    void countChanged();

private:
    std::vector<AnalysisRow> rows_;
};

} // namespace sorvane
