#include "shell/instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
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

QByteArray request(const QStringList& files) {
    QByteArray payload;
    for (const QString& f : files) payload += QFile::encodeName(f) + '\0';
    return Header + QByteArray::number(payload.size()) + '\n' + payload;
}

enum class Parsed { More, Whole, NotARequest };

Parsed parseRequest(const QByteArray& bytes, QStringList* files) {
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0) return bytes.size() < MaxHeader ? Parsed::More : Parsed::NotARequest;
    const QByteArray header = bytes.left(end);
    bool ok = false;
    const qint64 length = header.startsWith(Header) ? header.mid(Header.size()).toLongLong(&ok) : -1;
    if (!ok || length < 0 || length > MaxPayload) return Parsed::NotARequest;
    if (bytes.size() < end + 1 + length) return Parsed::More;
    for (const QByteArray& name : bytes.mid(end + 1, length).split('\0'))
        if (!name.isEmpty()) files->append(QFile::decodeName(name));
    return Parsed::Whole;
}

bool addressOf(const QString& path, sockaddr_un* address) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() >= qsizetype(sizeof(address->sun_path))) return false;
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
    return true;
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
    // Qt's runtime folder: $XDG_RUNTIME_DIR when it is the user's own and
    // private, else a private folder of the user's in the temporary folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return {};
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256);
    const QString base = runtime + QStringLiteral("/abissol-book-") + QString::fromLatin1(hash.toHex().left(32));
    InstancePaths paths{base + QStringLiteral(".socket"), base + QStringLiteral(".lock")};
    sockaddr_un address;
    if (!addressOf(paths.socket, &address)) return {};
    return paths;
}

// ---- the running copy ---------------------------------------------------------

InstanceServer::InstanceServer(int socket, const QString& path) : m_socket(socket), m_path(path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) m_inode = st.st_ino;
    m_notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() { close(); }

void InstanceServer::close() {
    if (m_socket < 0) return;
    while (!m_clients.isEmpty()) drop(m_clients.first().fd);
    delete m_notifier;
    m_notifier = nullptr;
    // Its own socket only: once this copy stopped answering, a later launch
    // may have taken its place.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat st;
    if (::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == m_inode) ::unlink(path.constData());
    ::close(m_socket);
    m_socket = -1;
}

void InstanceServer::accept() {
    for (;;) {
        const int fd = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && errno == EINTR) continue;
        if (fd < 0) return;
        // The socket lies in the user's private runtime folder; a launch of another account
        // that reached it all the same is not heard.
        ucred peer{};
        socklen_t size = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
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
    QStringList files;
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

Launch::Outcome Launch::handOver(const QStringList& files) {
    sockaddr_un address;
    if (!addressOf(m_paths.socket, &address)) return Outcome::First; // nowhere to meet: unguarded
    if (m_busy) return Outcome::NoAnswer;
    const QByteArray bytes = request(files);
    const QDeadlineTimer deadline(AnswerWaitMs);
    // A copy that is ending may still take the connection and then drop it:
    // then ask again, until it has gone or it answers.
    while (!deadline.hasExpired()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Outcome::First;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EAGAIN || error == EINTR) { // its queue of launches is full
                QThread::msleep(10);
                continue;
            }
            // Nobody listens there: none runs, or one died and left its socket.
            return Outcome::First;
        }
        const Exchange e = exchange(fd, bytes, deadline);
        ::close(fd);
        if (e == Exchange::Answered) return Outcome::HandedOver;
        if (e == Exchange::TimedOut) return Outcome::NoAnswer;
        QThread::msleep(10);
    }
    return Outcome::NoAnswer;
}

std::unique_ptr<InstanceServer> Launch::listen() {
    sockaddr_un address;
    if (m_busy || !addressOf(m_paths.socket, &address)) return nullptr;
    // Only a socket no one answers on can be at this path now: handOver()
    // found none listening, and the lock keeps other launches out.
    struct stat st;
    if (::lstat(address.sun_path, &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    std::unique_ptr<InstanceServer> server;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::listen(fd, 16) == 0) {
        server.reset(new InstanceServer(fd, m_paths.socket));
    } else {
        qWarning("abissol-book: later launches cannot reach this copy (%s: %s)", address.sun_path,
                 std::strerror(errno));
        if (fd >= 0) ::close(fd);
    }
    if (m_lock >= 0) ::close(m_lock); // lets the lock go
    m_lock = -1;
    return server;
}

} // namespace shell
