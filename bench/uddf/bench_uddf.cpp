// Measures abissol-uddf's two directions on a logbook of 10,000 dive pairs (eleven texts and
// a profile of up to 30 depths each), the real program run as a child (its time and its peak
// memory, from wait4), against plainly handling the same files' bytes, in the same run:
//   export             abissol-uddf export: every dive pair read, the UDDF document written;
//   plain read         every dive file opened and read whole, nothing parsed;
//   reading            that document read and its dives converted, nothing written (in this
//                      process);
//   import             abissol-uddf import of that document into an empty folder (each run
//                      its own folder);
//   plain write + sync the same 20,000 files written with the bytes they hold, nothing parsed,
//                      then the file system synced once.
// Aims: import within twice the plain write + sync, in under 64 MB.
//
//   bench_uddf [runs]      (default 5 runs of each)

#include "uddf/export.h"
#include "uddf/import.h"

#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using bench::median;
using bench::plainRead;

namespace {

constexpr int LogbookSize = 10000;

// Dives of every kind: dates and other texts, numbers and texts in number fields, profiles
// of 10 to 30 depths.
void writeLogbook() {
    const QStringList sites{"Secca Nera", "Punta Imperatore", "Scoglio del Medico", "Relitto"};
    for (int d = 0; d < LogbookSize; ++d) {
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
        logbook::saveDive(QStringLiteral("immersione%1").arg(d), fields, cells);
    }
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = bench::runsFromArguments(argc, argv, 5);
    const QString program = QStringLiteral(ABISSOL_UDDF_PROGRAM);

    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const QString logbookDir = work.filePath(QStringLiteral("logbook"));
    const QString out = work.filePath(QStringLiteral("logbook.uddf"));
    QDir().mkpath(logbookDir);
    QDir::setCurrent(logbookDir);
    writeLogbook();

    QList<double> exporting, reading, parsing, importing, writing, exportMemory, importMemory;
    qint64 bytes = 0, documentBytes = 0;
    // The children first, while this process is small: a child's peak counts what its parent
    // held when it was started.
    for (int i = 0; i < runs; ++i) {
        const bench::ChildFigures e = bench::runChild(program, {QStringLiteral("export"), out}, logbookDir);
        if (e.status != 0) return 1;
        exporting << e.milliseconds;
        exportMemory << e.peakKiB / 1024.0;

        const QString into = work.filePath(QStringLiteral("import%1").arg(i));
        QDir().mkpath(into);
        const bench::ChildFigures im = bench::runChild(program, {QStringLiteral("import"), out}, into);
        if (im.status != 0 || QDir(into).entryList({QStringLiteral("*.dat")}, QDir::Files).size() != LogbookSize) {
            std::fprintf(stderr, "import: status %d\n", im.status);
            return 1;
        }
        importing << im.milliseconds;
        importMemory << im.peakKiB / 1024.0;
        QDir(into).removeRecursively();
    }
    documentBytes = QFile(out).size();

    QStringList files;
    for (const QString& dat : logbook::listFiles(logbook::DataFilePattern))
        files << dat << logbook::profileNameFor(dat);
    QList<QByteArray> contents;
    for (const QString& f : std::as_const(files)) {
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        contents << file.readAll();
    }
    for (int i = 0; i < runs; ++i) {
        QDir::setCurrent(logbookDir);
        QElapsedTimer t;
        t.start();
        bytes = plainRead(files);
        reading << t.nsecsElapsed() / 1e6;

        QFile document(out);
        if (!document.open(QIODevice::ReadOnly)) return 1;
        t.restart();
        const uddf::ParsedFile parsed = uddf::parseUddf(document.readAll());
        parsing << t.nsecsElapsed() / 1e6;
        if (parsed.dives.size() != LogbookSize) return 1;

        const QString plainInto = work.filePath(QStringLiteral("plain%1").arg(i));
        QDir().mkpath(plainInto);
        t.restart();
        if (!plainWriteAndSync(plainInto, files, contents)) return 1;
        writing << t.nsecsElapsed() / 1e6;
        QDir(plainInto).removeRecursively();
    }

    const double e = median(exporting), r = median(reading), p = median(parsing), im = median(importing),
                 w = median(writing);
    std::printf("runs: %d, %d dive pairs, %lld bytes of dive files, UDDF document %lld bytes\n", runs, LogbookSize,
                qlonglong(bytes), qlonglong(documentBytes));
    std::printf("export (abissol-uddf export)   %9.1f ms  peak %6.1f MB\n", e, median(exportMemory));
    std::printf("plain read of the files        %9.1f ms\n", r);
    std::printf("reading the UDDF (in process)  %9.1f ms\n", p);
    std::printf("import (abissol-uddf import)   %9.1f ms  peak %6.1f MB\n", im, median(importMemory));
    std::printf("plain write + one sync         %9.1f ms\n", w);
    std::printf("ratio export / plain read %.2f, import / plain write + sync %.2f (aim: 2, under 64 MB)\n", e / r,
                im / w);
    return 0;
}
