#include "SorvaneKit/App/qt/ShareItem.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace sorvane {

void ShareItem::setUrl(const QUrl& url) {
    if (url_ == url)
        return;
    url_ = url;
    emit urlChanged();
}

QString ShareItem::fileName() const {
    return valid() ? QFileInfo(url_.toLocalFile()).fileName() : QString();
}

QString ShareItem::localPath() const {
    return valid() ? QDir::toNativeSeparators(url_.toLocalFile()) : QString();
}

bool ShareItem::openFile() const {
    return valid() && QDesktopServices::openUrl(url_);
}

bool ShareItem::showInFolder() const {
    if (!valid())
        return false;
    return QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(url_.toLocalFile()).absolutePath()));
}

bool ShareItem::copyPath() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!valid() || !clipboard)
        return false;
    clipboard->setText(localPath());
    return true;
}

} // namespace sorvane
