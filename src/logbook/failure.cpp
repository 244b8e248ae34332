#include "logbook/failure.h"

#include <utility>

namespace logbook {

Failure::Failure(int code, QString fileName, int field)
    : m_code(code), m_fileName(std::move(fileName)), m_field(field) {
    QString text = QStringLiteral("logbook failure %1").arg(code);
    if (!m_fileName.isEmpty()) text += QStringLiteral(" on \"%1\"").arg(m_fileName);
    if (field >= 0) text += QStringLiteral(" (text %1)").arg(field);
    m_what = text.toUtf8();
}

const char* Failure::what() const noexcept {
    return m_what.constData();
}

namespace {

// One row per code. Italian as the program writes it everywhere: "e'" with an
// apostrophe, never an accented letter, the way the windows' captions do.
const struct {
    int code;
    const char* reason;
} Reasons[] = {
    {TypeMismatch, "contiene un valore che non e' un numero"},
    {FileNotFound, "il file non esiste"},
    {DeviceIO, "errore del disco"},
    {DiskFull, "il disco e' pieno"},
    {PastEnd, "il file e' piu' corto del previsto"},
    {BadFileName, "nome di file non valido"},
    {PermissionDenied, "accesso negato"},
    {PathFileAccess, "c'e' una cartella con questo nome"},
    {PathNotFound, "la cartella non esiste"},
    {Unencodable, "contiene un carattere che non si puo' registrare"},
    {LineEndInText, "contiene un a capo che non si puo' registrare"},
    {NameHasFolder, "il nome non puo' contenere una cartella"},
    {NameStartsWithDot, "il nome non puo' cominciare con un punto"},
    {NameTooLong, "il nome e' troppo lungo"},
    {NotAFile, "c'e' un file speciale con questo nome"},
    {FileTooLarge, "il file e' troppo grande"},
    {RestoreFailed, "il profilo non si e' potuto scrivere e il file dei dati di prima non si e' potuto rimettere"},
    {SyncFailed, "il disco non ha confermato la scrittura"},
};

} // namespace

QString failureReason(int code) {
    for (const auto& row : Reasons)
        if (row.code == code) return QString::fromLatin1(row.reason);
    return QStringLiteral("errore %1").arg(code);
}

QString failureMessage(const QString& action, const QString& fileName, int code) {
    return QStringLiteral(" Impossibile %1 %2: %3 ").arg(action, fileName, failureReason(code));
}

QString failureReason(const Failure& failure) {
    if (failure.code() == NotAFile)
        return QStringLiteral("c'e' %1 con questo nome").arg(notAFileWords(failure.field()));
    return failureReason(failure.code());
}

QString failureMessage(const QString& action, const Failure& failure) {
    return QStringLiteral(" Impossibile %1 %2: %3 ").arg(action, failure.fileName(), failureReason(failure));
}

bool isClassicFileFailure(int code) {
    switch (code) {
    case BadHandle:
    case FileNotFound:
    case BadFileMode:
    case FileAlreadyOpen:
    case DeviceIO:
    case PastEnd:
    case BadFileName:
    case PathNotFound:
    case FileTooLarge:
        return true;
    default:
        return false;
    }
}

QString notAFileWords(int kind) {
    switch (FileKind(kind)) {
    case FileKind::Pipe: return QStringLiteral("una pipe");
    case FileKind::CharacterDevice:
    case FileKind::BlockDevice: return QStringLiteral("un dispositivo");
    case FileKind::Socket: return QStringLiteral("un socket");
    case FileKind::Other: break;
    }
    return QStringLiteral("un file speciale");
}

} // namespace logbook
