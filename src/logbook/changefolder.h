#pragma once
// The folder's operations that a change and its recovery make, each relative to the folder's
// descriptor (or to its path where it has none). Internal to the logbook library.

#include "logbook/change.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <sys/types.h>

namespace logbook::journal {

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
    // Syncs the folder, so that its names are on the disk; file systems that cannot sync a
    // folder pass, and so does a folder that cannot be opened for reading.
    bool sync() const;
    // The whole file; false when it cannot be read.
    bool read(const QByteArray& name, QByteArray* bytes) const;
    // Every entry's name but "." and ".." (only those of a change's files with `ours`).
    QList<QByteArray> entries(bool ours = false) const;
    // A new file of the given prefix, written and left open: its descriptor, or -1 with errno.
    int create(QByteArrayView prefix, QByteArray* name, mode_t mode) const;
    // Moves name to the Trash or deletes it; false with errno when neither can be done.
    bool discard(const QByteArray& name, Removal how) const;
};

} // namespace logbook::journal
