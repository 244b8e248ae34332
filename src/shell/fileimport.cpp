/*
 * Runs an import of dive files and tells the user the outcome in a single Italian message. The
 * import's results go through importMessage(), which adds them up over all files and builds the
 * text line by line; whyNotImported() supplies the reason for each file that failed. The helpers
 * before them choose singular or plural, write sizes and pad the lines. Accents are written as
 * apostrophes in the wording here.
 */
#include "shell/fileimport.h"

#include <QFile>

#include <algorithm>

#include "logbook/diverfiles.h"
#include "logbook/failure.h"
#include "uddf/import.h"
#include "ui/message.h"

namespace shell {

namespace {

// "1 immersione aggiunta", "3 immersioni aggiunte".
QString count(qsizetype n, const char* one, const char* many) {
    // Only 1 takes the singular; 0 takes the plural. The words are read as Latin-1, so a UTF-8
    // accent in them would show as two characters.
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

// The shifts round down: 67108864 bytes give "64 MiB", and one and a half GiB would show as "1
// GiB". Limits that are whole units show exactly.
QString mebibytes(qint64 bytes) {
    return bytes >= (qint64(1) << 30) ? QStringLiteral("%1 GiB").arg(bytes >> 30)
                                      : QStringLiteral("%1 MiB").arg(bytes >> 20);
}

// Why a dive was left out: a phrase that follows "saltata: ".
QString skipWords(uddf::SkipReason reason) {
    // There is no default case, so a compiler that checks enum switches can point out a reason
    // without words.
    switch (reason) {
    case uddf::SkipReason::Placeholder: return QStringLiteral("senza profilo, senza data e senza profondita'");
    }
    return {};
}

// A line of the message, set off by a blank on each side as the program's
// messages are.
QString line(const QString& text) { return u' ' + text + u' '; }

} // namespace

// Gives a phrase without a capital or full stop, because importMessage() puts it after "non
// importato: ".
QString whyNotImported(const uddf::ImportFailure& f) {
    using uddf::FailureKind;
    // A line number of 0 or less means no position is known, and the phrase then ends without one.
    // It is appended after arg() has run, so it takes no part in the substitution.
    const QString where = f.line > 0 ? QStringLiteral(" (riga %1)").arg(f.line) : QString();
    switch (f.kind) {
    case FailureKind::CannotOpen:
        // A code of 0 carries no system error to explain, so a general phrase stands in.
        return f.code != 0 ? logbook::failureReason(f.code) : QStringLiteral("il file non si puo' leggere");
    case FailureKind::NotAFile:
        // Here a code of 0 means a folder; other codes are put into words by notAFileWords().
        return QStringLiteral("e' %1").arg(f.code == 0 ? QStringLiteral("una cartella")
                                                       : logbook::notAFileWords(f.code));
    case FailureKind::TooLarge:
        return QStringLiteral("il file e' piu' grande dei %1 che si possono importare")
            .arg(mebibytes(uddf::MaxInputBytes));
    case FailureKind::NotWellFormed: return QStringLiteral("non e' un documento XML valido") + where;
    case FailureKind::TooDeep:
        return QStringLiteral("ha elementi annidati per piu' di %1 livelli").arg(uddf::MaxDepth) + where;
    case FailureKind::TextTooLong:
        return QStringLiteral("contiene un testo piu' lungo di %1").arg(mebibytes(uddf::MaxTokenBytes)) + where;
    case FailureKind::TooMuchExpansion:
        return QStringLiteral("le sue entita' aggiungono piu' di %1 di testo").arg(mebibytes(uddf::MaxEntityChars)) +
               where;
    case FailureKind::DoctypeNotRead:
        return QStringLiteral("il tipo di documento dichiara cio' che l'importazione non legge") + where;
    case FailureKind::TooManySites:
        return QStringLiteral("nomina piu' di %1 siti d'immersione").arg(uddf::MaxSites) + where;
    case FailureKind::NotUddf:
        return QStringLiteral("non e' un file UDDF: il suo elemento radice e' <%1>").arg(f.details) + where;
    case FailureKind::NoDive: return QStringLiteral("non contiene immersioni");
    case FailureKind::CannotWrite:
        // Both values go into one arg() call: with two chained calls, a "%2" inside the file name
        // would be replaced by the reason.
        return QStringLiteral("impossibile registrare %1: %2").arg(f.fileName, logbook::failureReason(f.code));
    case FailureKind::LogbookBusy: return QStringLiteral("il registro era occupato da un altro programma");
    case FailureKind::OutOfMemory: return QStringLiteral("memoria insufficiente");
    }
    return {};
}

// The order of the lines is fixed: dives added, dives already there, dives skipped, diver data,
// then files that failed. The first line appears even when nothing was added, so the message is
// never empty.
QString importMessage(const QList<uddf::FileImport>& imports) {
    const uddf::ImportSummary s = uddf::summarize(imports);
    QStringList lines;
    lines << line(s.added == 0 ? QStringLiteral("Nessuna immersione aggiunta")
                               : count(s.added, "immersione aggiunta", "immersioni aggiunte"));
    // The dives the logbook had, one line for each way they were the same.
    for (const auto& [sameness, words] :
         {std::pair{uddf::Sameness::TextsAndProfile, "(stessi dati, stesso profilo)"},
          std::pair{uddf::Sameness::DateTimeAndProfile, "(stessa data e ora, stesso profilo)"}}) {
        // Counted over all files together: two files with 2 and 3 such dives give one line saying
        // 5. A count of 0 gives no line.
        qsizetype n = 0;
        for (const uddf::FileImport& i : imports)
            n += std::count_if(i.alreadyThere.cbegin(), i.alreadyThere.cend(),
                               [sameness](const uddf::PresentDive& d) { return d.sameness == sameness; });
        if (n > 0)
            lines << line(count(n, "immersione era gia' nel registro ", "immersioni erano gia' nel registro ") +
                          QLatin1String(words));
    }
    // The dives left out, one line for each reason, in the order the reasons first come.
    QList<std::pair<uddf::SkipReason, int>> skipped;
    bool personal = false, equipment = false;
    for (const uddf::FileImport& i : imports) {
        for (const uddf::SkippedDive& d : i.skipped) {
            // A linear search in a list keeps the order of first appearance, which a map sorted by
            // key would lose.
            auto it = std::find_if(skipped.begin(), skipped.end(), [&d](const auto& p) { return p.first == d.reason; });
            if (it == skipped.end())
                skipped.append({d.reason, 1});
            else
                ++it->second;
        }
        // The flags gather over all files, so each of the two lines below appears at most once
        // however many files brought such data.
        personal = personal || i.diverFiles.contains(logbook::PersonalFile);
        equipment = equipment || i.diverFiles.contains(logbook::EquipmentFile);
    }
    for (const auto& [reason, n] : std::as_const(skipped))
        lines << line(count(n, "immersione saltata: ", "immersioni saltate: ") + skipWords(reason));
    if (personal) lines << line(QStringLiteral("Dati personali del diver aggiunti"));
    if (equipment) lines << line(QStringLiteral("Attrezzatura del diver aggiunta"));
    // Failures are not merged: each failed file gets its own line with its name and reason.
    for (const uddf::FileImport& i : imports)
        if (i.failure)
            lines << line(QStringLiteral("%1 non importato: %2").arg(i.shownName, whyNotImported(*i.failure)));
    return lines.join(u'\n');
}

// With no files nothing is imported and no message appears.
void importAndTell(const QList<QByteArray>& files, QWidget* parent) {
    if (files.isEmpty()) return;
    QStringList shown;
    // The decoded name is for display only; the import gets the paths as bytes. "/a/b.uddf" shows
    // as "b.uddf", and a path without a slash shows whole, since lastIndexOf() gives -1 and the
    // cut starts at 0. The two lists must stay in the same order.
    for (const QByteArray& f : files) shown << QFile::decodeName(f.mid(f.lastIndexOf('/') + 1));
    ui::showMessage(parent, importMessage(uddf::importFiles(files, shown)));
}

} // namespace shell
