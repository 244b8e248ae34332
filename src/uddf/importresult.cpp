/*
 * Turns the outcome of an import into numbers and English text, without touching the logbook or
 * keeping state between calls. Per file there are two exclusive paths: a failed file is told by
 * failureText(), which wraps the reason from failureWords(), and gives no result lines, while an
 * imported one is told by resultLines() and gives an empty failure text. Across files, summarize()
 * adds up the counts that summaryText() puts into one sentence.
 */
#include "uddf/importresult.h"

#include "logbook/failure.h"

namespace uddf {

// A failed file counts in files and failedFiles only; the continue keeps its lists out of the dive
// totals. Personal and equipment files are not counted as added, though resultLines() names them.
ImportSummary summarize(const QList<FileImport>& files) {
    ImportSummary s;
    for (const FileImport& f : files) {
        ++s.files;
        if (f.failed()) {
            ++s.failedFiles;
            continue;
        }
        s.added += int(f.added.size());
        s.alreadyThere += int(f.alreadyThere.size());
        s.skipped += int(f.skipped.size());
    }
    return s;
}

namespace {

QString mebibytes(qint64 bytes) {
    return bytes >= (qint64(1) << 30) ? QStringLiteral("%1 GiB").arg(bytes >> 30)
                                      : QStringLiteral("%1 MiB").arg(bytes >> 20);
}

} // namespace

// Which members of the failure count depends on its kind: details, code and fileName are read only
// in the cases that use them. The limits are put in from their constants, so the words follow when
// a limit changes.
QString failureWords(const ImportFailure& f) {
    switch (f.kind) {
    case FailureKind::CannotOpen:
        // Details, when present, win over the system's error code.
        return f.details.isEmpty() ? logbook::failureReason(f.code, logbook::Language::English) : f.details;
    case FailureKind::NotAFile:
        // Code 0 stands for a folder here; any other code is put into words by the logbook.
        return QStringLiteral("not a regular file (%1)")
            .arg(f.code == 0 ? QStringLiteral("a folder") : logbook::notAFileWords(f.code, logbook::Language::English));
    case FailureKind::TooLarge:
        return QStringLiteral("larger than the %1 an import reads").arg(mebibytes(MaxInputBytes));
    case FailureKind::NotWellFormed: return QStringLiteral("not well-formed XML (%1)").arg(f.details);
    case FailureKind::TooDeep: return QStringLiteral("elements nested more than %1 deep").arg(MaxDepth);
    case FailureKind::TextTooLong: return QStringLiteral("a text or tag longer than %1").arg(mebibytes(MaxTokenBytes));
    case FailureKind::TooMuchExpansion:
        return QStringLiteral("entity references that add more than %1 of text, %2 times the document's own")
            .arg(mebibytes(MaxEntityChars))
            .arg(MaxEntityAmplification);
    case FailureKind::DoctypeNotRead:
        return QStringLiteral("a document type with attribute defaults or parameter entities, "
                              "which an import does not expand");
    case FailureKind::TooManySites:
        return QStringLiteral("more than %1 dive sites, or more than %2 of their names")
            .arg(MaxSites)
            .arg(mebibytes(MaxSiteChars));
    case FailureKind::NotUddf: return QStringLiteral("not a UDDF file (its root element is <%1>)").arg(f.details);
    case FailureKind::NoDive: return QStringLiteral("no dive in this file");
    case FailureKind::CannotWrite:
        // Both texts go into one arg() call, so a "%2" within the file name is not taken for a
        // place to fill.
        return QStringLiteral("cannot write %1: %2")
            .arg(f.fileName, logbook::failureReason(f.code, logbook::Language::English));
    case FailureKind::LogbookBusy: return QStringLiteral("another program kept the logbook busy");
    case FailureKind::OutOfMemory: return QStringLiteral("out of memory");
    }
    return {};
}

QString failureText(const FileImport& file) {
    if (!file.failure) return {};
    const QString where =
        file.failure->line > 0 ? QStringLiteral("%1:%2").arg(file.shownName).arg(file.failure->line) : file.shownName;
    return QStringLiteral("%1: %2; nothing imported from it").arg(where, failureWords(*file.failure));
}

// The order is fixed: dives added, dives already there, dives skipped, then the diver's own files.
// Within a group the lines keep the order of the lists.
QStringList resultLines(const FileImport& file) {
    QStringList lines;
    if (file.failed()) return lines;
    for (const QString& name : file.added) lines.append(QStringLiteral("added %1 from %2").arg(name, file.shownName));
    for (const PresentDive& d : file.alreadyThere)
        lines.append(
            QStringLiteral("already there %1 from %2 (%3)").arg(d.dataFile, file.shownName, samenessWords(d.sameness)));
    for (const SkippedDive& d : file.skipped) {
        QString why;
        switch (d.reason) {
        case SkipReason::Placeholder: why = QStringLiteral("no waypoint, no date and no depth"); break;
        }
        lines.append(QStringLiteral("skipped a dive from %1:%2: %3").arg(file.shownName).arg(d.line).arg(why));
    }
    for (const QString& name : file.diverFiles)
        lines.append(QStringLiteral("added %1 from %2").arg(name, file.shownName));
    return lines;
}

QString samenessWords(Sameness sameness) {
    switch (sameness) {
    case Sameness::TextsAndProfile: return QStringLiteral("same texts and profile");
    case Sameness::DateTimeAndProfile: return QStringLiteral("same date, time and profile");
    }
    return {};
}

// With one dive added, two skipped and one failed file: "1 dive added, 0 already there, 2 skipped;
// 1 file not imported". The last part appears only when a file failed.
QString summaryText(const ImportSummary& s) {
    QString text = QStringLiteral("%1 %2 added, %3 already there, %4 skipped")
                       .arg(s.added)
                       .arg(s.added == 1 ? QStringLiteral("dive") : QStringLiteral("dives"))
                       .arg(s.alreadyThere)
                       .arg(s.skipped);
    if (s.failedFiles > 0)
        text += QStringLiteral("; %1 %2 not imported")
                    .arg(s.failedFiles)
                    .arg(s.failedFiles == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    return text;
}

} // namespace uddf
