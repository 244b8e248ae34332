#pragma once
// The file layer: Windows-1252 bytes, the quoted record line and the zoned print
// line writers, and the item reader. Every failure is thrown as a Failure with its
// code; files are closed by the objects that opened them, on every path.

#include "logbook/failure.h"
#include "logbook/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>

class QSaveFile;

namespace logbook {

// The Windows-1252 bytes of a text; *ok (when given) turns false, and the result is
// meaningless, if a character has no Windows-1252 byte. The five bytes the code page
// leaves undefined (81, 8D, 8F, 90, 9D) stand for the C1 controls of the same number,
// so every byte string decodes and encodes back unchanged.
QByteArray encode1252(QStringView text, bool* ok);
QString decode1252(QByteArrayView bytes);
// The index of the first character of text that Windows-1252 cannot hold, or -1.
qsizetype firstUnencodable(QStringView text);

// The bytes of one line, CR LF included, from texts already in Windows-1252: the quoted
// record line ("t1","t2",...; a quote inside a text doubled) and the zoned print line (the
// texts in print zones of 14 columns, without quotes). OutFile writes these.
QByteArray quotedLine(const QList<QByteArray>& texts);
QByteArray zonedLine(const QList<QByteArray>& texts);

// A file open for writing. The lines are collected in memory and replace the file at
// once on commit(), through a temporary file beside it that is renamed over the old one
// (QSaveFile): an OutFile destroyed without commit(), or a failed commit(), leaves the old
// file as it was and no temporary file behind.
class OutFile {
public:
    // Throws Failure(BadFileName, PathNotFound, PathFileAccess, PermissionDenied, ...) when
    // the file cannot be created.
    explicit OutFile(const QString& fileName);
    ~OutFile();
    OutFile(OutFile&&) noexcept;
    OutFile& operator=(OutFile&&) noexcept;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // "t1","t2",...,"tn" CR LF; a double quote inside a text is written doubled.
    // A text Windows-1252 cannot hold throws Failure(Unencodable, name, its index) and
    // nothing of the line is written.
    void writeQuotedLine(const QStringList& texts);
    // The texts in print zones of 14 columns, without quotes, then CR LF at once.
    void writeZonedLine(const QStringList& texts);
    // Replaces the file; throws Failure(DeviceIO, DiskFull, PermissionDenied, ...) on failure.
    // Writing or committing again afterwards throws Failure(BadHandle).
    void commit();

    QString fileName() const { return m_name; }

private:
    QList<QByteArray> encodeAll(const QStringList& texts) const;
    void checkOpen() const;

    QString m_name;
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_bytes;
};

// A file open for reading. The file is read whole when opened (at most MaxBytes; the rest
// of a larger file is treated as absent, and so is everything from an end-of-text byte 26
// on) and closed at once; the items are then read from memory.
class InFile {
public:
    static constexpr qsizetype MaxBytes = 16 * 1024 * 1024;

    // Throws Failure(FileNotFound) when the file does not exist, PathNotFound when its
    // directory does not, BadFileName for a bad name, PathFileAccess for a folder or other
    // non-file, PermissionDenied, DeviceIO.
    explicit InFile(const QString& fileName);
    // A reader over bytes already in memory (for tests and the fuzzer); fileName only
    // names them in failures.
    static InFile fromBytes(QByteArray bytes, const QString& fileName = {});

    // True when no byte at all remains (blanks and line ends still count as bytes).
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    // The next item; throws Failure(PastEnd) when only blanks and line ends, or nothing,
    // remain.
    Value readItem();
    // n items in file order, a line end between them crossed freely; all n or a throw.
    QList<Value> readItems(int n);

    QString fileName() const { return m_name; }

private:
    InFile() = default;
    void setBytes(QByteArray bytes);

    QString m_name;
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// Removes the file; throws Failure(FileNotFound) when it does not exist, BadFileName,
// PathNotFound, PathFileAccess (a folder), PermissionDenied ...
void deleteFile(const QString& fileName);

} // namespace logbook
