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

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sys/stat.h>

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

const char* const Help = "Usage: abissol-uddf [--logbook DIR] export OUT.uddf\n"
                         "       abissol-uddf [--logbook DIR] import IN.uddf...\n"
                         "\n"
                         "Moves an Abissol Book logbook to UDDF 3.2 (Universal Dive Data Format), which\n"
                         "other dive logbooks and dive computers' programs read and write, and back.\n"
                         "\n"
                         "  export OUT.uddf   write every dive of the logbook and the diver's data to\n"
                         "                    OUT.uddf; the logbook is not changed\n"
                         "  import IN.uddf... add every dive of each file to the logbook as a new dive,\n"
                         "                    named after its date and time, unless the logbook has it\n"
                         "                    already; no file is ever replaced, and a file that cannot\n"
                         "                    be read adds nothing\n"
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

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The file an export to outFile replaces: the file a link leads to, also when that does not
// exist yet.
QString replacedFile(const QString& outFile) {
    QString target = QFileInfo(outFile).absoluteFilePath();
    for (int hops = 0; hops < 40 && QFileInfo(target).isSymLink(); ++hops) target = QFileInfo(target).symLinkTarget();
    return target;
}

// A name the logbook itself uses, in the logbook folder: writing the export there would
// replace a dive or diver file, or add a dive that is none. The folder is the same when it is
// the same folder on the disk (device and inode), whatever path leads to it (a second link, a
// bind mount); the name in any letter case, as the logbook finds its files (PROVA.DAT,
// DATIPER.DOT: copied from Windows).
bool isLogbookFile(const QString& target) {
    const QFileInfo out(target);
    struct stat folder, logbookFolder;
    if (::stat(QFile::encodeName(out.absolutePath()).constData(), &folder) != 0 || ::stat(".", &logbookFolder) != 0)
        return false;
    if (folder.st_dev != logbookFolder.st_dev || folder.st_ino != logbookFolder.st_ino) return false;
    const QString name = out.fileName();
    const auto is = [&name](const QString& logbookName) { return name.compare(logbookName, Qt::CaseInsensitive) == 0; };
    return name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".grf"), Qt::CaseInsensitive) || is(logbook::PersonalFile) ||
           is(logbook::EquipmentFile) || is(logbook::HandOffFile) || is(logbook::SampleProfile);
}

// What stands at target when it is there and is not a regular file ("a pipe"); empty otherwise.
QString notARegularFile(const QString& target) {
    struct stat st;
    if (::stat(QFile::encodeName(target).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return QStringLiteral("a folder");
    logbook::FileKind kind = logbook::FileKind::Other;
    if (S_ISFIFO(st.st_mode))
        kind = logbook::FileKind::Pipe;
    else if (S_ISCHR(st.st_mode))
        kind = logbook::FileKind::CharacterDevice;
    else if (S_ISBLK(st.st_mode))
        kind = logbook::FileKind::BlockDevice;
    else if (S_ISSOCK(st.st_mode))
        kind = logbook::FileKind::Socket;
    return logbook::notAFileWords(int(kind), logbook::Language::English);
}

int runExport(const QString& outFile) {
    const QString target = replacedFile(outFile);
    if (isLogbookFile(target))
        return usage(QStringLiteral("%1 is a name the logbook uses; export to another name").arg(shown(outFile)));
    // A pipe or a device (/dev/null as root) is not replaced with a file.
    if (const QString what = notARegularFile(target); !what.isEmpty()) {
        err() << "abissol-uddf: " << shown(outFile) << ": not a regular file (" << what << "); nothing exported\n";
        return Failed;
    }
    QStringList problems, leftOut;
    const QList<uddf::LogbookDive> dives = uddf::readDives(&problems, &leftOut);
    const uddf::DiverFiles diver = uddf::readDiverFiles();
    for (const QString& p : std::as_const(problems)) err() << "abissol-uddf: warning: " << p << "\n";
    for (const QString& l : std::as_const(leftOut)) err() << "abissol-uddf: " << l << "; the dive is left out\n";

    if (const auto failure = uddf::writeUddfFile(outFile, dives, diver)) {
        err() << "abissol-uddf: " << shown(failure->fileName) << ": cannot be written: " << failure->reason
              << "; nothing exported\n";
        return Failed;
    }
    out() << "exported " << dives.size() << (dives.size() == 1 ? " dive" : " dives") << " to " << shown(outFile)
          << "\n";
    return leftOut.isEmpty() ? Done : Failed;
}

int runImport(const QList<QByteArray>& files, const QStringList& shownNames) {
    QList<uddf::FileImport> results;
    for (qsizetype i = 0; i < files.size(); ++i) {
        results.append(uddf::importFile(files[i], shownNames[i]));
        const uddf::FileImport& result = results.last();
        for (const QString& line : uddf::resultLines(result)) out() << line << "\n";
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

    // The help is the program's own text (above); the parser only takes the words apart.
    QCommandLineParser parser;
    const QCommandLineOption logbookOption(QStringLiteral("logbook"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption versionOption({QStringLiteral("V"), QStringLiteral("version")}, QString());
    parser.addOptions({logbookOption, helpOption, versionOption});
    if (!parser.parse(QCoreApplication::arguments())) {
        if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
            const QString& name = unknown.first();
            return usage(QStringLiteral("unknown option '%1%2'").arg(name.size() == 1 ? "-" : "--", name));
        }
        if (parser.errorText().contains(QLatin1String("logbook")))
            return usage(QStringLiteral("--logbook needs a folder"));
        return usage(parser.errorText());
    }
    if (parser.isSet(helpOption)) {
        out() << Help;
        return Done;
    }
    if (parser.isSet(versionOption)) {
        out() << "abissol-uddf " << ABISSOL_VERSION << "\n";
        return Done;
    }
    // An empty folder name (a script's unset variable) would silently mean the current folder.
    const QString logbookDir = parser.value(logbookOption);
    if (parser.isSet(logbookOption) && logbookDir.isEmpty()) return usage(QStringLiteral("--logbook needs a folder"));
    QStringList words = parser.positionalArguments();
    if (words.isEmpty()) return usage(QStringLiteral("no command given (export or import)"));
    const QString command = words.takeFirst();
    if (command != QLatin1String("export") && command != QLatin1String("import"))
        return usage(QStringLiteral("unknown command '%1'").arg(command));
    if (command == QLatin1String("export") && words.size() != 1)
        return usage(QStringLiteral("export takes one file name"));
    if (command == QLatin1String("import") && words.isEmpty())
        return usage(QStringLiteral("import takes one or more file names"));

    // File names are taken from where the command was given, before entering the logbook; the
    // files to import by their bytes, whatever their encoding.
    QStringList files;
    for (const QString& w : std::as_const(words)) files.append(QFileInfo(w).absoluteFilePath());
    QList<QByteArray> imported = uddf::argumentBytes(parser.positionalArguments(), argc, argv);
    imported.removeFirst(); // the command
    for (QByteArray& f : imported) f = uddf::absolutePath(f);
    if (!logbookDir.isEmpty()) {
        const QFileInfo dir(logbookDir);
        if (!dir.isDir() || !QDir::setCurrent(logbookDir)) {
            err() << "abissol-uddf: " << logbookDir << ": not a folder that can be entered\n";
            return Failed;
        }
    }
    if (command == QLatin1String("export")) return runExport(files.first());
    return runImport(imported, words);
}
