#pragma once
// Changes of the logbook folder that a crash cannot leave half made and that a second writer
// cannot mix with its own: the folder lock, the change with its intent record, and the
// recovery that finishes or undoes a change a crashed writer left behind.
//
// How to use it
// -------------
//
//     logbook::FolderLock lock;             // the working folder; waits up to FolderLock::Wait,
//                                           // then throws Failure(LogbookBusy)
//     ...read the folder: while the lock is held no other writer changes it...
//     logbook::Change change(lock);
//     change.replace("attrezza.dot", bytes);                  // replaced, or made, under its name
//     const int d = change.addNew("2024-07-12_1030",          // a new dive: the first free name
//                                 {{".dat", data}, {".grf", profile}});
//     change.add("datiper.dot", bytes);                       // only where the name is free
//     change.remove("vecchia.dat", logbook::Removal::ToTrash);
//     change.commit();                                        // all of it, or nothing of it
//     change.nameOf(d);                                       // "2024-07-12_1030_2"
//
// The lock is the folder's own advisory flock(2): nothing is added to the folder for it, it
// is released when its last holder in the process goes (or the process dies), and it is
// held per process: a FolderLock taken while this process holds one already (a Change, a
// caller holding one across reading and writing) is the same lock, taken at once. Reading
// needs no lock and never waits. Every writer of the folder (the program's saves, its
// deletion of a dive, the hand-off file, the diver files, abissol-uddf import) changes it
// only under the lock. A file system without locks (NFS without a lock service) is written
// without one.
//
// A change holds any number of files. The bytes of each new file are written when it is
// added: a file that replaces another under a temporary name beside its place; a file that
// takes a free name (addNew, add) without any name at all (O_TMPFILE), where the file system
// makes such files and the process may hold one more descriptor open, else under a temporary
// name too. commit() then
//   1. keeps each file about to be replaced under a second name (a hard link; a copy where
//      the file system makes no links), and writes the intent record that names every step
//      (a new file made without a name has no temporary there: it takes its name by a link);
//   2. makes the new files, the record and every name it gives durable: an fsync each (their
//      writeback started when they were written, so that the syncs are one commit of the file
//      system), or for a large change (more than SyncEachUpTo new files) one syncfs(2) of the
//      folder's file system, so that the cost of an import of thousands of dives does not grow
//      with a sync per file;
//   3. puts the files in place (a rename over a replaced file; a new name taken exclusively,
//      with linkat(2) of a file made without a name, renameat2(RENAME_NOREPLACE) or link(2) of
//      a temporary, so that a file that appeared since is never replaced: a new dive then takes
//      the next free name), syncs the folder, then moves the files to remove to the Trash (or
//      deletes them) and syncs the folder and the Trash's folders;
//   4. removes the kept files and the record, without a sync: after a crash, recovery finds
//      every file in place and removes them.
// A change of one file needs no record (one rename, link or removal is atomic on its own).
// A failure before step 3 leaves the folder as it was; a failure in step 3 puts the kept
// files back (Failure(RestoreFailed) when it cannot: the record stays, and recovery ends the
// change); a failure of the sync in step 3 is Failure(SyncFailed): the new files are in
// place, maybe not on the disk. A file that cannot be removed once other files of the change
// are in place or removed fails the commit too, the record staying: recovery removes it
// later. A change destroyed without commit() removes what it wrote; a file made without a
// name goes with its descriptor, and with the process when it dies.
//
// Files made without a name stay open until the change ends: a change may hold up to 65,536
// of them (each pins about 2.3 KB of the kernel's caches until it is named), within the
// process's limit of descriptors less 64, which it raises towards the hard limit while it
// needs them and gives back afterwards; the rest have temporary names.
// What a change holds in memory is about 150 bytes a new file, its name and the hash of its
// name included (bench_change); the record is written as it is made, never held whole.
//
// A symbolic link at a name a change writes is replaced by the new file, as any file is: the
// rename puts a regular file where the link was, and what the link leads to is never opened
// for writing. Reading through a link stays (a dive linked in from elsewhere reads).
//
// Where the folder takes no new names but a regular file to replace may be written (a folder
// without write permission holding writable files), that file is rewritten in place (opened
// without following a link, only a regular file), synced, its old bytes kept in memory and
// written back when a later file of the change fails: no record can stand for that, so such a
// file is all or nothing on a failure but not on a crash, as the files were in the classic
// program. A link there cannot be replaced: its write is refused (PermissionDenied).
//
// Recovery (recover()) runs under the lock: whenever a process takes the lock and holds no
// other (so before every change and every import) it looks at the current record's one name
// (one fstatat: one change at a time holds the lock, so a crashed writer's record has that
// name); at the program's start and at a listing of the dives that shows a change's file (those
// two only when no other process holds the lock, without waiting) it reads the whole folder:
// records of any name (those of earlier versions, which had random names), and the temporary
// and kept files that no record names, which it removes. Recovery ends each change forward
// when every new file it names is in place or ready beside its place with its content, back
// (the kept files put back, the new names taken removed) when every kept file is there with
// the old content, and otherwise keeps every file and sets the record aside, saying so (see
// changerecovery.h). Records and the files they name are opened without following links and
// only as regular files; a record is read up to MaxRecordBytes; anything else under a record's
// name is left alone, with one line on standard error. Where the folder cannot be written at
// that moment, the record and every file it names stay as they are, and the next recovery
// ends the change. No failure of recovery (out of memory included) leaves it as an exception.
//
// Names the program alone makes
// -----------------------------
// Everything a change writes beside the logbook's files, but the new files made without a
// name, is a hidden file whose name is one of three prefixes and eight characters of [a-z0-9]:
//     .abissol-new-XXXXXXXX      a new file before it is put in place
//     .abissol-old-XXXXXXXX      a replaced file kept until the change has ended
//     .abissol-change-XXXXXXXX   the intent record (.abissol-change-00000000 for the change
//                                under way; random characters from earlier versions, or where
//                                that name was taken by something else)
// and one that recovery makes:
//     .abissol-aside-XXXXXXXX    a record that could not be applied, set aside: never read as a
//                                record again, and the files it names are never removed
// so the names of the logbook's own files set no limit to them (a dive name of
// MaxDiveNameBytes saves), and recovery never takes a user's file for a leftover. Nothing
// else is ever removed by recovery.
//
// The intent record
// -----------------
// Its format, version 2, names every file by what it holds (its size and the CRC-32 of its
// bytes), so that it means the same in any copy of the folder; version 1, by inode, is still
// read (see changerecord.h). "replace" puts a temporary file in place of name (kept "-" when
// name did not exist); "new" takes name, which did not exist (a new dive's file); "add" takes
// it only if it is still free (and is simply not added otherwise); a new file of "new" or "add"
// without a temporary ("-") was made without a name, and a crash before it took its name left
// nothing of it, so that its change can only be undone; "remove" moves name to the
// Trash or deletes it, if it still holds that file. A record without its end line, or whose
// count or checksum does not match, was cut by the crash before any file was put in place:
// recovery removes it and the files it would have named. A whole record that names a file no
// change of this program makes for that step is refused whole and set aside.

#include "logbook/failure.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace logbook {

class Change;

// The advisory lock on a logbook folder, held from construction to destruction.
class FolderLock {
public:
    // How long a writer waits for another program to finish its change.
    static constexpr std::chrono::milliseconds Wait{2000};

    // Takes the lock on folder, waiting up to `wait` while another process holds it (polling
    // without blocking), then throws Failure(LogbookBusy, fileName). fileName names, in that
    // failure, the file the caller was about to change. Taking it in a process that holds no
    // lock on the folder yet runs recover() first. A folder that cannot be opened or locked
    // (no read permission, a file system without locks) gives a lock that holds nothing: the
    // change goes on as it would without one.
    explicit FolderLock(const QString& folder = QStringLiteral("."), const QString& fileName = {},
                        std::chrono::milliseconds wait = Wait);
    // The lock without waiting: nothing when another process holds it. Taken afresh, it runs
    // recover() first, as the constructor does. The program itself always waits (the
    // constructor); the tests use this to ask whether the lock is free.
    static std::optional<FolderLock> tryTake(const QString& folder = QStringLiteral("."));
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    QString folder() const;
    // A descriptor of the folder, open while the lock lives; -1 when it could not be opened.
    int folderDescriptor() const;
    // True when the lock is really held (false on a file system without locks). For the
    // tests: the program goes on the same way either way.
    bool holds() const;

    struct Shared;

private:
    struct Unheld {};
    explicit FolderLock(Unheld) {}
    friend class Change;
    std::shared_ptr<Shared> m_shared;
    QString m_folder; // as this holder named it
};

// What a recovery found and did.
struct Recovery {
    int records = 0;  // intent records found
    int forward = 0;  // changes ended forward (the new files in place)
    int back = 0;     // changes undone (the old files back, or a record cut before anything)
    int left = 0;     // records left as they were (the folder could not be written now)
    int aside = 0;    // records set aside: not applicable, or neither way provable
    int ignored = 0;  // entries under a record's name that are no record (a link, a device)
    int strays = 0;   // temporary and kept files removed that no record named
    bool ran = false; // false when another process held the lock (nothing was looked at)
};

// Where recovery looks.
enum class Look {
    Record, // the current record's name alone: one stat, as every fresh lock does
    Folder, // every entry: records of any name (earlier versions'), and the strays
};

// Ends the changes crashed writers left in the folder and removes their stray files, under
// the lock taken without waiting; does nothing (ran false) when another process holds it or
// this process holds it already (a change of its own is under way). Never throws.
Recovery recover(const QString& folder = QStringLiteral("."), Look look = Look::Folder);

// True for a name only a change makes (.abissol-new-, -old-, -change- and eight of [a-z0-9]).
bool isChangeFileName(QByteArrayView name);

// How a removed file goes.
enum class Removal {
    ToTrash, // to the desktop's Trash (QFile::moveToTrash), from where a file manager brings
             // it back; deleted where the Trash cannot take it (another file system)
    Delete,  // deleted for good
};

// One change of the folder of a lock (see the top of this file). Names are bare file names
// in that folder. Every add, replace, addNew and remove throws Failure when its file cannot
// be part of the change (the failure names the file), leaving the change as it was before
// the call; the change can then still be committed with what it holds, or dropped.
class Change {
public:
    // Up to this many new files are synced one by one, a larger change syncs the whole
    // file system once.
    static constexpr int SyncEachUpTo = 16;

    // The lock must be held for as long as the change lives (the change takes a share).
    explicit Change(const FolderLock& lock);
    ~Change(); // without commit(): removes every file it wrote
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    // The file `name` replaced whole by bytes, or made when there is none. Throws
    // Failure(BadFileName, PathFileAccess for a folder, NotAFile for a pipe or a device,
    // PermissionDenied, DiskFull, DeviceIO ...). Returns the entry.
    int replace(const QString& name, const QByteArray& bytes); // each name once in a change
    // A new file under exactly `name`, never replacing one: where a file of that name (in any
    // letter case) is there when the change is committed, the file is not added (added()
    // false) and the rest of the change goes on.
    int add(const QString& name, const QByteArray& bytes);
    // New files that share one base name, taken from stem: stem, then stem_2, stem_3, ...,
    // the first for which no file of any of the names (stem + each extension, in any
    // letter case) exists or is taken by this change. files are (extension, bytes) pairs,
    // such as {".dat", data}. nameOf() gives the base name taken, which commit() may still
    // move on when a file of that name appeared meanwhile.
    int addNew(const QString& stem, const QList<std::pair<QString, QByteArray>>& files);
    // The file removed when the change is committed. Throws Failure(FileNotFound) when it
    // does not exist, PathFileAccess for a folder, BadFileName.
    int remove(const QString& name, Removal how = Removal::Delete);

    // The base name an addNew() entry has taken (the file name for the other entries).
    QString nameOf(int entry) const;
    // False for an add() entry that found its name taken.
    bool added(int entry) const;
    // How many entries the change holds.
    int size() const;

    // Makes the change, all or nothing (see the top of this file); throws Failure. A change
    // is committed once: committing again, or adding to it afterwards, throws
    // Failure(BadHandle).
    void commit();

    // True when a new file of that name would clash, in any letter case, with an entry of
    // the folder or a name this change takes. For the tests, which look at the names a change
    // holds; the program's callers let addNew() and add() choose.
    bool isNameTaken(const QString& fileName) const;

    struct Step;

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace logbook
