/*
 * Hands one local file to other programs by opening it, showing its folder or copying its path.
 * Each action checks the URL, tries its step and ends in report(), which stores the message and
 * turns the failure flag into the return value. A changed URL clears the notice, so a message does
 * not outlive the file it names.
 */
#include "SorvaneKit/App/qt/ShareItem.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace sorvane {

ShareItem::ShareItem(QObject* parent)
    : QObject(parent), opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

void ShareItem::setUrl(const QUrl& url) {
    if (url_ == url)
        return;
    url_ = url;
    clearNotice();
    emit urlChanged();
}

QString ShareItem::fileName() const {
    return valid() ? QFileInfo(url_.toLocalFile()).fileName() : QString();
}

QString ShareItem::localPath() const {
    return valid() ? QDir::toNativeSeparators(url_.toLocalFile()) : QString();
}

bool ShareItem::report(const QString& notice, bool failed) {
    // Repeating an action with the same result changes neither field and emits nothing.
    if (notice_ != notice || failed_ != failed) {
        notice_ = notice;
        failed_ = failed;
        emit noticeChanged();
    }
    return !failed;
}

bool ShareItem::openFile() {
    // The desktop's opener only says that it could not hand the file on; a
    // file removed meanwhile is the likelier cause, and worth naming.
    if (valid() && !QFileInfo::exists(url_.toLocalFile()))
        return report(QStringLiteral("“%1” no longer exists.").arg(fileName()), true);
    // The check comes first so that the opener is not called with an invalid URL.
    if (!valid() || !opener_(url_))
        return report(QStringLiteral("No program could open “%1”.").arg(fileName()), true);
    return report(QStringLiteral("Opened “%1”").arg(fileName()), false);
}

bool ShareItem::showInFolder() {
    const QString folder = valid() ? QFileInfo(url_.toLocalFile()).absolutePath() : QString();
    // Only the folder has to exist: for /a/b.txt, /a is opened even if b.txt is gone.
    if (!valid() || !QFileInfo(folder).isDir() || !opener_(QUrl::fromLocalFile(folder)))
        return report(QStringLiteral("The folder could not be shown."), true);
    return report(QStringLiteral("Folder shown"), false);
}

bool ShareItem::copyPath() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!valid() || !clipboard)
        return report(QStringLiteral("The path could not be copied."), true);
    clipboard->setText(localPath());
    return report(QStringLiteral("Path copied"), false);
}

} // namespace sorvane
