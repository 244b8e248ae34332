#pragma once
// The file layer: Windows-1252 bytes, the quoted record line and the zoned print
// line writers, and the item reader. Every failure is thrown as a Failure with its
// code; files are closed by the objects that opened them, on every path.

#include "logbook/failure.h"
#include "logbook/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>

namespace logbook {

// The Windows-1252 bytes of a text; *ok (when given) turns false, and the result is
// meaningless, if a character has no Windows-1252 byte. The five bytes the code page
// leaves undefined (81, 8D, 8F, 90, 9D) stand for the C1 controls of the same number,
// so every byte string decodes and encodes back unchanged.
QByteArray encode1252(QStringView text, bool* ok);
QString decode1252(QByteArrayView bytes);
// The index of the first character of text that Windows-1252 cannot hold, or -1.
qsizetype firstUnencodable(QStringView text);
// CR, LF, NUL and byte 26. None of them may stand inside a written text: the first two end
// the line, NUL ends the name of a file and the reader takes byte 26 for the end of the data.
inline bool isLineBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == 0 || c == 0x1a; }
// The index of the first of them in text, or -1.
qsizetype firstLineBreak(QStringView text);
// The text with its letters composed (Unicode NFC): an "e" followed by a combining grave
// accent becomes the one letter of Windows-1252. The writers store every text this way.
QString composed(const QString& text);

// The bytes of one line, CR LF included, from texts already in Windows-1252: the quoted
// record line ("t1","t2",...; a quote inside a text doubled) and the zoned print line (the
// texts in print zones of PrintZone columns, without quotes). OutFile writes these.
inline constexpr qsizetype PrintZone = 14;
QByteArray quotedLine(const QList<QByteArray>& texts);
// The texts cut, or filled with empty texts, to `count`: a record of the shape its file has
// (missing texts written empty, extra ones not written).
inline QStringList sized(QStringList texts, qsizetype count) {
    texts.resize(count);
    return texts;
}
QByteArray zonedLine(const QList<QByteArray>& texts);

// A file open for writing. The lines are collected in memory and replace the file at once on
// commit(), as a change of one file (logbook/change.h) under the folder's lock: a temporary
// file beside it, synced, renamed over the old one, the folder synced, so that the new name
// is on the disk too. An OutFile destroyed without commit(), or a failed commit(), leaves the
// old file as it was and no temporary file behind. The one exception is an existing file that
// may be written in a folder that may not (or a symbolic link): there no temporary file can
// be made beside it, and commit() rewrites the file in place, as the classic program did
// everywhere.
class OutFile {
public:
    // Throws Failure(BadFileName, PathNotFound, PathFileAccess (a folder), NotAFile (a pipe,
    // a device), PermissionDenied, ...) when the file cannot be written.
    explicit OutFile(const QString& fileName);
    ~OutFile();
    OutFile(OutFile&&) noexcept;
    OutFile& operator=(OutFile&&) noexcept;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // "t1","t2",...,"tn" CR LF; a double quote inside a text is written doubled.
    // The texts are composed first (composed()). A text Windows-1252 cannot hold throws
    // Failure(Unencodable, name, its index), one holding a line end (firstLineBreak()) throws
    // Failure(LineEndInText, name, its index), and nothing of the line is written.
    void writeQuotedLine(const QStringList& texts);
    // The texts in print zones of 14 columns, without quotes, then CR LF at once.
    void writeZonedLine(const QStringList& texts);
    // Replaces the file and syncs its folder; throws Failure(DeviceIO, DiskFull,
    // PermissionDenied, LogbookBusy, ...) on failure, the old file left in place, or
    // Failure(SyncFailed) when only the folder's sync failed. Writing or committing again
    // afterwards throws Failure(BadHandle).
    void commit();

    QString fileName() const { return m_name; }

private:
    void checkOpen() const;

    QString m_name;
    QByteArray m_bytes;
    bool m_open = true;
};

// The bytes of one quoted record line or zoned print line of texts, as OutFile writes them:
// composed, checked and encoded; throws Failure(Unencodable or LineEndInText, fileName, the
// index of the text). For a change (logbook/change.h) of files written together.
QByteArray quotedRecord(const QString& fileName, const QStringList& texts);
QByteArray zonedRecord(const QString& fileName, const QStringList& texts);

// A file open for reading. The file is read whole when opened and closed at once; the items
// are then read from memory. Everything from an end-of-text byte 26 on is treated as absent.
// A file larger than MaxBytes is not read at all (Failure(FileTooLarge)): a part of it would
// give a profile or a dive that is not the one in the file.
class InFile {
public:
    static constexpr qsizetype MaxBytes = 16 * 1024 * 1024;

    // Throws Failure(FileNotFound) when the file does not exist, PathNotFound when its
    // directory does not, BadFileName for a bad name, PathFileAccess for a folder, NotAFile
    // for a pipe, a device or a socket, FileTooLarge, PermissionDenied, DeviceIO.
    explicit InFile(const QString& fileName);
    // A reader over bytes already in memory (for tests and the fuzzer); fileName only
    // names them in failures. More than MaxBytes throw Failure(FileTooLarge).
    static InFile fromBytes(QByteArray bytes, const QString& fileName = {});

    // True when no byte at all remains (blanks and line ends still count as bytes).
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    // The next item; throws Failure(PastEnd) when only blanks and line ends, or nothing,
    // remain.
    Value readItem();
    // n items in file order, a line end between them crossed freely; all n or a throw.
    QList<Value> readItems(int n);

    QString fileName() const { return m_name; }
    // The bytes read, without an end-of-text byte 26 and what follows it: for a reader that
    // needs a file's bytes with the same safeguards (a regular file only, never waiting on a
    // pipe, at most MaxBytes).
    const QByteArray& bytes() const { return m_bytes; }

private:
    InFile() = default;
    void setBytes(QByteArray bytes);

    QString m_name;
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// Removes the file for good, as a change of its own under the folder's lock; throws
// Failure(FileNotFound) when it does not exist, BadFileName, PathNotFound, PathFileAccess
// (a folder), PermissionDenied, LogbookBusy ...
void deleteFile(const QString& fileName);

// The name under which a file to read is found: fileName itself when there is an entry of
// that name, else the name of an entry of the same folder that differs from it only in letter
// case (files copied from Windows often have upper-case names: "PROVA.GRF", "ATTREZZA.DOT"),
// else fileName. Of several such entries the one with the fewest letters in another case is
// taken ("prova.GRF" rather than "PROVA.GRF" for "prova.grf"), then the first in code-unit order.
QString existingName(const QString& fileName);

// A file name as the logbook holds it, from the bytes of a directory entry. Names are UTF-8;
// a name that is not (a Windows-1252 "Localit\xe0.dat" from an old archive) is kept whole all
// the same: each byte that is no part of a valid UTF-8 sequence stands as the lone UTF-16 unit
// 0xDC00 + byte, which no UTF-8 text can give, so the file layer gives back the very bytes
// (fileops' nativeName()) and such a dive is listed, read, deleted and exported like any other.
QString nameFromNative(QByteArrayView nativeName);
// Whether name holds such a byte.
bool hasForeignBytes(QStringView name);
// The name as a user is shown it: each such byte as the stand-in character U+FFFD.
QString shownName(const QString& name);
// When the file was last modified (found by the bytes of its name); invalid when it cannot be
// asked.
QDateTime lastModified(const QString& fileName);

} // namespace logbook
