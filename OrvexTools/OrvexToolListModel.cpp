/*
 * Presents the table from allTools() to QML as a flat, read-only list. It keeps no copy, and the
 * rows do not change while the program runs, so no change signals are needed.
 */
#include "OrvexTools/OrvexToolListModel.h"

#include "OrvexTools/OrvexTool.h"

namespace orvex {

OrvexToolListModel::OrvexToolListModel(QObject* parent) : QAbstractListModel(parent) {}

int OrvexToolListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a card, and cards have no children.
    return parent.isValid() ? 0 : static_cast<int>(allTools().size());
}

QVariant OrvexToolListModel::data(const QModelIndex& index, int role) const {
    // Refuses an invalid index, a foreign one or one with a parent before the row is used as an
    // array position.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OrvexToolInfo& info = allTools()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return info.title;
    case RawValueRole:
        return info.rawValue;
    case IconAssetRole:
        return info.iconAsset;
    case DescriptionRole:
        return info.description;
    case AccessibilityLabelRole:
        return accessibilityLabel(info);
    case IdentifierRole:
        return cardIdentifier(info);
    default:
        return {};
    }
}

QHash<int, QByteArray> OrvexToolListModel::roleNames() const {
    return {
        {RawValueRole, "rawValue"},
        {TitleRole, "title"},
        {IconAssetRole, "iconAsset"},
        {DescriptionRole, "description"},
        {AccessibilityLabelRole, "accessibilityLabel"},
        {IdentifierRole, "identifier"},
    };
}

} // namespace orvex
