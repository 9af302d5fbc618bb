#pragma once

#include <functional>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace sorvane {

// One file handed to other programs from the sharing sheet. Only local files
// are accepted: every action refuses any other URL and returns false.
//
// Every action answers in `notice`: a short confirmation when it worked, the
// reason when it did not (`failed` tells which), so that the sheet never
// leaves a click without a visible result.
class ShareItem : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY urlChanged)
    Q_PROPERTY(QString localPath READ localPath NOTIFY urlChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY urlChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY noticeChanged)

public:
    // Hands a URL to the desktop; false when nothing could take it.
    using Opener = std::function<bool(const QUrl&)>;

    explicit ShareItem(QObject* parent = nullptr);

    QUrl url() const { return url_; }
    void setUrl(const QUrl& url);
    QString fileName() const;
    QString localPath() const;
    bool valid() const { return url_.isLocalFile() && !url_.toLocalFile().isEmpty(); }
    QString notice() const { return notice_; }
    bool failed() const { return failed_; }

    // Replaces QDesktopServices::openUrl, for hosts (and tests) that hand
    // files on differently.
    void setOpener(Opener opener) { opener_ = std::move(opener); }

    // Opens the file with the desktop's default program.
    Q_INVOKABLE bool openFile();
    // Opens the folder that holds the file in the file manager.
    Q_INVOKABLE bool showInFolder();
    // Puts the file's local path on the clipboard.
    Q_INVOKABLE bool copyPath();
    // Forgets the last action's notice.
    Q_INVOKABLE void clearNotice() { report(QString(), false); }

signals:
    void urlChanged();
    void noticeChanged();

private:
    bool report(const QString& notice, bool failed);

    QUrl url_;
    Opener opener_;
    QString notice_;
    bool failed_ = false;
};

} // namespace sorvane
