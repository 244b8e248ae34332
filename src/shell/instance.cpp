#include "shell/instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstddef>
#include <cstring>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace shell {

namespace {

// How long a launch waits for the start lock, and for the running copy's answer.
constexpr int LockWaitMs = 10000;
constexpr int AnswerWaitMs = 5000;

// The request: a header line naming the protocol and the payload's length,
// then each file's name as the file system spells it, ended by a NUL (which
// no file name holds). The answer is one line.
const QByteArray Header = QByteArrayLiteral("abissol-book launch 1 ");
const QByteArray Answer = QByteArrayLiteral("ok\n");
constexpr qsizetype MaxHeader = 64;
constexpr qsizetype MaxPayload = 16 * 1024 * 1024;

QByteArray request(const QList<QByteArray>& files) {
    QByteArray payload;
    for (const QByteArray& f : files) payload += f + '\0';
    return Header + QByteArray::number(payload.size()) + '\n' + payload;
}

enum class Parsed { More, Whole, NotARequest };

Parsed parseRequest(const QByteArray& bytes, QList<QByteArray>* files) {
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0) return bytes.size() < MaxHeader ? Parsed::More : Parsed::NotARequest;
    const QByteArray header = bytes.left(end);
    bool ok = false;
    const qint64 length = header.startsWith(Header) ? header.mid(Header.size()).toLongLong(&ok) : -1;
    if (!ok || length < 0 || length > MaxPayload) return Parsed::NotARequest;
    if (bytes.size() < end + 1 + length) return Parsed::More;
    for (const QByteArray& name : bytes.mid(end + 1, length).split('\0'))
        if (!name.isEmpty()) files->append(name);
    return Parsed::Whole;
}

// A local socket's address: a path, or an abstract name (which begins with a
// NUL and is as long as it is).
struct Address {
    sockaddr_un where{};
    socklen_t length = 0;
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&where); }
};

bool pathAddress(const QString& path, Address* address) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() >= qsizetype(sizeof(address->where.sun_path))) return false;
    *address = Address{};
    address->where.sun_family = AF_UNIX;
    std::memcpy(address->where.sun_path, native.constData(), size_t(native.size()));
    address->length = sizeof(address->where);
    return true;
}

bool abstractAddress(const QByteArray& name, Address* address) {
    if (name.isEmpty() || name.size() + 1 > qsizetype(sizeof(address->where.sun_path))) return false;
    *address = Address{};
    address->where.sun_family = AF_UNIX;
    std::memcpy(address->where.sun_path + 1, name.constData(), size_t(name.size()));
    address->length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    return true;
}

// Whether the other end of a connected socket is this user's.
bool ownUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// A socket listening at the address; -1 (and errno) when it cannot be had.
int listening(const Address& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::bind(fd, address.address(), address.length) == 0 && ::listen(fd, 16) == 0) return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, AnswerWaitMs));
}

enum class Exchange { Answered, Dropped, TimedOut };

// Sends the request and waits for the answer.
Exchange exchange(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    for (qsizetype sent = 0; sent < bytes.size();) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready == 0) return Exchange::TimedOut;
        if (ready < 0 && errno == EINTR) continue;
        const ssize_t n =
            ready < 0 ? -1 : ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return Exchange::Dropped; // the copy went away
        sent += n;
    }
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() < Answer.size()) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready == 0) return Exchange::TimedOut;
        if (ready < 0 && errno == EINTR) continue;
        char buffer[16];
        const ssize_t n = ready < 0 ? -1 : ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Exchange::Dropped;
        answer.append(buffer, n);
    }
    return answer == Answer ? Exchange::Answered : Exchange::Dropped;
}

} // namespace

InstancePaths instancePaths(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) return {};
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256).toHex().left(32);
    InstancePaths paths;
    paths.abstractName = "abissol-book-" + QByteArray::number(::geteuid()) + '-' + hash;
    // Qt's runtime folder: $XDG_RUNTIME_DIR when it is the user's own and
    // private, else a private folder of the user's in the temporary folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return paths;
    const QString base = runtime + QStringLiteral("/abissol-book-") + QString::fromLatin1(hash);
    paths.lock = base + QStringLiteral(".lock");
    Address address;
    if (pathAddress(base + QStringLiteral(".socket"), &address)) paths.socket = base + QStringLiteral(".socket");
    return paths;
}

// ---- the running copy ---------------------------------------------------------

InstanceServer::InstanceServer(const QList<int>& sockets, const QString& path) : m_sockets(sockets), m_path(path) {
    struct stat st;
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0) m_inode = st.st_ino;
    for (const int socket : sockets) {
        auto* notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, socket] { accept(socket); });
        m_notifiers.append(notifier);
    }
}

InstanceServer::~InstanceServer() { close(); }

void InstanceServer::close() {
    if (m_sockets.isEmpty()) return;
    while (!m_clients.isEmpty()) drop(m_clients.first().fd);
    qDeleteAll(m_notifiers);
    m_notifiers.clear();
    // Its own socket file only: once this copy stopped answering, a later
    // launch may have taken its place. The abstract socket goes with its
    // descriptor.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat st;
    if (!path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == m_inode)
        ::unlink(path.constData());
    for (const int socket : std::as_const(m_sockets)) ::close(socket);
    m_sockets.clear();
}

void InstanceServer::accept(int socket) {
    for (;;) {
        const int fd = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && errno == EINTR) continue;
        if (fd < 0) return;
        // A launch of another account is not heard: it reached the abstract
        // socket, which all can reach, or the socket file all the same.
        if (!ownUser(fd)) {
            ::close(fd);
            continue;
        }
        Client client{fd, new QSocketNotifier(fd, QSocketNotifier::Read, this), {}};
        connect(client.notifier, &QSocketNotifier::activated, this, [this, fd] { read(fd); });
        m_clients.append(client);
    }
}

void InstanceServer::read(int fd) {
    const auto it = std::find_if(m_clients.begin(), m_clients.end(), [fd](const Client& c) { return c.fd == fd; });
    if (it == m_clients.end()) return;
    for (;;) {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            it->received.append(buffer, n);
            if (it->received.size() > MaxHeader + MaxPayload) return drop(fd);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return drop(fd); // the launch went away
    }
    QList<QByteArray> files;
    switch (parseRequest(it->received, &files)) {
    case Parsed::More: return;
    case Parsed::NotARequest: return drop(fd);
    case Parsed::Whole: break;
    }
    ::send(fd, Answer.constData(), size_t(Answer.size()), MSG_NOSIGNAL);
    drop(fd);
    // The launch ends on the answer; what it asked runs from the event loop.
    QMetaObject::invokeMethod(
        this, [this, files] { emit launched(files); }, Qt::QueuedConnection);
}

void InstanceServer::drop(int fd) {
    const auto it = std::find_if(m_clients.begin(), m_clients.end(), [fd](const Client& c) { return c.fd == fd; });
    if (it == m_clients.end()) return;
    // Its notifier may be the one that called: it goes once that call is over.
    it->notifier->setEnabled(false);
    it->notifier->deleteLater();
    ::close(fd);
    m_clients.erase(it);
}

// ---- a launch -------------------------------------------------------------------

Launch::Launch(const QString& folder) : m_folder(folder), m_paths(instancePaths(folder)) {
    if (m_paths.lock.isEmpty()) return;
    m_lock = ::open(QFile::encodeName(m_paths.lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock < 0) return; // then unguarded against a launch at the same moment only
    for (QDeadlineTimer deadline(LockWaitMs);;) {
        if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (deadline.hasExpired()) {
            m_busy = true; // another start holds it and does not finish
            return;
        }
        QThread::msleep(5);
    }
}

Launch::~Launch() {
    if (m_lock >= 0) ::close(m_lock);
}

namespace {

enum class Asked { Answered, TimedOut, Again, Nobody };

// Asks the copy at the address to take the launch.
Asked ask(const Address& address, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Asked::Nobody;
    if (::connect(fd, address.address(), address.length) != 0) {
        const int error = errno;
        ::close(fd);
        // Its queue of launches is full: again. Otherwise nobody listens
        // there: none runs, or one died and left its socket.
        return error == EAGAIN || error == EINTR ? Asked::Again : Asked::Nobody;
    }
    // A socket of another account (at the abstract name) is no copy of this user's.
    if (!ownUser(fd)) {
        ::close(fd);
        return Asked::Nobody;
    }
    const Exchange e = exchange(fd, bytes, deadline);
    ::close(fd);
    switch (e) {
    case Exchange::Answered: return Asked::Answered;
    case Exchange::TimedOut: return Asked::TimedOut;
    case Exchange::Dropped: break;
    }
    return Asked::Again;
}

} // namespace

Launch::Outcome Launch::handOver(const QList<QByteArray>& files) {
    if (m_busy) return Outcome::NoAnswer;
    QList<Address> addresses;
    Address address;
    if (pathAddress(m_paths.socket, &address)) addresses.append(address);
    if (abstractAddress(m_paths.abstractName, &address)) addresses.append(address);
    const QByteArray bytes = request(files);
    const QDeadlineTimer deadline(AnswerWaitMs);
    // A copy that is ending may still take the connection and then drop it:
    // then ask again, until it has gone or it answers.
    while (!deadline.hasExpired()) {
        bool again = false;
        for (const Address& a : std::as_const(addresses)) {
            const Asked asked = ask(a, bytes, deadline);
            if (asked == Asked::Answered) return Outcome::HandedOver;
            if (asked == Asked::TimedOut) return Outcome::NoAnswer;
            if (asked == Asked::Again) {
                again = true;
                break;
            }
        }
        if (!again) return Outcome::First;
        QThread::msleep(10);
    }
    return Outcome::NoAnswer;
}

std::unique_ptr<InstanceServer> Launch::listen() {
    if (m_busy) return nullptr;
    QList<int> sockets;
    QString path;
    QStringList why;
    Address address;
    if (pathAddress(m_paths.socket, &address)) {
        // Only a socket no one answers on can be at this path now: handOver()
        // found none listening, and the lock keeps other launches out.
        struct stat st;
        const char* file = address.where.sun_path;
        if (::lstat(file, &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(file);
        if (const int fd = listening(address); fd >= 0) {
            sockets.append(fd);
            path = m_paths.socket;
        } else {
            why << QStringLiteral("%1: %2").arg(m_paths.socket, QString::fromLocal8Bit(std::strerror(errno)));
        }
    } else {
        why << (m_paths.lock.isEmpty() ? QStringLiteral("no runtime folder")
                                       : QStringLiteral("the socket's path in the runtime folder is too long"));
    }
    if (abstractAddress(m_paths.abstractName, &address)) {
        if (const int fd = listening(address); fd >= 0)
            sockets.append(fd);
        else
            why << QStringLiteral("@%1: %2").arg(QString::fromLatin1(m_paths.abstractName),
                                                 QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (m_lock >= 0) ::close(m_lock); // lets the lock go
    m_lock = -1;
    if (sockets.isEmpty()) {
        qWarning("abissol-book: later launches cannot reach this copy, and another copy may open this logbook "
                 "folder (%s)",
                 qPrintable(why.join(QStringLiteral("; "))));
        return nullptr;
    }
    return std::unique_ptr<InstanceServer>(new InstanceServer(sockets, path));
}

} // namespace shell
