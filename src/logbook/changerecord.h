#pragma once
// The intent record of a change (see change.h): the names a change gives its own files, the
// record's steps, and the record written out and read back, checked by its CRC-32.
// Internal to the logbook library.
//
// The record, version 2
// ---------------------
// ASCII text, one step a line, LF line ends; names are the file's bytes with every byte
// outside [A-Za-z0-9._~-] written %XX; a file's identity is what it holds, as
// "f<size>:<CRC-32 of its bytes, 8 hex digits>" for a regular file, "l<size>:<CRC-32>" of the
// text of a symbolic link, "-" for no file:
//     abissol-book change 2
//     replace <temporary> <name> <kept or -> <new identity> <old identity>
//     new <temporary or -> <name> <new identity>
//     add <temporary or -> <name> <new identity>
//     remove <name> <old identity> trash|delete
//     end <number of step lines> <CRC-32 of every byte before "end", 8 hex digits>
// A record names files by what they hold, not by their inode, so that it means the same in any
// copy of the folder (cp -a, tar, a zip, another disk: every copy gives new inodes). A new file
// of "new" or "add" has no temporary ("-") when it was made without a name (O_TMPFILE) and
// takes its name by a link: until then it lives only in the writing process, and a crash
// leaves nothing of it, so that its step can only be undone or found done.
//
// Version 1, which earlier versions wrote, names them by inode number ("-" for none):
//     abissol-book change 1
//     replace <temporary> <its inode> <name> <kept> <kept's inode> <old inode>
//     new <temporary> <its inode> <name>
//     add <temporary> <its inode> <name>
//     remove <name> <its inode> trash|delete
//     end <number of step lines> <CRC-32>
// Both are read; only version 2 is written.
//
// What a record may name: a step's name is a name this program makes for that kind of step
// (replace: a dive's data or profile file, *.dat or *.grf in any letter case, the two diver
// files or filstamp; new: a dive's file; add: a dive's file or a diver file; remove: a dive's
// file), never with a NUL, a '/' or a leading '.'; temporary and kept files have the change's
// own names; no name comes twice. A record that is whole (its end line and checksum right) but
// breaks one of these is refused whole.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <vector>

namespace logbook::journal {

// The hidden names a change makes: a prefix and SuffixLength characters of [a-z0-9].
constexpr QByteArrayView NewPrefix(".abissol-new-");
constexpr QByteArrayView OldPrefix(".abissol-old-");
constexpr QByteArrayView RecordPrefix(".abissol-change-");
// A record recovery could not apply, set aside: never read as a record again, and its files
// never taken for strays.
constexpr QByteArrayView AsidePrefix(".abissol-aside-");
constexpr qsizetype SuffixLength = 8;
// The record of the change under way: one change at a time holds the lock, so its record has
// this one name and the next lock finds it with one look. Records of earlier versions, and
// one written where this name was taken, have names of RecordPrefix and eight random
// characters: they are found where the folder is read whole (start, listing).
constexpr QByteArrayView CurrentRecord(".abissol-change-00000000");

// The largest record recovery reads: a change of 300,000 new files fits (a 10,000-dive
// import writes a record of about 1.5 MB); a larger file under a record's name is not ours.
constexpr qsizetype MaxRecordBytes = qsizetype(64) << 20;

// A name of the prefix not in use yet, as far as chance goes (the caller takes it exclusively).
QByteArray freshName(QByteArrayView prefix);
// True when name is the prefix and SuffixLength characters of [a-z0-9].
bool hasSuffix(QByteArrayView name, QByteArrayView prefix);
bool isRecordName(QByteArrayView name);

// What a file holds, as a record names it.
struct Identity {
    enum class Kind : quint8 { None, File, Link };
    quint64 size = 0;
    quint32 crc = 0;
    Kind kind = Kind::None;
    bool operator==(const Identity&) const = default;
    static Identity of(QByteArrayView bytes, Kind kind = Kind::File);
};

enum class StepKind { Replace, New, Add, Remove };

// One line of a record, as written and as read back.
struct RecordStep {
    StepKind kind = StepKind::Replace;
    QByteArray temp;
    QByteArray name;
    QByteArray kept;
    Identity fresh;     // Replace, New, Add: the new file
    Identity old;       // Replace: the file replaced (None: there was none); Remove: the file
    bool trash = false; // Remove
    // Version 1 (and, in a change under way, the files as this process saw them): 0 for none.
    quint64 tempInode = 0;
    quint64 keptInode = 0;
    quint64 oldInode = 0;
};

struct Record {
    int version = 2;
    std::vector<RecordStep> steps;
};

// The CRC-32 (IEEE 802.3, as zlib computes it) of bytes.
quint32 checksum(QByteArrayView bytes);
quint32 checksum(quint32 crc, QByteArrayView more); // crc continued over more

// The whole record of the steps, version 2, its end line included.
QByteArray recordBytes(const std::vector<RecordStep>& steps);
// The same in pieces, for a record written as it is made (a change of 100,000 files): the
// header, each step's line (names as views: temp and kept empty for none), and the end line
// from the CRC-32 of everything before it.
QByteArrayView recordHeader();
struct StepLine {
    StepKind kind = StepKind::Replace;
    QByteArrayView temp, name, kept;
    Identity fresh, old;
    bool trash = false;
};
void appendStepLine(QByteArray* out, const StepLine& step);
QByteArray recordEnd(std::size_t steps, quint32 crcBefore);
// A record of version 1, as earlier versions wrote it (for the tests of its reading).
QByteArray recordBytesVersion1(const std::vector<RecordStep>& steps);

// What reading a record's bytes gives.
enum class Reading {
    Whole,   // the steps
    Cut,     // not a whole record (no end line, a wrong count or checksum, not our header): a
             // crash cut it while it was written, before any file was put in place
    Refused, // whole, but naming what no change of this program names (see the top)
};
struct ParsedRecord {
    Reading reading = Reading::Cut;
    Record record;
};
ParsedRecord readRecord(const QByteArray& bytes);
// The steps of a whole record that names only what a change names; nothing otherwise.
std::optional<Record> parseRecord(const QByteArray& bytes);

// Every temporary and kept file's name that bytes mention, read as leniently as can be: the
// files of a record set aside, which nothing removes.
QList<QByteArray> namesMentioned(const QByteArray& bytes);

} // namespace logbook::journal
