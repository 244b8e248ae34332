#include "windows/common/messages.h"

#include <algorithm>
#include <array>

#include "logbook/divefiles.h"
#include "logbook/textfile.h"

namespace windows {

using logbook::BadFileName, logbook::LineEndInText, logbook::NameHasFolder, logbook::NameStartsWithDot,
    logbook::NameTooLong, logbook::RestoreFailed, logbook::SyncFailed, logbook::TypeMismatch, logbook::Unencodable;
using logbook::failureReason, logbook::isClassicFileFailure, logbook::MaxDiveNameBytes;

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
     " Il nome dell'immersione non puo' contenere %H: l'immersione va nella cartella del registro "},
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

bool answers(const Message& m, const logbook::Failure& failure, const Attempt& attempt) {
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
QString filled(const char* text, const logbook::Failure& failure, const Attempt& attempt) {
    const QString t = QString::fromLatin1(text);
    QString out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] != u'%' || i + 1 == t.size()) {
            out += t[i];
            continue;
        }
        switch (t[++i].unicode()) {
        case 'F':
            out += logbook::shownName(failure.fileName().isEmpty() ? attempt.fileName : failure.fileName());
            break;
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

QString failureMessage(const logbook::Failure& failure, const Attempt& attempt) {
    for (const Message& m : Messages)
        if (answers(m, failure, attempt)) return filled(m.text, failure, attempt);
    return {};
}

} // namespace windows
