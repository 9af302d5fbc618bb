/*
 * Declares the list model behind the chooser's cards, whose roles give QML named access to each
 * tool's texts. QML can use the type but cannot create it.
 */
#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace orvex {

// The chooser's cards: one row per tool, in the table's order.
class OrvexToolListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The tool list belongs to a ToolChooserModel")

public:
    // Starts above Qt::UserRole, since the lower values belong to Qt's own roles.
    enum Role {
        RawValueRole = Qt::UserRole + 1,
        TitleRole,
        IconAssetRole,
        DescriptionRole,
        AccessibilityLabelRole,
        IdentifierRole,
    };
    Q_ENUM(Role)

    explicit OrvexToolListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace orvex
