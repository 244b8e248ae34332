#pragma once
// One copy of the program per logbook folder. The copy that runs on a folder
// listens on a local (unix) socket in the user's runtime folder, named after
// the folder's canonical path; a later launch on the same folder hands its
// files to that copy, which brings its main window to the front, and ends. A
// lock file beside the socket is held from the look for a running copy until
// the new copy listens, so two launches at the same moment never both listen
// nor both end. A copy that died leaves its socket behind: no one answers on
// it, and the next launch replaces it.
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
// ".lock". Empty when the user has no runtime folder or the socket's path
// would be too long for a local socket.
struct InstancePaths {
    QString socket;
    QString lock;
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
    void launched(const QStringList& files);

private:
    friend class Launch;
    InstanceServer(int socket, const QString& path);
    void accept();
    void read(int client);
    void drop(int client);

    struct Client {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QByteArray received;
    };
    int m_socket;
    QString m_path;
    quint64 m_inode = 0; // of the socket file, so that close() removes only its own
    QSocketNotifier* m_notifier = nullptr;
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
    Outcome handOver(const QStringList& files);

    // After First, once the application exists: listens for later launches
    // and lets the lock go. Null when this copy cannot listen (no runtime
    // folder, or the socket cannot be made): it then runs unguarded.
    std::unique_ptr<InstanceServer> listen();

    QString folder() const { return m_folder; }

private:
    QString m_folder;
    InstancePaths m_paths;
    int m_lock = -1;     // the lock file, held while open
    bool m_busy = false; // held by another start that does not finish
};

} // namespace shell
