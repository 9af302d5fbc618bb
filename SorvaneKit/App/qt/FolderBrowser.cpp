/*
 * Moves by URL, typed text, subfolder name or step up all end in show(), which checks its target
 * before it touches path_ and the two lists, so a refused move leaves them as they were. Until the
 * first good move path_ is empty, and typed relative paths then start from the home folder.
 * Refusals put their reason in error_, and the next success clears it.
 */
#include "SorvaneKit/App/qt/FolderBrowser.h"

#include <QDir>
#include <QFileInfo>

namespace sorvane {

QUrl FolderBrowser::folder() const {
    return path_.isEmpty() ? QUrl() : QUrl::fromLocalFile(path_);
}

void FolderBrowser::setFolder(const QUrl& folder) {
    if (folder.isLocalFile())
        show(folder.toLocalFile(), folder.toLocalFile());
    else
        setError(QStringLiteral("Only folders on this computer can be imported."));
}

QString FolderBrowser::path() const {
    return QDir::toNativeSeparators(path_);
}

bool FolderBrowser::canGoUp() const {
    return !path_.isEmpty() && !QDir(path_).isRoot();
}

void FolderBrowser::setFileSuffix(const QString& suffix) {
    if (fileSuffix_ == suffix)
        return;
    fileSuffix_ = suffix;
    emit fileSuffixChanged();
    // The suffix is stored first because the relisting filters by it.
    refresh();
}

QString FolderBrowser::absolute(const QString& typed) const {
    QString text = typed.trimmed();
    if (text.startsWith(QStringLiteral("file:")))
        text = QUrl(text).toLocalFile();
    // Only a leading "~" on its own or before a slash is expanded: with the home folder /home/me,
    // "~/clips" becomes /home/me/clips, while "~clips" stays a relative name.
    if (text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/")))
        text = QDir::homePath() + text.mid(1);
    return QDir::isAbsolutePath(text)
               ? text
               : QDir(path_.isEmpty() ? QDir::homePath() : path_).absoluteFilePath(text);
}

bool FolderBrowser::go(const QString& typed) {
    if (typed.trimmed().isEmpty())
        return false;
    return show(absolute(typed), typed.trimmed());
}

QUrl FolderBrowser::fileURL(const QString& typed) {
    const QString name = typed.trimmed();
    // These two cases return an empty URL without touching the error.
    if (name.isEmpty() || fileSuffix_.isEmpty())
        return {};
    const QFileInfo info(absolute(name));
    if (!info.exists()) {
        setError(QStringLiteral("There is no file “%1”.").arg(name));
        return {};
    }
    if (!info.isFile() || !info.fileName().endsWith(fileSuffix_, Qt::CaseInsensitive)) {
        setError(QStringLiteral("“%1” is not a %2 file.").arg(name, fileSuffix_));
        return {};
    }
    if (!info.isReadable()) {
        setError(QStringLiteral("The file “%1” cannot be read.").arg(name));
        return {};
    }
    setError(QString());
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

bool FolderBrowser::enter(const QString& name) {
    // Only names from the last listing are accepted, so ".." cannot be entered this way.
    if (path_.isEmpty() || !subfolders_.contains(name))
        return false;
    return show(QDir(path_).absoluteFilePath(name), name);
}

bool FolderBrowser::up() {
    if (!canGoUp())
        return false;
    QDir parent(path_);
    parent.cdUp();
    return show(parent.absolutePath(), parent.absolutePath());
}

void FolderBrowser::refresh() {
    if (!path_.isEmpty())
        show(path_, path_);
}

// The second argument is only the wording for messages; the folder is found from the first.
bool FolderBrowser::show(const QString& absolutePath, const QString& typed) {
    const QFileInfo info(absolutePath);
    if (!info.exists()) {
        setError(QStringLiteral("There is no folder “%1”.").arg(typed));
        return false;
    }
    if (!info.isDir()) {
        setError(QStringLiteral("“%1” is a file, not a folder.").arg(typed));
        return false;
    }
    QDir dir(info.absoluteFilePath());
    if (!info.isReadable() || !info.isExecutable()) {
        setError(QStringLiteral("The folder “%1” cannot be read.").arg(typed));
        return false;
    }
    // Resolving links and ".." here means up() later climbs to the real parent. The canonical path
    // is empty when it cannot be resolved, and the absolute one is used then.
    const QString canonical = dir.canonicalPath();
    path_ = canonical.isEmpty() ? dir.absolutePath() : canonical;
    const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase | QDir::LocaleAware;
    subfolders_ = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, order);
    files_.clear();
    if (!fileSuffix_.isEmpty()) {
        for (const QString& name : dir.entryList(QDir::Files, order))
            if (name.endsWith(fileSuffix_, Qt::CaseInsensitive))
                files_.append(name);
    }
    setError(QString());
    // Sent last, when path and lists agree, and also for the same folder, since its contents may
    // have changed.
    emit folderChanged();
    return true;
}

void FolderBrowser::setError(const QString& error) {
    if (error_ == error)
        return;
    error_ = error;
    emit errorChanged();
}

} // namespace sorvane
