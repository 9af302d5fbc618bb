#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace sorvane {

// One file handed to other programs from the sharing sheet. Only local files
// are accepted: every action refuses any other URL and returns false.
class ShareItem : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY urlChanged)
    Q_PROPERTY(QString localPath READ localPath NOTIFY urlChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY urlChanged)

public:
    using QObject::QObject;

    QUrl url() const { return url_; }
    void setUrl(const QUrl& url);
    QString fileName() const;
    QString localPath() const;
    bool valid() const { return url_.isLocalFile() && !url_.toLocalFile().isEmpty(); }

    // Opens the file with the desktop's default program.
    Q_INVOKABLE bool openFile() const;
    // Opens the folder that holds the file in the file manager.
    Q_INVOKABLE bool showInFolder() const;
    // Puts the file's local path on the clipboard.
    Q_INVOKABLE bool copyPath() const;

signals:
    void urlChanged();

private:
    QUrl url_;
};

} // namespace sorvane
