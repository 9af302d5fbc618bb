#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace orvex {

// The house files that the house tool's stand-in screen was handed, in the
// order they came, so that a user (and a test) can see that each arrived once.
class ReceivedHouseFiles : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { UrlRole = Qt::UserRole + 1, NameRole, FolderRole };

    explicit ReceivedHouseFiles(QObject* parent = nullptr);

    Q_INVOKABLE void receive(const QUrl& url);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<QUrl> urls_;
};

} // namespace orvex
