#pragma once
// The user's Trash for a file whose name is not UTF-8, which QFile::moveToTrash() cannot name
// (it takes a QString). Inside the logbook library only.

#include <QByteArray>
#include <QString>

namespace logbook::fileops {

// Moves the regular file `path` (relative to the folder descriptor dir, or to the working
// folder when dir is AT_FDCWD; absolute: its absolute path, as bytes) into the home Trash
// ($XDG_DATA_HOME/Trash, as the freedesktop.org trash specification lays it out): its
// description first (info/NAME.trashinfo, made exclusively, Path= the absolute path's bytes
// percent-encoded), then the file itself renamed to files/NAME, both under the file's own bytes
// (NAME-0001 ... where that name is taken). False, nothing moved and no description left, where
// the Trash is on another file system than the file or cannot be made; *inTrash then names the
// file in the Trash.
bool moveToTrashByBytes(int dir, const QByteArray& path, const QByteArray& absolute, QString* inTrash);

} // namespace logbook::fileops
