/*
 * Keeps a growing list of file URLs and shows it to QML with a name and a folder for each. Rows
 * are added at the end and are not merged, so a URL received twice appears twice.
 */
#include "OrvexTools/ReceivedHouseFiles.h"

#include <QDir>
#include <QFileInfo>

namespace orvex {

ReceivedHouseFiles::ReceivedHouseFiles(QObject* parent) : QAbstractListModel(parent) {}

void ReceivedHouseFiles::receive(const QUrl& url) {
    // An empty URL adds no row and sends no signal.
    if (url.isEmpty())
        return;
    const int row = static_cast<int>(urls_.size());
    // The row is announced before the list grows, as attached views require; countChanged follows
    // once rowCount() is right.
    beginInsertRows({}, row, row);
    urls_.append(url);
    endInsertRows();
    emit countChanged();
}

int ReceivedHouseFiles::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(urls_.size());
}

QVariant ReceivedHouseFiles::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QUrl& url = urls_[index.row()];
    const QFileInfo file(url.toLocalFile());
    switch (role) {
    case UrlRole:
        return url;
    case Qt::DisplayRole:
    case NameRole:
        return file.fileName();
    case FolderRole:
        return QDir::toNativeSeparators(file.path());
    default:
        return {};
    }
}

QHash<int, QByteArray> ReceivedHouseFiles::roleNames() const {
    return {{UrlRole, "url"}, {NameRole, "name"}, {FolderRole, "folder"}};
}

} // namespace orvex
