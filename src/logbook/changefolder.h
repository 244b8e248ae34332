#pragma once
// The folder's operations that a change and its recovery make, each relative to the folder's
// descriptor (or to its path where it has none). Internal to the logbook library.

#include "logbook/change.h"
#include "logbook/changerecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

#include <sys/types.h>

namespace logbook::journal {

// How a file made without a name (O_TMPFILE) is given one: linkat(2) of its descriptor with
// AT_EMPTY_PATH where the system lets this process (it may want CAP_DAC_READ_SEARCH), else of
// /proc/self/fd/N, following that link.
enum class LinkWay { Untried, EmptyPath, Proc, None };

struct Folder {
    int dir = -1;     // the folder's descriptor, or -1
    QString path;     // as the caller named it
    QString absolute; // the path when the lock was taken (for the Trash, which wants one)

    int at() const;
    QByteArray rel(const QByteArray& name) const;
    // How a failure names the file: as the caller would have.
    QString shown(const QByteArray& name) const;

    // The inode of name, 0 when there is none; *error (when given) turns true on a failure
    // other than a missing name.
    quint64 inode(const QByteArray& name, bool* error = nullptr) const;
    bool unlink(const QByteArray& name) const;
    bool rename(const QByteArray& from, const QByteArray& to) const;
    // Gives `from` the name `to` only when no file has that name: 0, EEXIST or the failure.
    int takeName(const QByteArray& from, const QByteArray& to) const;
    // Gives the file of descriptor fd, made without a name, the name `to`, only when no file
    // has that name (a link never replaces one): 0, EEXIST or the failure. *way says how, and
    // learns it on the first call (Untried); None when neither way works.
    int linkUnnamed(int fd, const QByteArray& to, LinkWay* way) const;
    // Syncs the folder, so that its names are on the disk; file systems that cannot sync a
    // folder pass, and so does a folder that cannot be opened for reading.
    bool sync() const;
    // The whole of a regular file, opened without following a link, at most limit bytes;
    // false when it cannot be read, is not a regular file or holds more (errno EFBIG).
    bool read(const QByteArray& name, QByteArray* bytes, qsizetype limit = MaxRecordBytes) const;
    // What name holds (a regular file's bytes or a link's text, never through a link); the
    // kind None when there is no such name. *error turns true when it cannot be told (a
    // folder or a device at name counts as a file no record names: Kind::File, size ~0).
    Identity identity(const QByteArray& name, bool* error) const;
    // True when name holds exactly id; the size is compared before any byte is read.
    bool holds(const QByteArray& name, const Identity& id, bool* error) const;
    bool exists(const QByteArray& name, bool* error) const;
    // Every entry's name but "." and ".." (only those of a change's files with `ours`).
    QList<QByteArray> entries(bool ours = false) const;
    // Each entry's name but "." and "..", one at a time (nothing held); false when the folder
    // cannot be read.
    bool forEachEntry(const std::function<void(const char* name)>& each) const;
    // A new file of the given prefix, written and left open: its descriptor, or -1 with errno.
    int create(QByteArrayView prefix, QByteArray* name, mode_t mode) const;
    // A new file of exactly that name (never one that is there): its descriptor, or -1.
    int createNamed(const QByteArray& name, mode_t mode) const;
    // Moves name to the Trash or deletes it; false with errno when neither can be done. Only
    // a regular file goes to the Trash; a symbolic link is removed, its target untouched. The
    // Trash's two folders (its files' and their descriptions') are synced at once, or, with
    // trashFolders, named there for syncTrash() once every file has gone.
    bool discard(const QByteArray& name, Removal how, std::vector<QString>* trashFolders = nullptr) const;
    // Syncs the Trash's folders that discard() named.
    static void syncTrash(const std::vector<QString>& trashFolders);
};

} // namespace logbook::journal
