#include "uddf/importresult.h"

#include "logbook/failure.h"

namespace uddf {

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

QString notAFileWords(int kind) {
    switch (logbook::FileKind(kind)) {
    case logbook::FileKind::Pipe: return QStringLiteral("a pipe");
    case logbook::FileKind::CharacterDevice:
    case logbook::FileKind::BlockDevice: return QStringLiteral("a device");
    case logbook::FileKind::Socket: return QStringLiteral("a socket");
    case logbook::FileKind::Other: break;
    }
    return kind == 0 ? QStringLiteral("a folder") : QStringLiteral("a special file");
}

QString mebibytes(qint64 bytes) {
    return bytes >= (qint64(1) << 30) ? QStringLiteral("%1 GiB").arg(bytes >> 30)
                                      : QStringLiteral("%1 MiB").arg(bytes >> 20);
}

// The logbook's failure codes in words.
QString codeWords(int code) {
    switch (code) {
    case logbook::FileNotFound: return QStringLiteral("no such file");
    case logbook::DeviceIO: return QStringLiteral("input/output error");
    case logbook::DiskFull: return QStringLiteral("no space left on the device");
    case logbook::BadFileName: return QStringLiteral("a name no file can have");
    case logbook::PermissionDenied: return QStringLiteral("permission denied");
    case logbook::PathFileAccess: return QStringLiteral("a folder or something else stands there");
    case logbook::PathNotFound: return QStringLiteral("no such folder");
    case logbook::Unencodable: return QStringLiteral("a text Windows-1252 cannot hold");
    case logbook::LineEndInText: return QStringLiteral("a text holding a line end");
    case logbook::NotAFile: return QStringLiteral("not a regular file");
    case logbook::FileTooLarge: return QStringLiteral("too large");
    case logbook::SyncFailed: return QStringLiteral("the disk failed to store it");
    default: return QStringLiteral("error %1").arg(code);
    }
}

} // namespace

QString failureWords(const ImportFailure& f) {
    switch (f.kind) {
    case FailureKind::CannotOpen:
        return f.details.isEmpty() ? codeWords(f.code) : f.details;
    case FailureKind::NotAFile:
        return QStringLiteral("not a regular file (%1)").arg(notAFileWords(f.code));
    case FailureKind::TooLarge:
        return QStringLiteral("larger than the %1 an import reads").arg(mebibytes(MaxInputBytes));
    case FailureKind::NotWellFormed:
        return QStringLiteral("not well-formed XML (%1)").arg(f.details);
    case FailureKind::TooDeep:
        return QStringLiteral("elements nested more than %1 deep").arg(MaxDepth);
    case FailureKind::TextTooLong:
        return QStringLiteral("a text or tag longer than %1").arg(mebibytes(MaxTokenBytes));
    case FailureKind::TooMuchExpansion:
        return QStringLiteral("entity references that add more than %1 of text")
            .arg(mebibytes(MaxEntityChars));
    case FailureKind::NotUddf:
        return QStringLiteral("not a UDDF file (its root element is <%1>)").arg(f.details);
    case FailureKind::NoDive:
        return QStringLiteral("no dive in this file");
    case FailureKind::CannotWrite:
        return QStringLiteral("cannot write %1: %2").arg(f.fileName, codeWords(f.code));
    case FailureKind::LogbookBusy:
        return QStringLiteral("another program kept the logbook busy");
    }
    return {};
}

QString failureText(const FileImport& file) {
    if (!file.failure) return {};
    const QString where = file.failure->line > 0
                              ? QStringLiteral("%1:%2").arg(file.shownName).arg(file.failure->line)
                              : file.shownName;
    return QStringLiteral("%1: %2; nothing imported from it").arg(where, failureWords(*file.failure));
}

QStringList resultLines(const FileImport& file) {
    QStringList lines;
    if (file.failed()) return lines;
    for (const QString& name : file.added)
        lines.append(QStringLiteral("added %1 from %2").arg(name, file.shownName));
    for (const PresentDive& d : file.alreadyThere)
        lines.append(QStringLiteral("already there %1 from %2").arg(d.dataFile, file.shownName));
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
