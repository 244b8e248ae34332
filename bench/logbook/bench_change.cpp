// Measures the changes of the logbook folder (logbook/change.h) against the plainest way to do
// the same work, in the same folder and the same run, the two interleaved (the program's run,
// the plain run, then the plain run first, ...), every figure as its median with its spread:
// [first–third quartile] and (least–most), and the ratio of each pair of runs.
//
// In logbooks of 1,000, 10,000 and 50,000 dives, the plain files in the same folder:
//   save      saveDive over an existing dive (the lock, both files written beside their places
//             and synced, the old ones kept, the record written and synced, both renames and
//             the folder's syncs), against the plain durable replace of two files: each written
//             from memory to a temporary file and synced, each renamed over its file, the
//             folder synced;
//   delete    deleteDive (both files to the Trash and the Trash's folders synced, under a
//             record), against moving two files to the Trash plainly: each file's .trashinfo
//             written and the file renamed into Trash/files, then Trash/info, Trash/files and
//             the folder synced once each;
//   filstamp  writeHandOff, what " &Carica " writes, against the plain durable replace of one
//             file.
// Then the writer's share of an import, at 10,000 and 50,000 dives, each run a child process
// with a folder of its own (its time from its first file to its last sync, and its peak
// memory):
//   change    every dive's two files (their bytes made in memory, as an import has them once
//             its dives are read) added to one Change with addNew, the diver's two files with
//             add, and committed;
//   addDive   the same through addDive from the dives' texts (the texts written as bytes too);
//   named     "change" in a process that may hold only 128 descriptors: every new file under a
//             temporary name, renamed into place (as on a file system without O_TMPFILE);
//   plain     the same files written with the same bytes under their names (O_CREAT|O_EXCL)
//             and the file system synced once (syncfs).
// The peak memory of "plain" is what the process takes without a change; the difference is
// the change's. The logbooks lie in the temporary folder (TMPDIR): its syncs set the pace.
//
//   bench_change [runs] [--sizes 1000,10000,50000] [--imports 10000,50000] [--import-runs n]
//                (default 11 runs of each change, 5 of each import)

#include "benchsupport.h"

#include "logbook/change.h"
#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "logbook/textfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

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

// The two files' bytes of dive d, as an import has them: texts already in Windows-1252.
QByteArray dataBytes(int d) {
    QList<QByteArray> t;
    for (const QString& f : fields(d)) t << f.toLatin1();
    return logbook::quotedLine(t);
}
QByteArray profileBytes(int d) {
    QList<QByteArray> t;
    for (int i = 0; i < logbook::ProfileCellCount; ++i) t << QByteArray::number((d + i * 7) % 40);
    return logbook::zonedLine(t);
}

// A figure's median, quartiles and extremes.
struct Spread {
    double median = 0, q1 = 0, q3 = 0, min = 0, max = 0;
};

Spread spreadOf(QList<double> v) {
    Spread s;
    if (v.isEmpty()) return s;
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) {
        const double i = q * double(v.size() - 1);
        const qsizetype lo = qsizetype(i);
        const qsizetype hi = qMin(lo + 1, v.size() - 1);
        return v[lo] + (v[hi] - v[lo]) * (i - double(lo));
    };
    s.median = at(0.5);
    s.q1 = at(0.25);
    s.q3 = at(0.75);
    s.min = v.front();
    s.max = v.back();
    return s;
}

QByteArray text(const Spread& s, const char* unit, int digits) {
    return QByteArray::number(s.median, 'f', digits) + ' ' + unit + " [" + QByteArray::number(s.q1, 'f', digits) + "–" +
           QByteArray::number(s.q3, 'f', digits) + "] (" + QByteArray::number(s.min, 'f', digits) + "–" +
           QByteArray::number(s.max, 'f', digits) + ")";
}

// The program's runs and the plain ones, pair by pair.
struct Pairs {
    QList<double> program, plain;
    void print(const char* what, const char* plainWhat, const char* unit = "ms", int digits = 2) const {
        QList<double> ratios;
        for (qsizetype i = 0; i < program.size() && i < plain.size(); ++i) ratios << program[i] / plain[i];
        std::printf("  %-34s %s\n", what, text(spreadOf(program), unit, digits).constData());
        std::printf("  %-34s %s\n", plainWhat, text(spreadOf(plain), unit, digits).constData());
        std::printf("  %-34s %s\n", "  ratio, run by run", text(spreadOf(ratios), "x", 2).constData());
    }
};

// Runs a then b, or b then a on odd runs, so that neither always meets the state the other
// leaves.
void interleaved(int run, const std::function<void()>& a, const std::function<void()>& b) {
    if (run % 2 == 0) {
        a();
        b();
    } else {
        b();
        a();
    }
}

double timed(const std::function<bool()>& f) {
    QElapsedTimer t;
    t.start();
    if (!f()) {
        std::fprintf(stderr, "bench_change: a run failed\n");
        std::exit(1);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

bool writeAll(int fd, const QByteArray& bytes) {
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

bool syncFolder(const char* path) {
    const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    return ok;
}

// Written to a temporary file beside name and synced, then renamed over it.
bool durablyReplaced(const QByteArray& name, const QByteArray& bytes) {
    const QByteArray temp = name + ".new";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool plainSave(const QByteArray& data, const QByteArray& profile) {
    return durablyReplaced("plain.dat", data) && durablyReplaced("plain.grf", profile) &&
           ::rename("plain.dat.new", "plain.dat") == 0 && ::rename("plain.grf.new", "plain.grf") == 0 &&
           syncFolder(".");
}

bool plainHandOff(const QByteArray& bytes) {
    return durablyReplaced("filstamp", bytes) && ::rename("filstamp.new", "filstamp") == 0 && syncFolder(".");
}

// Moves the files to the Trash as the desktop's Trash wants it, then syncs the three folders.
bool plainTrash(const QString& trash, const QStringList& names) {
    const QByteArray info = QFile::encodeName(trash + "/info"), files = QFile::encodeName(trash + "/files");
    for (const QString& name : names) {
        const QByteArray n = QFile::encodeName(name);
        const int fd = ::open(info + '/' + n + ".trashinfo", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const QByteArray description =
            "[Trash Info]\nPath=" + QFile::encodeName(QDir::current().filePath(name)) +
            "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + "\n";
        const bool ok = writeAll(fd, description);
        if (::close(fd) != 0 || !ok || ::rename(n.constData(), files + '/' + n) != 0) return false;
    }
    return syncFolder(info.constData()) && syncFolder(files.constData()) && syncFolder(".");
}

// A logbook of `dives` dives made in folder, written as one change.
void makeLogbook(const QString& folder, int dives) {
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    logbook::FolderLock lock;
    logbook::Change change(lock);
    for (int d = 0; d < dives; ++d)
        change.addNew(QStringLiteral("immersione"),
                      {{QStringLiteral(".dat"), dataBytes(d)}, {QStringLiteral(".grf"), profileBytes(d)}});
    change.commit();
}

void measureChanges(const QString& work, int dives, int runs) {
    const QString folder = work + QStringLiteral("/logbook%1").arg(dives);
    makeLogbook(folder, dives);
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QDir().mkpath(trash + "/info");
    QDir().mkpath(trash + "/files");
    if (!plainSave(dataBytes(1), profileBytes(1))) std::exit(1);
    Pairs save, remove, handOff;
    for (int i = 0; i < runs; ++i) {
        interleaved(
            i,
            [&] {
                save.program << timed([&] {
                    logbook::saveDive(QStringLiteral("immersione_%1").arg(dives / 2), fields(i), cells(i));
                    return true;
                });
            },
            [&] { save.plain << timed([&] { return plainSave(dataBytes(i), profileBytes(i)); }); });

        // A dive to delete, and two plain files to trash, in the same folder.
        const QString doomed = QStringLiteral("immersione_%1").arg(dives / 3 + i);
        const QString plain = QStringLiteral("plain%1").arg(i);
        if (!QFile::exists(doomed + ".dat")) std::exit(1);
        if (!durablyReplaced(QFile::encodeName(plain + ".dat"), dataBytes(i)) ||
            !durablyReplaced(QFile::encodeName(plain + ".grf"), profileBytes(i)) ||
            ::rename(QFile::encodeName(plain + ".dat.new").constData(), QFile::encodeName(plain + ".dat")) != 0 ||
            ::rename(QFile::encodeName(plain + ".grf.new").constData(), QFile::encodeName(plain + ".grf")) != 0)
            std::exit(1);
        interleaved(
            i,
            [&] {
                remove.program << timed([&] {
                    logbook::deleteDive(doomed + ".dat");
                    return true;
                });
            },
            [&] { remove.plain << timed([&] {
                      return plainTrash(trash, {plain + ".dat", plain + ".grf"});
                  }); });
        // The logbook keeps its size.
        logbook::saveDive(doomed, fields(i), cells(i));

        const QString loaded = QStringLiteral("immersione_%1.dat").arg(i + 1);
        const QByteArray handOffBytes = logbook::quotedRecord(logbook::HandOffFile, {loaded});
        interleaved(
            i,
            [&] {
                handOff.program << timed([&] {
                    logbook::writeHandOff(loaded);
                    return true;
                });
            },
            [&] { handOff.plain << timed([&] { return plainHandOff(handOffBytes); }); });
    }
    std::printf("a logbook of %d dives, %d runs:\n", dives, runs);
    save.print("save over a dive", "plain durable replace of two files");
    remove.print("delete a dive (to the Trash)", "plain move of two files to the Trash");
    handOff.print("filstamp (\" &Carica \")", "plain durable replace of one file");
    std::fflush(stdout);
    QDir::setCurrent(work);
    QDir(folder).removeRecursively();
    QDir(trash).removeRecursively();
}

// The base name addNew gives the dth dive of stem in an empty folder.
QString baseName(int d) {
    return d == 0 ? QStringLiteral("2024-07-12_1030") : QStringLiteral("2024-07-12_1030_%1").arg(d + 1);
}

// In a child, in the current folder: the writer's share of an import of `dives` dives, one of
// three ways; prints its time and its peak memory.
int importChild(const QString& how, int dives) {
    const QByteArray personal = logbook::quotedRecord(logbook::PersonalFile, QStringList(14, "Mario Rossi"));
    const QByteArray equipment = logbook::quotedRecord(logbook::EquipmentFile, QStringList(9, "Muta 5 mm"));
    QElapsedTimer t;
    t.start();
    if (how == QLatin1String("plain")) {
        const auto put = [](const QByteArray& name, const QByteArray& bytes) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 || !writeAll(fd, bytes)) return false;
            return ::close(fd) == 0;
        };
        for (int d = 0; d < dives; ++d) {
            const QByteArray base = QFile::encodeName(baseName(d));
            if (!put(base + ".dat", dataBytes(d)) || !put(base + ".grf", profileBytes(d))) return 1;
        }
        if (!put(QFile::encodeName(logbook::PersonalFile), personal) ||
            !put(QFile::encodeName(logbook::EquipmentFile), equipment))
            return 1;
        const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || ::syncfs(dir) != 0) return 1;
        ::close(dir);
    } else {
        if (how == QLatin1String("named")) {
            const struct rlimit few { 128, 128 };
            if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 1;
        }
        logbook::FolderLock lock;
        logbook::Change change(lock);
        for (int d = 0; d < dives; ++d) {
            if (how != QLatin1String("addDive"))
                change.addNew(QStringLiteral("2024-07-12_1030"),
                              {{QStringLiteral(".dat"), dataBytes(d)}, {QStringLiteral(".grf"), profileBytes(d)}});
            else
                logbook::addDive(change, QStringLiteral("2024-07-12_1030"), fields(d), cells(d));
        }
        change.add(logbook::PersonalFile, personal);
        change.add(logbook::EquipmentFile, equipment);
        change.commit();
    }
    std::printf("%.3f %ld\n", double(t.nsecsElapsed()) / 1e6, bench::peakKilobytes());
    return 0;
}

void measureImports(const QString& work, int dives, int runs) {
    QList<double> time[4], memory[4];
    const QStringList ways{QStringLiteral("plain"), QStringLiteral("change"), QStringLiteral("addDive"),
                           QStringLiteral("named")};
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 4; ++k) {
            // Each way goes first by turns.
            const int w = (k + i) % 4;
            const QString into = work + QStringLiteral("/import-%1-%2").arg(ways[w]).arg(i);
            QDir().mkpath(into);
            QProcess child;
            child.setWorkingDirectory(into);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--import-child"), ways[w], QString::number(dives)});
            if (!child.waitForFinished(900000) || child.exitCode() != 0) std::exit(1);
            const QList<QByteArray> got = child.readAllStandardOutput().trimmed().split(' ');
            time[w] << got.value(0).toDouble();
            memory[w] << got.value(1).toDouble() / 1024;
            if (QDir(into).entryList(QDir::Files | QDir::Hidden).size() != 2 * dives + 2) std::exit(1);
            QDir(into).removeRecursively();
        }
    }
    const qsizetype files = 2 * qsizetype(dives) + 2;
    std::printf("the writer of an import of %d dives (%lld files), %d runs each:\n", dives, qlonglong(files), runs);
    Pairs change{time[1], time[0]};
    change.print("Change (addNew, add, commit)", "plain write, one syncfs", "ms", 1);
    for (const auto& [w, what] :
         {std::pair{2, "addDive (texts written too)"}, std::pair{3, "Change, every file a temporary"}}) {
        QList<double> ratios;
        for (qsizetype i = 0; i < time[w].size(); ++i) ratios << time[w][i] / time[0][i];
        std::printf("  %-34s %s\n", what, text(spreadOf(time[w]), "ms", 1).constData());
        std::printf("  %-34s %s\n", "  ratio to plain, run by run", text(spreadOf(ratios), "x", 2).constData());
    }
    const double plainPeak = spreadOf(memory[0]).median, changePeak = spreadOf(memory[1]).median;
    std::printf("  peak memory: plain %.1f MB; Change %.1f MB (%.0f bytes a file more); addDive %.1f MB; every file a "
                "temporary %.1f MB\n",
                plainPeak, changePeak, (changePeak - plainPeak) * 1024 * 1024 / double(files),
                spreadOf(memory[2]).median, spreadOf(memory[3]).median);
    std::fflush(stdout);
}

QList<int> numbersAfter(const QStringList& arguments, const QString& option, QList<int> fallback) {
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size()) return fallback;
    QList<int> numbers;
    for (const QString& n : arguments[at + 1].split(u','))
        if (n.toInt() > 0) numbers << n.toInt(); // "--imports 0": none
    return numbers;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--import-child")) return importChild(arguments[2], arguments[3].toInt());
    const int runs = argc > 1 && argv[1][0] != '-' ? qMax(1, QByteArray(argv[1]).toInt()) : 11;
    const QList<int> sizes = numbersAfter(arguments, QStringLiteral("--sizes"), {1000, 10000, 50000});
    const QList<int> imports = numbersAfter(arguments, QStringLiteral("--imports"), {10000, 50000});
    const int importRuns = numbersAfter(arguments, QStringLiteral("--import-runs"), {5}).value(0, 5);

    QTemporaryDir work;
    if (!work.isValid()) return 1;
    // The Trash of this run's own, on the logbook's file system.
    qputenv("HOME", QFile::encodeName(work.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("share"))));
    QDir().mkpath(work.filePath(QStringLiteral("share")));
    std::printf("bench_change in %s; median [quartiles] (least–most)\n", qPrintable(QDir::tempPath()));
    for (const int dives : sizes) measureChanges(work.path(), dives, runs);
    for (const int dives : imports) measureImports(work.path(), dives, importRuns);
    return 0;
}
