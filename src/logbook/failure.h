#pragma once
// Failures of the file layer and of arithmetic on read values, as numeric codes.

#include <QByteArray>
#include <QString>
#include <exception>

namespace logbook {

// Codes of file and conversion failures: the classic ones (13, 52, 53, 57, 62, 64, 76) and this
// program's own for what the classic table does not name (61, 70, 75, 900 and up).
// The classic table's 54 (bad file mode) and 55 (file already open) have no enumerator: this
// file layer cannot fail so (a reader and a writer are distinct types, and a file is open
// exactly while the object that owns it lives), and nothing here raises them.
enum Code : int {
    TypeMismatch = 13,       // arithmetic on a text without number syntax
    BadHandle = 52,          // a writer or a change used after its commit (it holds no file any more)
    FileNotFound = 53,       // opening for reading, or deleting, a name that does not exist
    DeviceIO = 57,           // the device fails while reading or writing
    DiskFull = 61,           // no space left on the device (or quota exceeded)
    PastEnd = 62,            // an item is read where only blanks and line ends, or nothing, remain
    BadFileName = 64,        // empty name, empty base (".dat"), or a character no name can hold
    PermissionDenied = 70,   // the system refuses access (permissions, read-only file system)
    PathFileAccess = 75,     // a folder or other non-file where the file should be; other refusals
    PathNotFound = 76,       // the directory part of the name does not exist
    Unencodable = 900,       // a text holds a character that Windows-1252 cannot hold
    LineEndInText = 901,     // a text to write holds CR, LF, NUL or byte 26 (field(): which text)
    NameHasFolder = 902,     // a dive name holds '/', '\\' or NUL (field(): that character)
    NameStartsWithDot = 903, // a dive name starts with '.': the file would be hidden
    NameTooLong = 904,       // a dive name longer than MaxDiveNameBytes (divefiles.h)
    NotAFile = 905,          // a pipe, a device or a socket where the file should be (field(): FileKind)
    FileTooLarge = 906,      // a file larger than the reader takes (InFile::MaxBytes)
    RestoreFailed = 907,     // a dive half saved whose old data file could not be put back
    SyncFailed = 908,        // the file is in place, but the disk failed to sync its folder
    LogbookBusy = 909,       // another program holds the logbook folder's lock (logbook/change.h)
};

// What stands where a file should be, for NotAFile.
enum class FileKind : int { Pipe = 1, CharacterDevice = 2, BlockDevice = 3, Socket = 4, Other = 5 };

// Thrown by the file layer; handlers catch it once at their top and map code() to a message.
class Failure : public std::exception {
public:
    Failure(int code, QString fileName = {}, int field = -1);

    int code() const { return m_code; }
    QString fileName() const { return m_fileName; }
    // For Unencodable: the 0-based index of the text that Windows-1252 cannot hold; else -1.
    int field() const { return m_field; }
    const char* what() const noexcept override;

private:
    int m_code;
    QString m_fileName;
    int m_field;
    QByteArray m_what;
};

// The classic file failures (52, 53, 54, 55, 57, 62, 64, 76), and a file too large to read,
// which is unreadable as a failing device is: the windows that load, delete and print answer
// all of them with one message, asking the user to pick the file again. 54 and 55 are in the
// set as the classic table gives it, though this file layer never raises them.
bool isClassicFileFailure(int code);

// The windows speak Italian; the command line (abissol-uddf) speaks English.
enum class Language { Italian, English };

// Why an operation failed: a phrase that follows the name of the file it
// concerns ("il disco e' pieno", "no space left on the device"). Every message
// that gives a reason takes it from here, from one table of both languages; a
// code without a phrase of its own gives "errore <code>" ("error <code>").
QString failureReason(int code, Language language = Language::Italian);

// The same with what the failure itself tells: for NotAFile, what stands in place of the file
// ("c'e' una pipe con questo nome").
QString failureReason(const Failure& failure, Language language = Language::Italian);

// What stands where a file should be, for the messages of NotAFile (field() of the failure):
// "una pipe", "un dispositivo", "un socket", "un file speciale" ("a pipe", "a device" ...).
QString notAFileWords(int kind, Language language = Language::Italian);

} // namespace logbook
