/*
 * Works on byte paths with plain system calls from start to end, so the file's name is never
 * converted on its way. The folders come first, then the check of source and target, then the
 * search for a free name, in which creating the description claims the name. The rename comes
 * last, so a failure before it leaves the file where it was.
 */
#include "logbook/trash.h"

#include "logbook/fileops.h"

#include <QDateTime>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook::fileops {

bool moveToTrashByBytes(int dir, const QByteArray& path, const QByteArray& absolute, QString* inTrash) {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) return false;
    const QByteArray trash = QFile::encodeName(dataHome) + "/Trash";
    const QByteArray files = trash + "/files", info = trash + "/info";
    // The data folder too, which an account that never ran a desktop may lack.
    for (const QByteArray& folder : {QFile::encodeName(dataHome), trash, files, info})
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat source, there;
    // A symbolic link fails here because it is not followed. The devices must match since rename
    // cannot cross file systems.
    if (::fstatat(dir, path.constData(), &source, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(source.st_mode) ||
        ::stat(files.constData(), &there) != 0 || !S_ISDIR(there.st_mode) || there.st_dev != source.st_dev)
        return false;

    const QByteArray name = absolute.mid(absolute.lastIndexOf('/') + 1);
    const QByteArray description = "[Trash Info]\nPath=" + absolute.toPercentEncoding("/") +
                                   "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() +
                                   "\n";
    // "dive" is tried as it is, then "dive-0001" up to "dive-9999"; after that the move is given
    // up.
    for (int n = 0; n < 10000; ++n) {
        const QByteArray taken = n == 0 ? name : name + '-' + QByteArray::number(n).rightJustified(4, '0');
        struct stat st;
        // The rename would silently replace an existing file, so a name in use is skipped even
        // without a description.
        if (::lstat((files + '/' + taken).constData(), &st) == 0) continue;
        const QByteArray infoFile = info + '/' + taken + ".trashinfo";
        Descriptor d(::open(infoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (d.fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // The description's contents are flushed before the file moves.
        if (!writeAll(d.fd, description) || ::fsync(d.fd) != 0 ||
            ::renameat(dir, path.constData(), AT_FDCWD, (files + '/' + taken).constData()) != 0) {
            ::unlink(infoFile.constData());
            return false;
        }
        if (inTrash) *inTrash = QFile::decodeName(files + '/' + taken);
        return true;
    }
    return false;
}

} // namespace logbook::fileops
