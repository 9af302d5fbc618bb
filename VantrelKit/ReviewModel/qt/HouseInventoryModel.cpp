/*
 * Feeds inventory rows to a QML list and picks the smallest update that views need. setRows
 * compares item ids by position: a different list resets the model, while the same list in the
 * same order only reports rows whose fields differ. data and roleNames then serve the fields from
 * rows_ under matching role numbers.
 */
#include "VantrelKit/ReviewModel/qt/HouseInventoryModel.h"

#include <algorithm>
#include <utility>

namespace vantrel {

void HouseInventoryModel::setRows(std::vector<Row> rows) {
    // The sizes are compared first because std::equal reads as many elements from rows_ as rows
    // has.
    const bool sameItems =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(),
                   [](const Row& a, const Row& b) { return a.itemID == b.itemID; });
    if (!sameItems) {
        // Worked out before the move below, which leaves rows without its contents.
        const bool countChanges = rows.size() != rows_.size();
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        if (countChanges)
            emit countChanged();
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i])
            continue;
        rows_[i] = std::move(rows[i]);
        const QModelIndex changed = index(static_cast<int>(i));
        // Without a list of roles, views treat all of the row's data as changed.
        emit dataChanged(changed, changed);
    }
}

int HouseInventoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant HouseInventoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ItemIDRole:
        return row.itemID;
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case CategoryRole:
        return row.category;
    case DimensionsRole:
        return row.dimensions;
    case SelectedRole:
        return row.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> HouseInventoryModel::roleNames() const {
    return {{ItemIDRole, "itemID"},
            {NameRole, "name"},
            {CategoryRole, "category"},
            {DimensionsRole, "dimensions"},
            {SelectedRole, "selected"}};
}

} // namespace vantrel
