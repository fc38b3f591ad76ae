// The single-instance guard of the client: a lock file and a local socket,
// both named after the application (and the user).
//
// The first instance holds the lock file for the life of the process and
// listens on the local socket. A second start finds the lock held, connects
// to the socket and asks the first instance to come to the front; the
// first instance raises its top-level window that carries the application's
// property (the login dialog or the main dialog). A lock that is held but
// whose owner does not answer (a hung or half-started client) is the
// "already running" case that tells the operator.
//
// A lock left by a crashed instance is taken over (QLockFile's stale-lock
// rule). User-interface thread only.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Result {
        First,         // this process is the instance; it holds the guard
        RaisedOther,   // another instance runs and was asked to come to the front
        OtherNoAnswer, // another instance holds the guard but did not answer
    };

    // name: the application name (also the window property's name);
    // folder: where the lock file lies (the runtime folder by default).
    explicit CSingleInstance(const QString& name, const QString& folder = QString());
    ~CSingleInstance() override;

    Result Acquire();
    // Releases the guard (also done by the destructor).
    void Release();

    // Raises the first visible top-level widget whose property `name` is
    // set; false when there is none.
    static bool RaiseMarkedWindow(const QString& name);

signals:
    // Another start asked this instance to come to the front.
    void FrontRequested();

private:
    void OnConnection();

    QString m_name;
    QString m_socketName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
