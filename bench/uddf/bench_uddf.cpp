// Measures abissol-uddf's two directions on a logbook of 10,000 dive pairs (eleven texts and
// a profile of up to 30 depths each), against plainly handling the same files' bytes, in the
// same run:
//   export        every dive pair read and the UDDF document written to a file;
//   plain read    every dive file opened and read whole, nothing parsed;
//   reading       that document read and its dives converted, nothing written;
//   import        that document read and its 10,000 dives written as new dive pairs into
//                 an empty folder (each run its own folder);
//   plain write   the same 20,000 files written with the bytes they hold, nothing parsed.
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
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>

using bench::median;
using bench::plainRead;

namespace {

constexpr int LogbookSize = 10000;

// Dives of every kind: dates and other texts, numbers and texts in number fields, profiles
// of 10 to 30 depths.
void writeLogbook() {
    const QStringList sites{"Secca Nera", "Punta Imperatore", "Scoglio del Medico", "Relitto"};
    for (int d = 0; d < LogbookSize; ++d) {
        QStringList fields{sites[d % sites.size()], QStringLiteral("Zona %1").arg(d % 37),
                           d % 10 == 0 ? QStringLiteral("ieri")
                                       : QStringLiteral("%1/%2/%3").arg(d % 28 + 1).arg(d % 12 + 1).arg(1990 + d % 35),
                           d % 2 ? QStringLiteral("calmo") : QStringLiteral("agitato"),
                           QString::number(5 + d % 20), QString::number(12 + d % 15),
                           QStringLiteral("200"), QString::number(40 + d % 30),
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = bench::runsFromArguments(argc, argv, 5);

    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const QString logbookDir = work.filePath(QStringLiteral("logbook"));
    const QString out = work.filePath(QStringLiteral("logbook.uddf"));
    QDir().mkpath(logbookDir);
    QDir::setCurrent(logbookDir);
    writeLogbook();

    QStringList files;
    for (const QString& dat : logbook::listFiles(logbook::DataFilePattern))
        files << dat << logbook::profileNameFor(dat);
    QList<QByteArray> contents;
    for (const QString& f : std::as_const(files)) {
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        contents << file.readAll();
    }

    QList<double> exporting, reading, parsing, importing, writing;
    qint64 bytes = 0, documentBytes = 0;
    for (int i = 0; i < runs; ++i) {
        QDir::setCurrent(logbookDir);
        QElapsedTimer t;
        t.start();
        const QList<uddf::LogbookDive> dives = uddf::readDives(nullptr);
        QSaveFile file(out);
        if (!file.open(QIODevice::WriteOnly) || !uddf::writeUddf(&file, dives, uddf::readDiverFiles()) ||
            !file.commit())
            return 1;
        exporting << t.nsecsElapsed() / 1e6;
        if (dives.size() != LogbookSize) return 1;

        t.restart();
        bytes = plainRead(files);
        reading << t.nsecsElapsed() / 1e6;

        QFile document(out);
        if (!document.open(QIODevice::ReadOnly)) return 1;
        t.restart();
        const uddf::ParsedFile parsed = uddf::parseUddf(document.readAll());
        parsing << t.nsecsElapsed() / 1e6;
        if (parsed.dives.size() != LogbookSize) return 1;

        const QString into = work.filePath(QStringLiteral("import%1").arg(i));
        QDir().mkpath(into);
        QDir::setCurrent(into);
        t.restart();
        const uddf::FileImport result = uddf::importFile(out, QStringLiteral("logbook.uddf"));
        importing << t.nsecsElapsed() / 1e6;
        // Every dive's data file, and the two diver files the logbook has.
        if (result.failed() || result.added.size() != LogbookSize || result.diverFiles.size() != 2) {
            std::fprintf(stderr, "import: %s (%lld dives)\n", qPrintable(uddf::failureText(result)),
                         qlonglong(result.added.size()));
            return 1;
        }
        documentBytes = QFile(out).size();
        QDir(into).removeRecursively();

        const QString plainInto = work.filePath(QStringLiteral("plain%1").arg(i));
        QDir().mkpath(plainInto);
        t.restart();
        for (qsizetype k = 0; k < files.size(); ++k) {
            QSaveFile f(plainInto + u'/' + files[k]);
            if (!f.open(QIODevice::WriteOnly) || f.write(contents[k]) != contents[k].size() || !f.commit())
                return 1;
        }
        writing << t.nsecsElapsed() / 1e6;
        QDir(plainInto).removeRecursively();
    }

    const double e = median(exporting), r = median(reading), p = median(parsing), im = median(importing),
                 w = median(writing);
    std::printf("runs: %d, %d dive pairs, %lld bytes of dive files, UDDF document %lld bytes\n", runs,
                LogbookSize, qlonglong(bytes), qlonglong(documentBytes));
    std::printf("export (read + write UDDF)     %9.1f ms\n", e);
    std::printf("plain read of the files        %9.1f ms\n", r);
    std::printf("  of which reading the UDDF    %9.1f ms\n", p);
    std::printf("import (read UDDF + write)     %9.1f ms\n", im);
    std::printf("plain write of the files       %9.1f ms\n", w);
    std::printf("ratio export / plain read %.2f, import / plain write %.2f\n", e / r, im / w);
    return 0;
}
