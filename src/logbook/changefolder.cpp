#include "logbook/changefolder.h"

#include "logbook/changerecord.h"
#include "logbook/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook::journal {

using namespace fileops;

int Folder::at() const { return dir >= 0 ? dir : AT_FDCWD; }

QByteArray Folder::rel(const QByteArray& name) const { return dir >= 0 ? name : nativeName(path) + '/' + name; }

QString Folder::shown(const QByteArray& name) const {
    const QString n = QFile::decodeName(name);
    return path == QLatin1String(".") ? n : path + u'/' + n;
}

quint64 Folder::inode(const QByteArray& name, bool* error) const {
    struct stat st;
    if (::fstatat(at(), rel(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st.st_ino;
    if (error && errno != ENOENT) *error = true;
    return 0;
}

bool Folder::unlink(const QByteArray& name) const {
    return ::unlinkat(at(), rel(name).constData(), 0) == 0 || errno == ENOENT;
}

bool Folder::rename(const QByteArray& from, const QByteArray& to) const {
    return ::renameat(at(), rel(from).constData(), at(), rel(to).constData()) == 0;
}

int Folder::takeName(const QByteArray& from, const QByteArray& to) const {
    if (::renameat2(at(), rel(from).constData(), at(), rel(to).constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without the exclusive rename: a link, which fails on a name in use.
    if (::linkat(at(), rel(from).constData(), at(), rel(to).constData(), 0) == 0) {
        unlink(from); // if it stays, it is one more name of the placed file: a stray
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    if (errno != EPERM && errno != ENOTSUP && errno != EMLINK) return errno;
    // Neither (FAT): the name is looked at under the lock, then taken.
    bool error = false;
    if (inode(to, &error) != 0 || error) return EEXIST;
    return rename(from, to) ? 0 : errno;
}

bool Folder::sync() const {
    Descriptor own;
    int fd = dir;
    if (fd < 0) {
        own.fd = ::open(nativeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (own.fd < 0) return true;
        fd = own.fd;
    }
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

bool Folder::read(const QByteArray& name, QByteArray* bytes) const {
    Descriptor d(::openat(at(), rel(name).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (d.fd < 0) return false;
    bytes->clear();
    char chunk[65536];
    for (;;) {
        const ssize_t r = ::read(d.fd, chunk, sizeof chunk);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return true;
        bytes->append(chunk, r);
    }
}

QList<QByteArray> Folder::entries(bool ours) const {
    QList<QByteArray> names;
    const int fd = ::openat(at(), rel(".").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        const QByteArrayView n(e->d_name);
        if (ours ? isChangeFileName(n) : n != "." && n != "..") names.append(n.toByteArray());
    }
    ::closedir(d);
    return names;
}

int Folder::create(QByteArrayView prefix, QByteArray* name, mode_t mode) const {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = freshName(prefix);
        const int fd = ::openat(at(), rel(*name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool Folder::discard(const QByteArray& name, Removal how) const {
    struct stat st;
    if (how == Removal::ToTrash && ::fstatat(at(), rel(name).constData(), &st, 0) == 0 && S_ISREG(st.st_mode)) {
        // Qt makes the Trash folder but not the data folder it lies in (~/.local/share),
        // which an account that never ran a desktop may lack.
        const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!dataHome.isEmpty() && !QFileInfo::exists(dataHome)) QDir().mkpath(dataHome);
        if (QFile::moveToTrash(absolute + u'/' + QFile::decodeName(name))) return true;
    }
    return ::unlinkat(at(), rel(name).constData(), 0) == 0;
}

} // namespace logbook::journal
