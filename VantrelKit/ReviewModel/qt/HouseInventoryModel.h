#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace vantrel {

// The rows of the house review's object inventory, for a QML list. A new
// set of rows that lists the same items in the same order only changes the
// rows' data, so the delegates (and a row's keyboard focus) stay in place
// while the selection, a name or the unit changes.
class HouseInventoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The review presenter fills it.")

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Row {
        QString itemID;
        QString name;
        QString category;
        QString dimensions; // width × height × depth in the chosen unit
        bool selected = false;

        friend bool operator==(const Row&, const Row&) = default;
    };

    enum Role {
        ItemIDRole = Qt::UserRole + 1,
        NameRole,
        CategoryRole,
        DimensionsRole,
        SelectedRole
    };

    using QAbstractListModel::QAbstractListModel;

    int count() const { return static_cast<int>(rows_.size()); }
    const std::vector<Row>& rows() const { return rows_; }
    void setRows(std::vector<Row> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    std::vector<Row> rows_;
};

} // namespace vantrel
