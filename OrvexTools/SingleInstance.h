#pragma once

#include <memory>
#include <QList>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QUrl>

namespace orvex {

// Keeps one running program per user and documents folder. The first
// process holds a lock file and listens on a local socket beside it; a later
// launch hands its files over that socket to the first and ends.
//
// Message: one encoded file URL per line, then an empty line. The running
// program answers "ok" once it has taken the files.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `key` is a path without extension: the lock is key + ".lock", the
    // socket key + ".socket".
    explicit SingleInstance(QString key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The key for the current user's runtime folder and a documents folder.
    static QString keyFor(const QString& documentsFolder);

    // Takes the lock and starts listening. False when another live process
    // holds the lock; a lock or socket left by a process that ended is taken
    // over. Returns true but listens on nothing when the socket cannot be
    // made (see listening()), so that the program still runs.
    bool claim();
    bool listening() const;
    QString listenError() const { return server_.errorString(); }
    QString socketName() const;

    // Sends files (possibly none, which only asks the running program to come
    // to the front) and waits up to `timeoutMs` for the answer. On failure
    // returns false and sets `error` to a readable reason.
    static bool forward(const QString& key, const QList<QUrl>& urls, int timeoutMs, QString* error);

signals:
    // A later launch asked for these files (already checked to be file URLs).
    void messageReceived(const QList<QUrl>& urls);

private:
    void acceptConnections();

    QString key_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

} // namespace orvex
