/*
 * Carries a failure as a code, a file name and one extra number, and turns it into words. The
 * exception builds its own diagnostic text when constructed; messages for people come instead from
 * a bilingual table searched by code. One kind of failure bypasses that table, because its extra
 * number selects a more exact phrase.
 */
#include "logbook/failure.h"

#include <utility>

namespace logbook {

Failure::Failure(int code, QString fileName, int field)
    : m_code(code), m_fileName(std::move(fileName)), m_field(field) {
    // The parameter has been moved from by now, so the body reads m_fileName. Each piece is
    // formatted before it is appended, so a "%1" inside a file name is not taken for the field's
    // placeholder. Code 900 on "a.dat" with field 0 gives: logbook failure 900 on "a.dat" (text
    // 0).
    QString text = QStringLiteral("logbook failure %1").arg(code);
    if (!m_fileName.isEmpty()) text += QStringLiteral(" on \"%1\"").arg(m_fileName);
    if (field >= 0) text += QStringLiteral(" (text %1)").arg(field);
    m_what = text.toUtf8();
}

// The pointer refers to bytes held by this object, so it must not be kept after the exception is
// gone.
const char* Failure::what() const noexcept { return m_what.constData(); }

namespace {

// One row per code: the reason in the program's Italian, and in the English
// of the command line (abissol-uddf). Italian as the program writes it
// everywhere: "e'" with an apostrophe, never an accented letter, the way the
// windows' captions do.
const struct {
    // Rows are found by code, not by position, so their order is free. The phrases are decoded as
    // Latin-1, so an accented letter saved as UTF-8 would come out as two wrong characters.
    int code;
    const char* italian;
    const char* english;
} Reasons[] = {
    {TypeMismatch, "contiene un valore che non e' un numero", "holds a value that is not a number"},
    {FileNotFound, "il file non esiste", "the file does not exist"},
    {DeviceIO, "errore del disco", "input/output error"},
    {DiskFull, "il disco e' pieno", "no space left on the device"},
    {PastEnd, "il file e' piu' corto del previsto", "the file is shorter than expected"},
    {BadFileName, "nome di file non valido", "not a valid file name"},
    {PermissionDenied, "accesso negato", "permission denied"},
    {PathFileAccess, "c'e' una cartella con questo nome", "a folder has this name"},
    {PathNotFound, "la cartella non esiste", "the folder does not exist"},
    {Unencodable, "contiene un carattere che non si puo' registrare",
     "holds a character that cannot be stored in Windows-1252"},
    {LineEndInText, "contiene un a capo che non si puo' registrare", "holds a line break that cannot be stored"},
    {NameHasFolder, "il nome non puo' contenere una cartella", "a name cannot hold a folder"},
    {NameStartsWithDot, "il nome non puo' cominciare con un punto", "a name cannot start with a dot"},
    {NameTooLong, "il nome e' troppo lungo", "the name is too long"},
    {NotAFile, "c'e' un file speciale con questo nome", "a special file has this name"},
    {FileTooLarge, "il file e' troppo grande", "the file is too large"},
    {RestoreFailed, "il profilo non si e' potuto scrivere e il file dei dati di prima non si e' potuto rimettere",
     "the profile could not be written and the old data file could not be put back"},
    {SyncFailed, "il disco non ha confermato la scrittura", "the disk did not confirm the write"},
    {LogbookBusy, "il registro e' occupato da un altro programma", "another program is changing the logbook"},
};

} // namespace

QString failureReason(int code, Language language) {
    for (const auto& row : Reasons)
        if (row.code == code) return QString::fromLatin1(language == Language::Italian ? row.italian : row.english);
    // BadHandle has no row, for example, and gives "errore 52" or "error 52".
    return (language == Language::Italian ? QStringLiteral("errore %1") : QStringLiteral("error %1")).arg(code);
}

QString failureReason(const Failure& failure, Language language) {
    // For this code field() is a FileKind: 1 gives "c'e' una pipe con questo nome". The table's
    // own row serves callers that have only the code.
    if (failure.code() == NotAFile)
        return (language == Language::Italian ? QStringLiteral("c'e' %1 con questo nome")
                                              : QStringLiteral("%1 has this name"))
            .arg(notAFileWords(failure.field(), language));
    return failureReason(failure.code(), language);
}

bool isClassicFileFailure(int code) {
    switch (code) {
    case BadHandle:
    case FileNotFound:
    case 54: // bad file mode, and
    case 55: // file already open: never raised here (failure.h)
    case DeviceIO:
    case PastEnd:
    case BadFileName:
    case PathNotFound:
    case FileTooLarge: return true;
    // A full disk (61), denied access (70) and a folder in the way (75) end here, as does every
    // code from 900 up except FileTooLarge.
    default: return false;
    }
}

QString notAFileWords(int kind, Language language) {
    const bool italian = language == Language::Italian;
    // FileKind has int as its underlying type, so casting any number is well defined. A value
    // outside the list, such as the default field of -1, matches no case and gets the general
    // phrase after the switch.
    switch (FileKind(kind)) {
    case FileKind::Pipe: return italian ? QStringLiteral("una pipe") : QStringLiteral("a pipe");
    case FileKind::CharacterDevice:
    case FileKind::BlockDevice: return italian ? QStringLiteral("un dispositivo") : QStringLiteral("a device");
    case FileKind::Socket: return italian ? QStringLiteral("un socket") : QStringLiteral("a socket");
    case FileKind::Other: break;
    }
    return italian ? QStringLiteral("un file speciale") : QStringLiteral("a special file");
}

} // namespace logbook
