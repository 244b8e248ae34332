/*
 * Carries out the file operations of a change and its recovery inside one folder. Every call that
 * takes a name goes through at() and rel(), which together pick between a held descriptor and the
 * folder's path. Methods that give a file its final name refuse one already in use, rename()
 * excepted, and step down through weaker system calls where a file system lacks the better one.
 * Files are told apart by content (size and checksum) in identity() and holds(), and by number in
 * inode().
 */
#include "logbook/changefolder.h"

#include "logbook/changerecord.h"
#include "logbook/fileops.h"
#include "logbook/textfile.h"
#include "logbook/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook::journal {

using namespace fileops;

// Must be used together with rel(): with dir 7 the pair is (7, "a.dat"), and with dir -1 and path
// "book" it is (AT_FDCWD, "book/a.dat"). Mixing one with a name built another way would resolve
// against the wrong folder.
int Folder::at() const { return dir >= 0 ? dir : AT_FDCWD; }

QByteArray Folder::rel(const QByteArray& name) const { return dir >= 0 ? name : nativeName(path) + '/' + name; }

// For the path "." the prefix is dropped, so a message says "a.dat" and not "./a.dat".
QString Folder::shown(const QByteArray& name) const {
    const QString n = QFile::decodeName(name);
    return path == QLatin1String(".") ? n : path + u'/' + n;
}

// A symbolic link gives its own inode, not its target's. *error is only ever set, never cleared,
// so one flag can collect the failures of several calls if the caller starts it at false.
quint64 Folder::inode(const QByteArray& name, bool* error) const {
    struct stat st;
    if (::fstatat(at(), rel(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st.st_ino;
    if (error && errno != ENOENT) *error = true;
    return 0;
}

// A name already gone counts as removed, so a cleanup that is repeated after an interruption still
// succeeds.
bool Folder::unlink(const QByteArray& name) const {
    return ::unlinkat(at(), rel(name).constData(), 0) == 0 || errno == ENOENT;
}

// Replaces a file that already has the name `to`; takeName() is the variant that refuses.
bool Folder::rename(const QByteArray& from, const QByteArray& to) const {
    return ::renameat(at(), rel(from).constData(), at(), rel(to).constData()) == 0;
}

int Folder::takeName(const QByteArray& from, const QByteArray& to) const {
    if (::renameat2(at(), rel(from).constData(), at(), rel(to).constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    // These three say that the kernel or the file system does not know the flag. Any other error
    // is a real failure of the rename, and trying another way would hide it.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without the exclusive rename: a link, which fails on a name in use.
    if (::linkat(at(), rel(from).constData(), at(), rel(to).constData(), 0) == 0) {
        unlink(from); // if it stays, it is one more name of the placed file: a stray
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // EPERM and ENOTSUP mean that there are no hard links here, and EMLINK that the file can take
    // no more of them; a plain rename can still work in each case.
    if (errno != EPERM && errno != ENOTSUP && errno != EMLINK) return errno;
    // Neither (FAT): the name is looked at under the lock, then taken.
    bool error = false;
    // A name that cannot be looked at counts as in use, because the rename below would replace
    // whatever is there.
    if (inode(to, &error) != 0 || error) return EEXIST;
    return rename(from, to) ? 0 : errno;
}

int Folder::linkUnnamed(int fd, const QByteArray& to, LinkWay* way) const {
    // Once a way has worked, later calls with the same *way go straight to it, so a folder full of
    // new files pays for the failed attempt once.
    if (*way == LinkWay::Untried || *way == LinkWay::EmptyPath) {
        if (::linkat(fd, "", at(), rel(to).constData(), AT_EMPTY_PATH) == 0) {
            *way = LinkWay::EmptyPath;
            return 0;
        }
        if (errno == EEXIST) return EEXIST;
        // Without the privilege it wants: ENOENT (or EPERM, EINVAL on some systems).
        if (*way == LinkWay::EmptyPath || (errno != ENOENT && errno != EPERM && errno != EINVAL)) return errno;
    }
    // The fixed text is 14 characters and an int needs at most 11 more, so 40 bytes hold it with
    // the closing zero.
    char proc[40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    // The entry in /proc is itself a symbolic link; without AT_SYMLINK_FOLLOW the call would try
    // to link that entry and not the open file.
    if (::linkat(AT_FDCWD, proc, at(), rel(to).constData(), AT_SYMLINK_FOLLOW) == 0) {
        *way = LinkWay::Proc;
        return 0;
    }
    // Returned before *way is touched: a name in use says nothing about whether this way works, so
    // the caller can try another name with it.
    if (errno == EEXIST) return EEXIST;
    const int error = errno;
    // Only a first attempt settles on None. A way that worked before is kept after a failure,
    // which then concerns this one file.
    if (*way == LinkWay::Untried) *way = LinkWay::None;
    return error;
}

bool Folder::sync() const {
    Descriptor own;
    int fd = dir;
    if (fd < 0) {
        own.fd = ::open(nativeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (own.fd < 0) return true;
        fd = own.fd;
    }
    // EINVAL comes from file systems that cannot sync a folder and EROFS from read-only ones;
    // other errors, such as EIO, are reported.
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

bool Folder::read(const QByteArray& name, QByteArray* bytes, qsizetype limit) const {
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, and the fstat
    // on the descriptor then turns away whatever is not a regular file.
    Descriptor d(::openat(at(), rel(name).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (d.fd < 0) return false;
    struct stat st;
    if (::fstat(d.fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (st.st_size > limit) {
        errno = EFBIG;
        return false;
    }
    bytes->clear();
    bytes->reserve(qsizetype(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t r = ::read(d.fd, chunk, sizeof chunk);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return true;
        // The size was checked before reading, but the file may grow meanwhile: with a limit of
        // 100, a file of 90 bytes that becomes 120 is stopped here. *bytes may then hold a part,
        // so it counts only when the result is true.
        if (bytes->size() + r > limit) { // grown since
            errno = EFBIG;
            return false;
        }
        bytes->append(chunk, r);
    }
}

Identity Folder::identity(const QByteArray& name, bool* error) const {
    struct stat st;
    Identity id;
    if (::fstatat(at(), rel(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) *error = true;
        return id;
    }
    if (S_ISLNK(st.st_mode)) {
        // One byte more than the link's text needs, to notice a text that has grown since: for 10
        // bytes the buffer is 11, and a result of 11 may be cut short and is an error.
        QByteArray text(qsizetype(st.st_size) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(at(), rel(name).constData(), text.data(), size_t(text.size()));
        if (n < 0 || n >= text.size()) {
            *error = true;
            return id;
        }
        return Identity::of(QByteArrayView(text).first(n), Identity::Kind::Link);
    }
    id.kind = Identity::Kind::File;
    if (!S_ISREG(st.st_mode)) {
        id.size = ~quint64(0); // nothing a record names
        return id;
    }
    Descriptor d(::openat(at(), rel(name).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    // Checked again on the open descriptor, since the name may have come to mean another file
    // after the first look.
    if (d.fd < 0 || ::fstat(d.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = true;
        return id;
    }
    // The checksum of nothing is the start value, so chaining the chunks gives the same result as
    // Identity::of() on all the bytes at once.
    quint32 crc = checksum("");
    quint64 size = 0;
    char chunk[65536];
    for (;;) {
        const ssize_t r = ::read(d.fd, chunk, sizeof chunk);
        if (r < 0) {
            if (errno == EINTR) continue;
            *error = true;
            return id;
        }
        if (r == 0) break;
        crc = checksum(crc, QByteArrayView(chunk, r));
        size += quint64(r);
    }
    // The count of bytes read, not st_size, so that size and checksum describe the same bytes even
    // if the file changed length.
    id.size = size;
    id.crc = crc;
    return id;
}

bool Folder::holds(const QByteArray& name, const Identity& id, bool* error) const {
    struct stat st;
    if (::fstatat(at(), rel(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) *error = true;
        // A missing name holds exactly the identity None. The answer counts only while *error is
        // still false, because other failures come through here too.
        return id.kind == Identity::Kind::None;
    }
    if (id.kind == Identity::Kind::None) return false;
    // For a link st_size is the length of its text, so the same comparison serves both kinds and
    // spares reading a file of another length.
    if ((id.kind == Identity::Kind::Link) != S_ISLNK(st.st_mode) || quint64(st.st_size) != id.size) return false;
    if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) return false;
    return identity(name, error) == id;
}

// Looks at the name itself, so a link whose target is gone still exists.
bool Folder::exists(const QByteArray& name, bool* error) const {
    struct stat st;
    if (::fstatat(at(), rel(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno != ENOENT) *error = true;
    return false;
}

QList<QByteArray> Folder::entries(bool ours) const {
    QList<QByteArray> names;
    // Opens "." anew and does not use dir: fdopendir() takes the descriptor over and closedir()
    // closes it, which would end the folder's own descriptor. The list is empty both for an empty
    // folder and for one that cannot be read; forEachEntry() tells them apart.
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

// The name passed to `each` lives in readdir()'s buffer and lasts only until the next entry, so a
// callback that keeps it must copy it.
bool Folder::forEachEntry(const std::function<void(const char*)>& each) const {
    const int fd = ::openat(at(), rel(".").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    while (const dirent* e = ::readdir(d))
        if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0) each(e->d_name);
    ::closedir(d);
    return true;
}

int Folder::create(QByteArrayView prefix, QByteArray* name, mode_t mode) const {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = freshName(prefix);
        const int fd = ::openat(at(), rel(*name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        // Only a name in use is worth another random one; any other error would come back with
        // every name, so it ends the loop at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int Folder::createNamed(const QByteArray& name, mode_t mode) const {
    return ::openat(at(), rel(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode);
}

// Failures are ignored: the files have already been moved by now, and a Trash that cannot be
// synced does not undo that.
void Folder::syncTrash(const std::vector<QString>& trashFolders) {
    for (const QString& folder : trashFolders) {
        Descriptor d(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (d.fd >= 0) ::fsync(d.fd);
    }
}

// A link, or a regular file that the Trash would not take, falls through to the plain removal at
// the end.
bool Folder::discard(const QByteArray& name, Removal how, std::vector<QString>* trashFolders) const {
    struct stat st;
    if (how == Removal::ToTrash && ::fstatat(at(), rel(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
        // Qt makes the Trash folder but not the data folder it lies in (~/.local/share),
        // which an account that never ran a desktop may lack.
        const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!dataHome.isEmpty() && !QFileInfo::exists(dataHome)) QDir().mkpath(dataHome);
        QString inTrash;
        // A name that is not UTF-8 by its bytes: Qt's Trash takes a QString, which cannot hold it.
        const bool moved = hasForeignBytes(nameFromNative(name))
                               ? moveToTrashByBytes(at(), rel(name), QFile::encodeName(absolute) + '/' + name, &inTrash)
                               : QFile::moveToTrash(absolute + u'/' + QFile::decodeName(name), &inTrash);
        if (moved) {
            // The Trash's two folders, the file's and its description's, on the disk as the
            // logbook folder is: a crash then leaves no description without its file.
            const QDir files = QFileInfo(inTrash).dir();
            // For a file moved to "/t/files/a.dat" these are "/t/files" and "/t/info".
            std::vector<QString> folders{files.path(), QDir::cleanPath(files.filePath(QStringLiteral("../info")))};
            if (!trashFolders) {
                syncTrash(folders);
                return true;
            }
            // Each folder is listed once, so removing many files costs one sync per folder and not
            // one per file.
            for (QString& f : folders)
                if (std::find(trashFolders->begin(), trashFolders->end(), f) == trashFolders->end())
                    trashFolders->push_back(std::move(f));
            return true;
        }
    }
    // Unlike unlink(), a name that is not there is a failure here, with ENOENT.
    return ::unlinkat(at(), rel(name).constData(), 0) == 0;
}

} // namespace logbook::journal
