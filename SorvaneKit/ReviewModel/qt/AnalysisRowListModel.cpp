/*
 * Turns a stored vector of analysis rows into the values and ready-made texts that a Qt view asks
 * for by role. New rows arrive as a whole through setRows, which resets the model and then
 * announces the counts; after that data() formats cells on demand and caches nothing. The frame
 * lookup is a binary search, so whoever supplies the rows must supply them in ascending frame
 * order.
 */
#include "SorvaneKit/ReviewModel/qt/AnalysisRowListModel.h"

#include <algorithm>

namespace sorvane {

namespace {

// The test is for presence, not for zero: a value of 0 with three decimals gives "0.000", and only
// a missing one gives the dash.
QString fixed(const std::optional<double>& value, int decimals) {
    // QString::number ignores the locale, so the separator is always a point.
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("—");
}

// First letter of every white-space-separated word upper-case, the rest
// lower-case; the white space itself is kept.
QString capitalised(const QString& text) {
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        if (c.isSpace()) {
            wordStart = true;
            result += c;
        } else {
            // Only white space starts a new word, so "object_overlap" becomes "Object_overlap"
            // with the second part left in lower case.
            result += wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        }
    }
    return result;
}

} // namespace

int AnalysisRowListModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent must report zero rows or views would treat it
    // as a tree.
    return parent.isValid() ? 0 : rowCountValue();
}

QVariant AnalysisRowListModel::data(const QModelIndex& index, int role) const {
    // The vector access below is unchecked, so an index outside the current rows has to be turned
    // away here with an invalid value.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCountValue())
        return {};
    const AnalysisRow& row = rows_[static_cast<std::size_t>(index.row())];
    const Measurement& m = row.measurement;
    switch (role) {
    case FrameRole:
        return static_cast<int>(row.frame);
    case FrameTextRole:
        return QString::number(row.frame + 1);
    case TimeTextRole:
        return QString::number(row.seconds, 'f', 3);
    case HasDistanceRole:
        return m.range.has_value();
    case DistanceTextRole:
        return fixed(m.range, 3);
    case AxialTextRole:
        return fixed(m.axialDepth, 3);
    case QualityTextRole:
        return qualityText(m.confidence);
    case TrackTextRole:
        return trackText(row);
    case StatusRole:
        return QString::fromUtf8(toText(m.status).data(),
                                 static_cast<qsizetype>(toText(m.status).size()));
    case StatusOkRole:
        return m.status == MeasurementStatus::ok;
    default:
        return {};
    }
}

QHash<int, QByteArray> AnalysisRowListModel::roleNames() const {
    return {
        {FrameRole, "frame"},
        {FrameTextRole, "frameText"},
        {TimeTextRole, "timeText"},
        {HasDistanceRole, "hasDistance"},
        {DistanceTextRole, "distanceText"},
        {AxialTextRole, "axialText"},
        {QualityTextRole, "qualityText"},
        {TrackTextRole, "trackText"},
        {StatusRole, "status"},
        {StatusOkRole, "statusOk"},
    };
}

int AnalysisRowListModel::validCount() const {
    // Counts by status, the same test as the statusOk role, not by whether a distance is present.
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const AnalysisRow& r) {
        return r.measurement.status == MeasurementStatus::ok;
    }));
}

void AnalysisRowListModel::setRows(std::vector<AnalysisRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    // Sent after the reset so that listeners read the new rows, and sent even when the row count
    // is unchanged because the number of valid rows may differ.
    emit countChanged();
}

QString AnalysisRowListModel::qualityText(const std::optional<std::int64_t>& confidence) {
    if (!confidence)
        return QStringLiteral("—");
    switch (*confidence) {
    case 2:
        return QStringLiteral("High");
    case 1:
        return QStringLiteral("Medium");
    case 0:
        return QStringLiteral("Low");
    default:
        return QStringLiteral("—");
    }
}

QString AnalysisRowListModel::trackText(const AnalysisRow& row) {
    // A confidence takes precedence over the source, so the source word appears only for rows
    // without one.
    if (row.trackingConfidence)
        return QString::number(*row.trackingConfidence, 'f', 2);
    if (row.source == TrackPointSource::lost)
        return QStringLiteral("Lost");
    const std::string_view word = toText(row.source);
    return capitalised(QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size())));
}

int AnalysisRowListModel::indexOfFrame(int frame) const {
    const auto at =
        std::lower_bound(rows_.begin(), rows_.end(), frame,
                         [](const AnalysisRow& row, int value) { return row.frame < value; });
    // The search stops at the first frame not below the wanted one. With frames 0, 3, 6, 9, asking
    // for 4 lands on 6, which must be rejected; asking for 12 lands on the end.
    if (at == rows_.end() || at->frame != frame)
        return -1;
    return static_cast<int>(at - rows_.begin());
}

} // namespace sorvane
