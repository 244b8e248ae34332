#pragma once
// One copy of the program per logbook folder. The copy that runs on a folder
// listens on a local (unix) socket in the user's runtime folder, named after
// the folder's canonical path, and on an abstract local socket named after the
// user and the folder; a later launch on the same folder hands its files to
// that copy, which brings its main window to the front, and ends. A lock file
// beside the socket is held from the look for a running copy until the new
// copy listens, so two launches at the same moment never both listen nor both
// end. A copy that died leaves its socket file behind: no one answers on it,
// and the next launch replaces it.
//
// The abstract socket is where copies meet when the socket file cannot be had:
// a file or a folder sits at its path, or the runtime folder's path makes it
// longer than a local socket's address holds. Others can reach an abstract
// socket, so each side hears only its own user (SO_PEERCRED). Where neither
// can be had, the copy runs unguarded, and says so.
//
// The socket is served with the system's calls and a QSocketNotifier, as
// QLocalServer does on Linux: linking Qt Network for its two classes would
// load nine more shared libraries (Kerberos, libproxy) at every start, 2 ms
// of a start-up of 45.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QSocketNotifier;

namespace shell {

// Where the copy running on `folder` listens, and the lock of its start:
// "<runtime folder>/abissol-book-<hash of the folder's path>.socket" and
// ".lock" (both empty when the user has no runtime folder, the socket's also
// when its path would be too long for a local socket), and the abstract
// socket's name, "abissol-book-<uid>-<hash of the folder's path>" (empty
// only when the folder does not exist).
struct InstancePaths {
    QString socket;
    QString lock;
    QByteArray abstractName;
};
InstancePaths instancePaths(const QString& folder);

// The running copy's side: answers each launch and reports what it asked.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    ~InstanceServer() override;
    // No later launch reaches this copy any more; its socket is removed.
    void close();

signals:
    // A later launch on this folder, with the files it was given (absolute).
    void launched(const QList<QByteArray>& files);

private:
    friend class Launch;
    // Serves the listening sockets; `path` is the socket file's (empty when
    // it listens on the abstract socket alone).
    InstanceServer(const QList<int>& sockets, const QString& path);
    void accept(int socket);
    void read(int client);
    void drop(int client);

    struct Client {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QByteArray received;
    };
    QList<int> m_sockets;
    QList<QSocketNotifier*> m_notifiers;
    QString m_path;
    quint64 m_inode = 0; // of the socket file, so that close() removes only its own
    QList<Client> m_clients;
};

// A launch on a logbook folder: whether a copy runs there already, and the
// hand-over to it.
class Launch {
public:
    // Takes the folder's start lock (waiting a few seconds at most for a
    // launch that holds it).
    explicit Launch(const QString& folder);
    ~Launch(); // lets the lock go
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    enum class Outcome {
        First,      // no copy runs on the folder: this one is to start
        HandedOver, // the running copy took the files and comes to the front
        NoAnswer,   // a copy holds the folder but does not answer
    };
    // Looks for the running copy and hands it the files (absolute paths).
    Outcome handOver(const QList<QByteArray>& files);

    // After First, once the application exists: listens for later launches
    // and lets the lock go. Null when this copy can listen on neither socket:
    // it then runs unguarded, and says why on standard error.
    std::unique_ptr<InstanceServer> listen();

    QString folder() const { return m_folder; }

private:
    QString m_folder;
    InstancePaths m_paths;
    int m_lock = -1;     // the lock file, held while open
    bool m_busy = false; // held by another start that does not finish
};

} // namespace shell
