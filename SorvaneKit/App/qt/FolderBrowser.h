#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace sorvane {

// The state behind our own folder and file picker: one folder, its
// subfolders by name and, when `fileSuffix` is set, its files of that kind,
// and the ways to move (into a subfolder, up, or to a typed path). A path
// that is not a readable folder leaves the picker where it was and says why
// in `error`.
class FolderBrowser : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QUrl folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QString path READ path NOTIFY folderChanged)
    Q_PROPERTY(QStringList subfolders READ subfolders NOTIFY folderChanged)
    // Files are listed only when a suffix such as ".nestorvale" is set.
    Q_PROPERTY(QString fileSuffix READ fileSuffix WRITE setFileSuffix NOTIFY fileSuffixChanged)
    Q_PROPERTY(QStringList files READ files NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    using QObject::QObject;

    QUrl folder() const;
    void setFolder(const QUrl& folder);
    QString path() const;
    QStringList subfolders() const { return subfolders_; }
    QString fileSuffix() const { return fileSuffix_; }
    void setFileSuffix(const QString& suffix);
    QStringList files() const { return files_; }
    bool canGoUp() const;
    QString error() const { return error_; }

    // Goes to a typed path: absolute, "~" for the home folder, or relative
    // to the folder shown. Returns whether it is now shown.
    Q_INVOKABLE bool go(const QString& typed);
    // Into one of the subfolders shown.
    Q_INVOKABLE bool enter(const QString& name);
    Q_INVOKABLE bool up();
    // The URL of one of the files shown, or of a typed path (same rules as
    // go) that names a readable file with the suffix; an empty URL, with the
    // reason in `error`, otherwise.
    Q_INVOKABLE QUrl fileURL(const QString& typed);
    // Lists the folder shown again.
    Q_INVOKABLE void refresh();

signals:
    void folderChanged();
    void errorChanged();
    void fileSuffixChanged();

private:
    QString absolute(const QString& typed) const;
    bool show(const QString& absolutePath, const QString& typed);
    void setError(const QString& error);

    QString path_;
    QStringList subfolders_;
    QString fileSuffix_;
    QStringList files_;
    QString error_;
};

} // namespace sorvane
