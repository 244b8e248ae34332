#include "logbook/failure.h"

#include <algorithm>
#include <array>
#include <utility>

#include "logbook/divefiles.h"

namespace logbook {

Failure::Failure(int code, QString fileName, int field)
    : m_code(code), m_fileName(std::move(fileName)), m_field(field) {
    QString text = QStringLiteral("logbook failure %1").arg(code);
    if (!m_fileName.isEmpty()) text += QStringLiteral(" on \"%1\"").arg(m_fileName);
    if (field >= 0) text += QStringLiteral(" (text %1)").arg(field);
    m_what = text.toUtf8();
}

const char* Failure::what() const noexcept { return m_what.constData(); }

namespace {

// One row per code: the reason in the program's Italian, and in the English
// of the command line (abissol-uddf). Italian as the program writes it
// everywhere: "e'" with an apostrophe, never an accented letter, the way the
// windows' captions do.
const struct {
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
    return (language == Language::Italian ? QStringLiteral("errore %1") : QStringLiteral("error %1")).arg(code);
}

QString failureReason(const Failure& failure, Language language) {
    if (failure.code() == NotAFile)
        return (language == Language::Italian ? QStringLiteral("c'e' %1 con questo nome")
                                              : QStringLiteral("%1 has this name"))
            .arg(notAFileWords(failure.field(), language));
    return failureReason(failure.code(), language);
}

namespace {

constexpr unsigned of(Action action) { return 1u << unsigned(action); }

constexpr unsigned Viewer = of(Action::LoadDive) | of(Action::DeleteDive) | of(Action::WriteHandOff);
constexpr unsigned Sheet = of(Action::PrintDive);
constexpr unsigned AnyAction = ~0u;

// Which failures a message answers: the codes listed, the classic file failures, or any.
enum class Codes { Listed, Classic, Any };

// The messages, the first row that answers the action and the code is the one. A message
// takes, where it says:
//   %F the file: the failure's, else the attempt's     %V the action's verb
//   %R the reason the failure gives (reason table)     %C the reason its code alone gives
//   %T the attempt's name for the text                  %H the character a dive name cannot hold
//   %M the longest dive name, in bytes
struct Message {
    unsigned actions;
    Codes codes;
    std::array<int, 2> listed; // Listed: one or two codes (0: none)
    bool onlyReplacing;        // only when a dive of that name was there (SaveDive)
    const char* text;
};

const Message Messages[] = {
    {Viewer | Sheet, Codes::Classic, {}, false, " Scegli il file con il mouse "},
    {Viewer, Codes::Listed, {TypeMismatch}, false, " Il profilo %F %R "},
    {Viewer, Codes::Listed, {Unencodable}, false, " Il nome %F contiene un carattere che la stampa non puo' ricevere "},
    {Sheet, Codes::Listed, {TypeMismatch}, false, " Il profilo dell'immersione %R: scheda non stampata "},
    {Sheet, Codes::Any, {}, false, " Scheda non stampata. Impossibile %V %F: %C "},
    {of(Action::SaveDive), Codes::Listed, {BadFileName}, false, " Manca il nome del file "},
    {of(Action::SaveDive),
     Codes::Listed,
     {NameHasFolder},
     false,
     " Il nome dell'immersione non puo' contenere %H: l'immersione va nella cartella del diario "},
    {of(Action::SaveDive),
     Codes::Listed,
     {NameStartsWithDot},
     false,
     " Il nome dell'immersione non puo' cominciare con un punto "},
    {of(Action::SaveDive),
     Codes::Listed,
     {NameTooLong},
     false,
     " Il nome dell'immersione e' troppo lungo: al massimo %M caratteri (una lettera accentata ne conta due) "},
    {of(Action::SaveDive), Codes::Listed, {Unencodable, LineEndInText}, false, " %T %R "},
    {of(Action::SaveDiverFile),
     Codes::Listed,
     {Unencodable, LineEndInText},
     false,
     " Impossibile salvare i dati: il campo %T %R "},
    // Every failure of a save over a dive leaves the old one, but a failed sync after the dive
    // was in place and a data file that could not be put back.
    {of(Action::SaveDive), Codes::Listed, {SyncFailed, RestoreFailed}, false, " Impossibile %V %F: %R "},
    {of(Action::SaveDive),
     Codes::Any,
     {},
     true,
     " Impossibile %V %F: %R; l'immersione non e' stata registrata, quella di prima e' intatta "},
    {AnyAction, Codes::Any, {}, false, " Impossibile %V %F: %R "},
};

QString verbOf(Action action) {
    switch (action) {
    case Action::SaveDive: return QStringLiteral("registrare");
    case Action::LoadDive: return QStringLiteral("caricare");
    case Action::DeleteDive: return QStringLiteral("eliminare");
    case Action::WriteHandOff: return QStringLiteral("scrivere");
    case Action::PrintDive: return QStringLiteral("leggere");
    case Action::SaveDiverFile: return QStringLiteral("salvare");
    }
    return {};
}

// How a message names a character a dive name cannot hold.
QString characterWords(int c) {
    if (c == 0) return QStringLiteral("il carattere nullo");
    return QStringLiteral("il carattere %1").arg(QChar(c));
}

bool answers(const Message& m, const Failure& failure, const Attempt& attempt) {
    if (!(m.actions & of(attempt.action))) return false;
    if (m.onlyReplacing && !attempt.replacing) return false;
    switch (m.codes) {
    case Codes::Classic: return isClassicFileFailure(failure.code());
    case Codes::Listed: return failure.code() != 0 && std::ranges::find(m.listed, failure.code()) != m.listed.end();
    case Codes::Any: return true;
    }
    return false;
}

// The message's text with its places filled in one pass, so that a file name holding "%R"
// stays as it is.
QString filled(const char* text, const Failure& failure, const Attempt& attempt) {
    const QString t = QString::fromLatin1(text);
    QString out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] != u'%' || i + 1 == t.size()) {
            out += t[i];
            continue;
        }
        switch (t[++i].unicode()) {
        case 'F': out += failure.fileName().isEmpty() ? attempt.fileName : failure.fileName(); break;
        case 'V': out += verbOf(attempt.action); break;
        case 'R': out += failureReason(failure); break;
        case 'C': out += failureReason(failure.code()); break;
        case 'T': out += attempt.text; break;
        case 'H': out += characterWords(failure.field()); break;
        case 'M': out += QString::number(MaxDiveNameBytes); break;
        default:
            out += u'%';
            out += t[i];
            break;
        }
    }
    return out;
}

} // namespace

QString failureMessage(const Failure& failure, const Attempt& attempt) {
    for (const Message& m : Messages)
        if (answers(m, failure, attempt)) return filled(m.text, failure, attempt);
    return {};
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
    default: return false;
    }
}

QString notAFileWords(int kind, Language language) {
    const bool italian = language == Language::Italian;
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
