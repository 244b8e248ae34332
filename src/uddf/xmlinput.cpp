/*
 * Hands a document's bytes to its reader in pieces, from memory or from an open descriptor.
 * openUddf refuses what is not a regular file or is too large before a byte is read, and the
 * descriptor it returns can then go to the XmlInput constructor that takes one. read() counts what
 * it has handed out, so the limit also holds for a file that grows after that check. A failure of
 * read() stays: from then on read() gives -1 and rewind() false.
 */
#include "uddf/xmlinput.h"

#include "logbook/failure.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace uddf {

XmlInput::XmlInput(QByteArray bytes, qsizetype piece)
    : m_memory(std::move(bytes)), m_piece(piece), m_size(m_memory.size()) {}

XmlInput::XmlInput(int fd) : m_fd(fd) {
    struct stat st;
    // When fstat fails the size just stays 0; read() does not depend on it.
    if (::fstat(fd, &st) == 0) m_size = st.st_size;
}

qsizetype XmlInput::read(char* into, qsizetype most) {
    if (m_failure) return -1;
    if (m_piece > 0) most = qMin(most, m_piece);
    qsizetype got = 0;
    if (m_fd >= 0) {
        ssize_t n = 0;
        do {
            n = ::read(m_fd, into, size_t(most));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            m_failure = ImportFailure{
                FailureKind::CannotOpen, 0, QString::fromLocal8Bit(std::strerror(errno)), {}, logbook::DeviceIO};
            return -1;
        }
        got = n;
    } else {
        // At the end of the bytes this is 0, the same sign of the end that ::read gives.
        got = qMin(most, m_memory.size() - m_memoryPos);
        std::memcpy(into, m_memory.constData() + m_memoryPos, size_t(got));
        m_memoryPos += got;
    }
    m_bytesRead += got;
    if (m_bytesRead > MaxInputBytes) { // a file that grew while it was read
        m_failure = ImportFailure{FailureKind::TooLarge, 0, {}, {}, 0};
        return -1;
    }
    return got;
}

bool XmlInput::rewind() {
    if (m_failure) return false;
    // A failed seek leaves m_failure unset, so only the return value tells of it.
    if (m_fd >= 0 && ::lseek(m_fd, 0, SEEK_SET) != 0) return false;
    m_memoryPos = 0;
    m_bytesRead = 0;
    return true;
}

int openUddf(const QByteArray& path, ImportFailure* failure) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Kept at once, since later calls may change errno before the message is made.
        const int error = errno;
        int code = logbook::DeviceIO;
        switch (error) {
        case ENOENT: code = logbook::FileNotFound; break;
        case ENOTDIR: code = logbook::PathNotFound; break;
        case EACCES:
        case EPERM: code = logbook::PermissionDenied; break;
        case ENAMETOOLONG: code = logbook::BadFileName; break;
        case ELOOP: code = logbook::PathFileAccess; break;
        default: break;
        }
        *failure = ImportFailure{FailureKind::CannotOpen, 0, QString::fromLocal8Bit(std::strerror(error)), {}, code};
        return -1;
    }
    // Asked of the descriptor, not of the path: the file checked is the one that will be read,
    // even if the name is given to another meanwhile.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *failure = ImportFailure{
            FailureKind::CannotOpen, 0, QString::fromLocal8Bit(std::strerror(errno)), {}, logbook::DeviceIO};
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        // A directory is reported with 0 instead of a kind.
        logbook::FileKind kind = logbook::FileKind::Other;
        if (S_ISFIFO(st.st_mode))
            kind = logbook::FileKind::Pipe;
        else if (S_ISCHR(st.st_mode))
            kind = logbook::FileKind::CharacterDevice;
        else if (S_ISBLK(st.st_mode))
            kind = logbook::FileKind::BlockDevice;
        else if (S_ISSOCK(st.st_mode))
            kind = logbook::FileKind::Socket;
        *failure = ImportFailure{FailureKind::NotAFile, 0, {}, {}, S_ISDIR(st.st_mode) ? 0 : int(kind)};
        ::close(fd);
        return -1;
    }
    if (st.st_size > MaxInputBytes) {
        *failure = ImportFailure{FailureKind::TooLarge, 0, {}, {}, 0};
        ::close(fd);
        return -1;
    }
    // A regular file never blocks; reads go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace uddf
