#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace sorvane {

// The state behind the import's own folder picker: one folder, its
// subfolders by name, and the ways to move (into a subfolder, up, or to a
// typed path). A path that is not a readable folder leaves the picker where
// it was and says why in `error`.
class FolderBrowser : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QUrl folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QString path READ path NOTIFY folderChanged)
    Q_PROPERTY(QStringList subfolders READ subfolders NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    using QObject::QObject;

    QUrl folder() const;
    void setFolder(const QUrl& folder);
    QString path() const;
    QStringList subfolders() const { return subfolders_; }
    bool canGoUp() const;
    QString error() const { return error_; }

    // Goes to a typed path: absolute, "~" for the home folder, or relative
    // to the folder shown. Returns whether it is now shown.
    Q_INVOKABLE bool go(const QString& typed);
    // Into one of the subfolders shown.
    Q_INVOKABLE bool enter(const QString& name);
    Q_INVOKABLE bool up();
    // Lists the folder shown again.
    Q_INVOKABLE void refresh();

signals:
    void folderChanged();
    void errorChanged();

private:
    bool show(const QString& absolutePath, const QString& typed);
    void setError(const QString& error);

    QString path_;
    QStringList subfolders_;
    QString error_;
};

} // namespace sorvane
