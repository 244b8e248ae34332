// abissol-uddf: moves an Abissol Book logbook to UDDF 3.2 and back.
//
//   abissol-uddf [--logbook DIR] export OUT.uddf
//   abissol-uddf [--logbook DIR] import IN.uddf...
//
// Exit status: 0 done, 1 a file could not be written or read, 2 wrong usage.

#include "uddf/export.h"
#include "uddf/import.h"

#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "logbook/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

#ifndef ABISSOL_VERSION
#define ABISSOL_VERSION "0"
#endif

namespace {

constexpr int Done = 0, Failed = 1, Usage = 2;

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

const char* const Help =
    "Usage: abissol-uddf [--logbook DIR] export OUT.uddf\n"
    "       abissol-uddf [--logbook DIR] import IN.uddf...\n"
    "\n"
    "Moves an Abissol Book logbook to UDDF 3.2 (Universal Dive Data Format), which\n"
    "other dive logbooks and dive computers' programs read and write, and back.\n"
    "\n"
    "  export OUT.uddf   write every dive of the logbook and the diver's data to\n"
    "                    OUT.uddf; the logbook is not changed\n"
    "  import IN.uddf... add every dive of each file to the logbook as a new dive,\n"
    "                    named after its date and time; no file is ever replaced,\n"
    "                    and a file that cannot be read adds nothing\n"
    "\n"
    "Options:\n"
    "  --logbook DIR     the logbook folder (default: the current folder)\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be written or read, 2 wrong usage.\n"
    "See abissol-uddf(1).\n";

int usage(const QString& problem) {
    err() << "abissol-uddf: " << problem << "\n"
          << "Try 'abissol-uddf --help' for more information.\n";
    err().flush();
    return Usage;
}

// A name the logbook itself uses, in the logbook folder: writing the export there would
// replace a dive or diver file, or add a dive that is none. In any letter case, as the
// logbook finds its files (PROVA.DAT, DATIPER.DOT: copied from Windows).
bool isLogbookFile(const QString& outFile) {
    QFileInfo out(outFile);
    // The export is written through a link (QSaveFile replaces what it leads to): judge the
    // file it leads to, also when that does not exist yet.
    if (out.isSymLink()) {
        const QString target = out.canonicalFilePath();
        out = QFileInfo(target.isEmpty() ? out.symLinkTarget() : target);
    }
    if (QFileInfo(out.absolutePath()).canonicalFilePath() != QDir::current().canonicalPath())
        return false;
    const QString name = out.fileName();
    const auto is = [&name](const QString& logbookName) {
        return name.compare(logbookName, Qt::CaseInsensitive) == 0;
    };
    return name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".grf"), Qt::CaseInsensitive) || is(logbook::PersonalFile) ||
           is(logbook::EquipmentFile) || is(logbook::HandOffFile) || is(logbook::SampleProfile);
}

int runExport(const QString& outFile) {
    if (isLogbookFile(outFile))
        return usage(QStringLiteral("%1 is a name the logbook uses; export to another name")
                         .arg(QDir::toNativeSeparators(outFile)));
    QStringList problems;
    const QList<uddf::LogbookDive> dives = uddf::readDives(&problems);
    const uddf::DiverFiles diver = uddf::readDiverFiles();
    for (const QString& p : std::as_const(problems))
        err() << "abissol-uddf: warning: " << p << "\n";

    QSaveFile file(outFile);
    if (!file.open(QIODevice::WriteOnly)) {
        err() << "abissol-uddf: " << QDir::toNativeSeparators(outFile) << ": "
              << file.errorString() << "\n";
        return Failed;
    }
    if (!uddf::writeUddf(&file, dives, diver) || !file.commit()) {
        err() << "abissol-uddf: " << QDir::toNativeSeparators(outFile) << ": "
              << (file.errorString().isEmpty() ? QStringLiteral("write error") : file.errorString())
              << "\n";
        return Failed;
    }
    out() << "exported " << dives.size() << (dives.size() == 1 ? " dive" : " dives") << " to "
          << QDir::toNativeSeparators(outFile) << "\n";
    return Done;
}

int runImport(const QStringList& files, const QStringList& shownNames) {
    QList<uddf::FileImport> results;
    for (qsizetype i = 0; i < files.size(); ++i) {
        results.append(uddf::importFile(files[i], shownNames[i]));
        const uddf::FileImport& result = results.last();
        for (const QString& line : uddf::resultLines(result))
            out() << line << "\n";
        out().flush();
        if (result.failed()) {
            err() << "abissol-uddf: " << uddf::failureText(result) << "\n";
            err().flush();
        }
    }
    const uddf::ImportSummary summary = uddf::summarize(results);
    out() << uddf::summaryText(summary) << "\n";
    return summary.failedFiles > 0 ? Failed : Done;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("abissol-uddf"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ABISSOL_VERSION));

    QString logbookDir;
    bool logbookSet = false;
    QStringList words;
    const QStringList args = QCoreApplication::arguments();
    bool optionsDone = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (optionsDone || !a.startsWith(u'-') || a == QLatin1String("-")) {
            words.append(a);
        } else if (a == QLatin1String("--")) {
            optionsDone = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            out() << Help;
            return Done;
        } else if (a == QLatin1String("-V") || a == QLatin1String("--version")) {
            out() << "abissol-uddf " << ABISSOL_VERSION << "\n";
            return Done;
        } else if (a == QLatin1String("--logbook")) {
            if (i + 1 >= args.size()) return usage(QStringLiteral("--logbook needs a folder"));
            logbookDir = args[++i];
            logbookSet = true;
        } else if (a.startsWith(QLatin1String("--logbook="))) {
            logbookDir = a.mid(10);
            logbookSet = true;
        } else {
            return usage(QStringLiteral("unknown option '%1'").arg(a));
        }
    }
    // An empty folder name (a script's unset variable) would silently mean the current folder.
    if (logbookSet && logbookDir.isEmpty()) return usage(QStringLiteral("--logbook needs a folder"));
    if (words.isEmpty()) return usage(QStringLiteral("no command given (export or import)"));
    const QString command = words.takeFirst();
    if (command != QLatin1String("export") && command != QLatin1String("import"))
        return usage(QStringLiteral("unknown command '%1'").arg(command));
    if (command == QLatin1String("export") && words.size() != 1)
        return usage(QStringLiteral("export takes one file name"));
    if (command == QLatin1String("import") && words.isEmpty())
        return usage(QStringLiteral("import takes one or more file names"));

    // File names are taken from where the command was given, before entering the logbook.
    QStringList files;
    for (const QString& w : std::as_const(words))
        files.append(QFileInfo(w).absoluteFilePath());
    if (!logbookDir.isEmpty()) {
        const QFileInfo dir(logbookDir);
        if (!dir.isDir() || !QDir::setCurrent(logbookDir)) {
            err() << "abissol-uddf: " << logbookDir << ": not a folder that can be entered\n";
            return Failed;
        }
    }
    if (command == QLatin1String("export")) return runExport(files.first());
    return runImport(files, words);
}
