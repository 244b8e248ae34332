// Measures abissol-uddf's two directions on a logbook of N dive pairs (eleven texts and a
// profile of up to 30 depths each; 10,000 unless told), the real program run as a child (its
// time and its peak memory, from wait4), against plainly handling the same files' bytes. Each
// run takes every measurement once, one after the other, so that the machine's load falls on
// all of them alike:
//   export             abissol-uddf export: every dive pair read, the UDDF document written;
//   plain read         every dive file opened and read whole, nothing parsed;
//   reading            that document read and its dives converted, nothing written (in this
//                      process);
//   import             abissol-uddf import of that document into an empty folder (each run
//                      its own folder);
//   plain write + sync the same 2N + 2 files written with the bytes they hold, nothing parsed,
//                      then the file system synced once.
// Each figure is the median of the runs, with the lowest and the highest beside it; each ratio
// is the median of the runs' own ratios. Aims: the import within 1.5 times the plain write +
// sync, in at most 32 MB, at 10,000 and at 50,000 dives.
//
//   bench_uddf [runs] [dives]      (default 5 runs of 10,000 dives)

#include "uddf/export.h"
#include "uddf/import.h"

#include "logbook/change.h"
#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using bench::median;
using bench::plainRead;

namespace {

// Dives of every kind: dates and other texts, numbers and texts in number fields, profiles
// of 10 to 30 depths; written as one change of the folder.
void writeLogbook(int size) {
    const QStringList sites{"Secca Nera", "Punta Imperatore", "Scoglio del Medico", "Relitto"};
    logbook::FolderLock lock;
    logbook::Change change(lock);
    for (int d = 0; d < size; ++d) {
        QStringList fields{sites[d % sites.size()],
                           QStringLiteral("Zona %1").arg(d % 37),
                           d % 10 == 0 ? QStringLiteral("ieri")
                                       : QStringLiteral("%1/%2/%3").arg(d % 28 + 1).arg(d % 12 + 1).arg(1990 + d % 35),
                           d % 2 ? QStringLiteral("calmo") : QStringLiteral("agitato"),
                           QString::number(5 + d % 20),
                           QString::number(12 + d % 15),
                           QStringLiteral("200"),
                           QString::number(40 + d % 30),
                           d % 17 == 0 ? QStringLiteral("30 pieds") : QString::number(10 + d % 30) + ".5",
                           d % 3 ? QStringLiteral("S") : QStringLiteral("N"),
                           QStringLiteral("Immersione numero %1, \"cernia\", saraghi").arg(d)};
        QStringList cells;
        const int count = 10 + d % 21;
        for (int i = 0; i < logbook::ProfileCellCount; ++i)
            cells << (i < count ? QString::number((d + i * 7) % 40 + (i % 2 ? 0.5 : 0)) : QString());
        logbook::addDive(change, QStringLiteral("immersione%1").arg(d), fields, cells);
    }
    change.commit();
    logbook::writePersonal({"Mario Rossi", "1/5/70", "Napoli", "OWD", "AOWD", "Nitrox"});
    logbook::writeEquipment({"Muta 5 mm", "GAV", "Primo", "Octopus", "", "", "Computer", "Maschera", "Pinne"});
}

// The files written as they are, one after the other, and the file system synced once.
bool plainWriteAndSync(const QString& folder, const QStringList& names, const QList<QByteArray>& contents) {
    for (qsizetype k = 0; k < names.size(); ++k) {
        const int fd = ::open(QFile::encodeName(folder + u'/' + names[k]).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok = ::write(fd, contents[k].constData(), size_t(contents[k].size())) == contents[k].size();
        ::close(fd);
        if (!ok) return false;
    }
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::syncfs(dir) == 0;
    if (dir >= 0) ::close(dir);
    return synced;
}

// "median (lowest-highest)".
QByteArray spread(const QList<double>& v, int decimals = 1) {
    if (v.isEmpty()) return "-";
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return QByteArray::number(median(v), 'f', decimals) + " (" + QByteArray::number(*low, 'f', decimals) + "-" +
           QByteArray::number(*high, 'f', decimals) + ")";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The children are started by a process forked now, while this one is small.
    bench::Spawner spawner;
    const int runs = bench::runsFromArguments(argc, argv, 5);
    const int size = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 10000;
    const QString program = QStringLiteral(ABISSOL_UDDF_PROGRAM);

    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const QString logbookDir = work.filePath(QStringLiteral("logbook"));
    const QString out = work.filePath(QStringLiteral("logbook.uddf"));
    QDir().mkpath(logbookDir);
    QDir::setCurrent(logbookDir);
    writeLogbook(size);

    QStringList files;
    for (const QString& dat : logbook::listFiles(logbook::DataFilePattern))
        files << dat << logbook::profileNameFor(dat);
    files << logbook::PersonalFile << logbook::EquipmentFile;
    QList<QByteArray> contents;
    for (const QString& f : std::as_const(files)) {
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        contents << file.readAll();
    }

    QList<double> exporting, reading, parsing, importing, writing, exportMemory, importMemory, exportRatio, importRatio;
    qint64 bytes = 0, documentBytes = 0;
    for (int i = 0; i < runs; ++i) {
        const bench::ChildFigures e = spawner.run(program, {QStringLiteral("export"), out}, logbookDir);
        if (e.status != 0) return 1;
        exporting << e.milliseconds;
        exportMemory << e.peakKiB / 1024.0;
        documentBytes = QFile(out).size();

        QDir::setCurrent(logbookDir);
        QElapsedTimer t;
        t.start();
        bytes = plainRead(files);
        reading << t.nsecsElapsed() / 1e6;
        exportRatio << exporting.last() / reading.last();

        {
            QFile document(out);
            if (!document.open(QIODevice::ReadOnly)) return 1;
            const QByteArray whole = document.readAll();
            t.restart();
            const uddf::ParsedFile parsed = uddf::parseUddf(whole);
            parsing << t.nsecsElapsed() / 1e6;
            if (parsed.dives.size() != size) return 1;
        }

        const QString into = work.filePath(QStringLiteral("import%1").arg(i));
        QDir().mkpath(into);
        const bench::ChildFigures im = spawner.run(program, {QStringLiteral("import"), out}, into);
        if (im.status != 0 || QDir(into).entryList({QStringLiteral("*.dat")}, QDir::Files).size() != size) {
            std::fprintf(stderr, "import: status %d\n", im.status);
            return 1;
        }
        importing << im.milliseconds;
        importMemory << im.peakKiB / 1024.0;
        QDir(into).removeRecursively();

        const QString plainInto = work.filePath(QStringLiteral("plain%1").arg(i));
        QDir().mkpath(plainInto);
        t.restart();
        if (!plainWriteAndSync(plainInto, files, contents)) return 1;
        writing << t.nsecsElapsed() / 1e6;
        QDir(plainInto).removeRecursively();
        importRatio << importing.last() / writing.last();
    }

    std::printf("runs: %d, %d dive pairs, %lld bytes of dive files, UDDF document %lld bytes\n", runs, size,
                qlonglong(bytes), qlonglong(documentBytes));
    std::printf("                               ms: median (lowest-highest)     peak MB\n");
    std::printf("export (abissol-uddf export)   %-32s %s\n", spread(exporting).constData(),
                spread(exportMemory).constData());
    std::printf("plain read of the files        %s\n", spread(reading).constData());
    std::printf("reading the UDDF (in process)  %s\n", spread(parsing).constData());
    std::printf("import (abissol-uddf import)   %-32s %s\n", spread(importing).constData(),
                spread(importMemory).constData());
    std::printf("plain write + one sync         %s\n", spread(writing).constData());
    std::printf("ratio export / plain read %s; import / plain write + sync %s (aim: 1.5, at most 32 MB)\n",
                spread(exportRatio, 2).constData(), spread(importRatio, 2).constData());
    return 0;
}
