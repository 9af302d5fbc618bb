/*
 * Decides through a lock file which process is the running one, and carries file URLs from later
 * launches to it over a local socket. A process calls claim(); the one that gets the lock listens,
 * and acceptConnections() collects each sender's bytes, answers, and emits the URLs. A process
 * that is refused can call forward(), which needs no object, only the same key. Receiving depends
 * on the owner's event loop while forward() blocks its thread, so the two cannot share a thread.
 */
#include "OrvexTools/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace orvex {

namespace {

// A launch hands over a few paths; anything far larger is not from us.
constexpr qsizetype maxMessageBytes = 1 << 20;
const QByteArray answer = QByteArrayLiteral("ok\n");

QString lockPath(const QString& key) {
    return key + QStringLiteral(".lock");
}
QString socketPath(const QString& key) {
    return key + QStringLiteral(".socket");
}

} // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent), key_(std::move(key)) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() {
    // Closing removes the socket while the lock is still held; after an unlock it could hit the
    // socket file of a successor.
    server_.close();
    if (lock_)
        lock_->unlock();
}

QString SingleInstance::keyFor(const QString& documentsFolder) {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    // Different spellings of one folder must meet in one key: "/d/y/../x/" becomes "/d/x" before
    // hashing. This works on the text alone, so the folder need not exist.
    const QByteArray folder = QDir::cleanPath(QDir(documentsFolder).absolutePath()).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex();
    return runtime + QStringLiteral("/OrvexTools-") + QString::fromLatin1(digest.left(16));
}

bool SingleInstance::claim() {
    if (!lock_) {
        lock_ = std::make_unique<QLockFile>(lockPath(key_));
        // Only a crashed owner leaves the lock behind, and QLockFile sees that
        // from the process id; never age out a live owner's lock.
        lock_->setStaleLockTime(0);
    }
    // A repeated call by the owner skips tryLock(), and the zero means that a refused process does
    // not wait.
    if (!lock_->isLocked() && !lock_->tryLock(0))
        return false;
    if (server_.isListening())
        return true;
    // We own the lock, so a socket file here is one a crashed owner left.
    QLocalServer::removeServer(socketPath(key_));
    // Has to come before listen(), which applies the option as it makes the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(socketPath(key_));
    return true;
}

bool SingleInstance::listening() const {
    return server_.isListening();
}

QString SingleInstance::socketName() const {
    return socketPath(key_);
}

void SingleInstance::acceptConnections() {
    // One newConnection signal can stand for several waiting sockets, so take them until none is
    // left.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A message may arrive in pieces. Each connection gets its own buffer, which lives as long
        // as the lambda that holds it.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > maxMessageBytes) {
                socket->abort();
                return;
            }
            // The message ends with an empty line.
            const qsizetype end = buffer->startsWith('\n') ? 0 : buffer->indexOf("\n\n");
            if (end < 0)
                return;
            QList<QUrl> urls;
            for (const QByteArray& line : buffer->left(end).split('\n')) {
                if (line.isEmpty())
                    continue;
                const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
                if (url.isValid() && url.isLocalFile())
                    urls.append(url);
            }
            buffer->clear();
            // The answer goes out before the signal, so slow receivers of messageReceived do not
            // use up the sender's time.
            socket->write(answer);
            socket->flush();
            socket->disconnectFromServer();
            emit messageReceived(urls);
        });
    }
}

bool SingleInstance::forward(const QString& key, const QList<QUrl>& urls, int timeoutMs,
                             QString* error) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running program may hold the lock but not listen yet: try again
    // until the deadline.
    for (;;) {
        socket.connectToServer(socketPath(key));
        if (socket.waitForConnected(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 500))))
            break;
        socket.abort();
        if (deadline.hasExpired()) {
            if (error)
                *error = QStringLiteral("Orvex Tools is already running but does not answer (%1).")
                             .arg(socket.errorString());
            return false;
        }
        // A refused connection fails at once, so without this pause the loop would spin until the
        // deadline.
        QThread::msleep(50);
    }

    QByteArray message;
    // Encoding turns a newline inside a file name into %0A, so a name cannot end its line early.
    for (const QUrl& url : urls)
        message += url.toEncoded() + '\n';
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        if (error)
            *error = QStringLiteral("Could not hand the files to the running Orvex Tools (%1).")
                         .arg(socket.errorString());
        return false;
    }
    QByteArray reply;
    while (!reply.contains('\n') && !deadline.hasExpired()) {
        // waitForReadyRead() waits for new bytes, so bytes already buffered must be looked for
        // first.
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        reply += socket.readAll();
    }
    // Only the exact answer counts; a reply cut short by the deadline or a closed connection is a
    // failure.
    if (reply != answer) {
        if (error)
            *error = QStringLiteral("The running Orvex Tools did not confirm that it took the "
                                    "files.");
        return false;
    }
    socket.disconnectFromServer();
    return true;
}

} // namespace orvex
