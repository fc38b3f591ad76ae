/*
 * Lets one client per user and folder run, with a lock file deciding who is first and a local
 * socket carrying the request to come to the front. Acquire either takes the lock and starts
 * listening, or connects to the holder and sends the request. In the holder, OnConnection reads
 * it, raises the marked window and emits FrontRequested. Release undoes Acquire and may be called
 * more than once.
 */
#include "client/karvela/CSingleInstance.h"

#include "client/core/DialogHelpers.h"

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>

#include <unistd.h>

namespace {

// Applies to the connect and to the write separately, so a second start can wait up to about 4
// seconds.
constexpr int kConnectTimeoutMs = 2000;
constexpr char kFrontRequest[] = "front\n";

} // namespace

CSingleInstance::CSingleInstance(const QString& name, const QString& folder) : m_name(name)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    // The user id keeps users apart when the folder is a shared one such as the temporary folder:
    // name "app" and user 1000 give "app-1000.lock" and "app-1000.socket".
    const QString base = name + QStringLiteral("-") + QString::number(getuid());
    m_lock = std::make_unique<QLockFile>(QDir(dir).filePath(base + QStringLiteral(".lock")));
    m_lock->setStaleLockTime(0); // only a dead owner makes the lock stale
    // Socket names are per folder so tests with their own folder do not meet.
    m_socketName = QDir(dir).filePath(base + QStringLiteral(".socket"));
}

CSingleInstance::~CSingleInstance()
{
    Release();
}

CSingleInstance::Result CSingleInstance::Acquire()
{
    // A timeout of 0 makes the attempt return at once instead of waiting for the holder.
    if (m_lock->tryLock(0)) {
        // A crashed instance can leave its socket file behind, which would block listening.
        // Removing it is right only with the lock held; otherwise it would cut off a running
        // instance.
        QLocalServer::removeServer(m_socketName);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        m_server->listen(m_socketName);
        connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
        return Result::First;
    }
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return Result::OtherNoAnswer;
    socket.write(kFrontRequest);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return Result::RaisedOther;
}

void CSingleInstance::Release()
{
    // The socket goes before the lock. The other way round, a new instance could already be
    // listening under the same name when this one closes its server and removes the socket file.
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock && m_lock->isLocked())
        m_lock->unlock();
}

void CSingleInstance::OnConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (peer->readAll().contains("front")) {
                RaiseMarkedWindow(m_name);
                emit FrontRequested();
            }
        });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
}

bool CSingleInstance::RaiseMarkedWindow(const QString& name)
{
    const QByteArray property = name.toUtf8();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A widget without the property reads as 0 and is passed over; only the value 1 marks a
        // window.
        if (!window->isVisible() || window->property(property.constData()).toInt() != 1)
            continue;
        if (window->isMinimized())
            window->showNormal();
        BringWindowToFront(window);
        return true;
    }
    return false;
}
