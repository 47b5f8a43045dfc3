#include "platform/URLEventReceiver.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace {
// One line per start: "U<link>" for a URL event, "R" for a reopen. The
// receiver answers "K" once it has taken the event.
constexpr qint64 kMaxLine = 64 * 1024;

QByteArray encode(const URLEventReceiver::Event& e) {
    if (e.reopen || !e.link) return QByteArrayLiteral("R\n");
    QByteArray text = e.link->toUtf8();
    text.replace('\n', ' ');
    return "U" + text + "\n";
}

// A folder only this user may enter: made when missing, refused when it is
// not a folder of this user's (a link, someone else's) or others may enter it.
bool isPrivateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The other end of a local socket runs as this user: a link carries the
// user's login, and only the user's own instance may have it (or send one).
bool peerIsThisUser(const QLocalSocket& socket) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    return cred.uid == ::getuid();
}
}  // namespace

QString URLEventReceiver::socketPath() {
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists()) {
        // The temporary folder is shared by every user.
        dir = QDir::tempPath() + QStringLiteral("/quorix-%1").arg(::getuid());
        if (!isPrivateFolder(dir)) return QString();
    }
    return dir + QStringLiteral("/quorix-instance-%1").arg(::getuid());
}

URLEventReceiver::Event URLEventReceiver::eventFromArguments(const QStringList& arguments) {
    Event e;
    if (arguments.size() < 2) {
        e.reopen = true;
    } else {
        e.link = arguments.at(1);
    }
    return e;
}

URLEventReceiver::HandOff URLEventReceiver::sendToRunningInstance(const Event& event, int answerTimeoutMs) {
    const QString path = socketPath();
    if (path.isEmpty()) return HandOff::NoInstance;
    QLocalSocket socket;
    socket.connectToServer(path);
    // A socket file nobody listens on refuses at once.
    if (!socket.waitForConnected(3000)) return HandOff::NoInstance;
    if (!peerIsThisUser(socket)) return HandOff::NoInstance;
    socket.write(encode(event));
    // From here on a running instance has the event: its main loop may be busy
    // for seconds on a loaded machine, and giving up early would start a
    // second instance beside it (two logins of one user).
    if (!socket.waitForBytesWritten(answerTimeoutMs)) {
        return socket.state() == QLocalSocket::ConnectedState ? HandOff::NoAnswer : HandOff::NoInstance;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(answerTimeoutMs)) {
            // Closed without an answer: the instance ended meanwhile.
            if (socket.bytesAvailable() < 1 && socket.state() != QLocalSocket::ConnectedState)
                return HandOff::NoInstance;
            if (socket.bytesAvailable() < 1) return HandOff::NoAnswer;
        }
    }
    return socket.read(1) == "K" ? HandOff::Taken : HandOff::NoInstance;
}

URLEventReceiver::URLEventReceiver(QObject* parent) : QObject(parent) {}

URLEventReceiver::~URLEventReceiver() {
    if (server_) server_->close();
}

bool URLEventReceiver::listen(std::function<void(const Event&)> handler) {
    handler_ = std::move(handler);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    if (path.isEmpty()) return false;
    if (!server_->listen(path)) {
        // A socket left by an instance that ended without closing it: nobody answers on it.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) return false;
        QLocalServer::removeServer(path);
        if (!server_->listen(path)) return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsThisUser(*socket)) {
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxLine) socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(kMaxLine).chopped(1);
                Event e;
                if (line.startsWith('U')) {
                    e.link = QString::fromUtf8(line.mid(1));
                } else {
                    e.reopen = true;
                }
                socket->write("K");
                socket->flush();
                socket->disconnectFromServer();
                if (handler_) handler_(e);
            });
        }
    });
    return true;
}
