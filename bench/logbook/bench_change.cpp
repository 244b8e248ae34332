// Measures the changes of the logbook folder (logbook/change.h), each against a baseline
// taken in the same run, in the same kind of folder:
//   save        one dive saved over an existing one in a logbook of 10,000 dives (saveDive:
//               the lock, both files written beside their places and synced, the old ones
//               kept, the intent record, both renames and the folder's syncs), once in a
//               folder this program changed last and once after another program changed it
//               (the lock then looks at every entry for a crashed change first), against the
//               bare durable replace of two files (both written beside their places and
//               synced, renamed, the folder synced once);
//   import      one change of 10,000 new dives (addDive, commit) into an empty folder, in a
//               child process, with its peak memory, against writing the same 20,000 files
//               plainly and syncing the file system once.
// The logbook lies in the temporary folder (TMPDIR): its file system's syncs set the pace.
//
//   bench_change [runs]      (default 11 runs of the save, 3 of the import)

#include "benchsupport.h"

#include "logbook/change.h"
#include "logbook/divefiles.h"
#include "logbook/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using bench::median;

namespace {

constexpr int LogbookSize = 10000;

QStringList fields(int d) {
    return {QStringLiteral("Secca %1").arg(d),
            "Capo Noli",
            "12/07/1998",
            "calmo",
            "15",
            "18",
            "200",
            "50",
            "24.5",
            "S",
            QStringLiteral("Immersione numero %1, cernie e saraghi").arg(d)};
}

QStringList cells(int d) {
    QStringList c;
    for (int i = 0; i < logbook::ProfileCellCount; ++i) c << QString::number((d + i * 7) % 40);
    return c;
}

// Writes the file beside its place and syncs it; false on failure.
bool writeSynced(const QByteArray& name, const QByteArray& bytes) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The bare durable replace of a dive's two files.
bool plainSave(const QByteArray& data, const QByteArray& profile) {
    if (!writeSynced("plain.dat.new", data) || !writeSynced("plain.grf.new", profile)) return false;
    if (::rename("plain.dat.new", "plain.dat") != 0 || ::rename("plain.grf.new", "plain.grf") != 0) return false;
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    return ok;
}

// In a child: one change of LogbookSize new dives in the current folder; prints its time
// and its peak memory.
int importChild() {
    QElapsedTimer t;
    t.start();
    logbook::FolderLock lock;
    logbook::Change change(lock);
    for (int d = 0; d < LogbookSize; ++d)
        logbook::addDive(change, QStringLiteral("2024-07-12_1030"), fields(d), cells(d));
    change.commit();
    std::printf("%.3f %ld\n", t.nsecsElapsed() / 1e6, bench::peakKilobytes());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--import") return importChild();
    const int runs = bench::runsFromArguments(argc, argv, 11);
    const int importRuns = qMax(1, (runs + 3) / 4);

    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const QString logbookDir = work.filePath(QStringLiteral("logbook"));
    QDir().mkpath(logbookDir);
    QDir::setCurrent(logbookDir);
    {
        logbook::FolderLock lock;
        logbook::Change change(lock);
        for (int d = 0; d < LogbookSize; ++d)
            logbook::addDive(change, QStringLiteral("immersione"), fields(d), cells(d));
        change.commit();
    }
    const QByteArray data = logbook::quotedRecord("plain.dat", fields(1)),
                     profile = logbook::zonedRecord("plain.grf", cells(1));

    // The plain replace in a folder of its own beside the logbook, so that the logbook is
    // changed by the saves alone.
    const QString plainDir = work.filePath(QStringLiteral("plain"));
    QDir().mkpath(plainDir);
    QList<double> save, saveAfterOther, lookOnly, plain;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        logbook::saveDive(QStringLiteral("immersione_500"), fields(i), cells(i));
        save << t.nsecsElapsed() / 1e6;

        // Another program (here: a file written by hand) changed the folder since: the
        // lock then looks at every entry for a crashed change first.
        QFile other(QStringLiteral("altro.txt"));
        if (!other.open(QIODevice::WriteOnly)) return 1;
        other.close();
        t.restart();
        logbook::saveDive(QStringLiteral("immersione_501"), fields(i), cells(i));
        saveAfterOther << t.nsecsElapsed() / 1e6;
        QFile::remove(QStringLiteral("altro.txt"));
        t.restart();
        logbook::recover();
        lookOnly << t.nsecsElapsed() / 1e6;

        QDir::setCurrent(plainDir);
        t.restart();
        if (!plainSave(data, profile)) return 1;
        plain << t.nsecsElapsed() / 1e6;
        QDir::setCurrent(logbookDir);
    }

    // The import, each run into a folder of its own.
    QList<double> import, plainWrite;
    long memory = 0;
    QList<QByteArray> names, bytes;
    for (int d = 0; d < LogbookSize; ++d) {
        const QString base = QStringLiteral("2024-07-12_1030") + (d ? QStringLiteral("_%1").arg(d + 1) : QString());
        names << QFile::encodeName(logbook::dataFileName(base)) << QFile::encodeName(logbook::profileFileName(base));
        bytes << logbook::quotedRecord(logbook::dataFileName(base), fields(d))
              << logbook::zonedRecord(logbook::profileFileName(base), cells(d));
    }
    for (int i = 0; i < importRuns; ++i) {
        // Each of the two goes first by turns: the file system's state after the other weighs.
        const auto plainRun = [&] {
            const QString plainInto = work.filePath(QStringLiteral("plain%1").arg(i));
            QDir().mkpath(plainInto);
            QDir::setCurrent(plainInto);
            QElapsedTimer t;
            t.start();
            for (qsizetype k = 0; k < names.size(); ++k) {
                const int fd = ::open(names[k].constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0 || ::write(fd, bytes[k].constData(), size_t(bytes[k].size())) != bytes[k].size())
                    return false;
                ::close(fd);
            }
            const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir < 0 || ::syncfs(dir) != 0) return false;
            ::close(dir);
            plainWrite << t.nsecsElapsed() / 1e6;
            QDir::setCurrent(logbookDir);
            return true;
        };
        if (i % 2 == 0 && !plainRun()) return 1;
        const QString into = work.filePath(QStringLiteral("import%1").arg(i));
        QDir().mkpath(into);
        QProcess child;
        child.setWorkingDirectory(into);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--import")});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) return 1;
        const QList<QByteArray> got = child.readAllStandardOutput().trimmed().split(' ');
        import << got.value(0).toDouble();
        memory = qMax(memory, got.value(1).toLong());
        if (QDir(into).entryList(QDir::Files).size() != 2 * LogbookSize) return 1;

        if (i % 2 == 1 && !plainRun()) return 1;
    }

    std::printf("runs: %d saves, %d imports; a logbook of %d dives in %s\n", runs, importRuns, LogbookSize,
                qPrintable(QDir::tempPath()));
    std::printf("save over a dive              %8.2f ms\n", median(save));
    std::printf("  the folder changed by another since %5.2f ms (the look for a crashed change: %.2f ms)\n",
                median(saveAfterOther), median(lookOnly));
    std::printf("plain durable replace of two  %8.2f ms\n", median(plain));
    std::printf("import of %d dives (1 change) %8.1f ms, peak memory %ld kB\n", LogbookSize, median(import), memory);
    std::printf("plain write of %d files, syncfs %6.1f ms\n", 2 * LogbookSize, median(plainWrite));
    std::printf("ratio save / plain replace    %8.2f\n", median(save) / median(plain));
    std::printf("ratio import / plain write    %8.2f\n", median(import) / median(plainWrite));
    return 0;
}
