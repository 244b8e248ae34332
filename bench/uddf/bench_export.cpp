// Measures abissol-uddf export on a logbook of 10,000 dive pairs named as the import names
// dives (their date and time, "_2" for a second dive of one minute), the real program run as
// a child, against plainly doing its input and output: every dive file opened and read whole,
// nothing parsed, then a document of the export's size written and synced once. The two are
// interleaved, run after run, so that the machine's load falls on both alike; each prints its
// median and its spread (lowest to highest). Aim: the export within 3 times the plain read and
// write.
//
// Then the way back, once: the export imported into a copy of its own logbook (the dives
// added, where none should be) and into an empty folder (the names that come back as they
// were, of how many).
//
//   bench_export [runs] [program]     (default 7 runs; program: another abissol-uddf)

#include "logbook/divefiles.h"
#include "logbook/textfile.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using bench::median;

namespace {

constexpr int LogbookSize = 10000;

// Dives of every kind: dates and other texts, numbers and texts in number fields, profiles of
// 10 to 30 depths; one dive in 50 shares its minute with the one before it.
bool writeFile(const QString& name, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

bool writeLogbook() {
    const QStringList sites{"Secca Nera", "Punta Imperatore", "Scoglio del Medico", "Relitto"};
    QDateTime when(QDate(1990, 1, 1), QTime(8, 0), Qt::UTC);
    QString previous;
    for (int d = 0; d < LogbookSize; ++d) {
        if (d % 50 != 1) when = when.addSecs(3600 * (5 + d % 19) + 60 * (d % 47));
        const QString stem = when.toString(QStringLiteral("yyyy-MM-dd_HHmm"));
        const QString name = stem == previous ? stem + QStringLiteral("_2") : stem;
        previous = stem;
        QStringList fields{sites[d % sites.size()],
                           QStringLiteral("Zona %1").arg(d % 37),
                           d % 10 == 0 ? QStringLiteral("ieri") : when.toString(QStringLiteral("dd/MM/yyyy")),
                           d % 2 ? QStringLiteral("calmo") : QStringLiteral("agitato"),
                           QString::number(5 + d % 20),
                           QString::number(12 + d % 15) + (d % 4 ? QString() : QStringLiteral(".3")),
                           QStringLiteral("200"),
                           QString::number(40 + d % 30),
                           d % 17 == 0 ? QStringLiteral("30 pieds") : QString::number(10 + d % 30) + ".5",
                           d % 3 ? QStringLiteral("S") : QStringLiteral("N"),
                           QStringLiteral("Immersione numero %1, \"cernia\", saraghi").arg(d)};
        QStringList cells;
        const int count = 10 + d % 21;
        for (int i = 0; i < logbook::ProfileCellCount; ++i)
            cells << (i < count ? QString::number((d + i * 7) % 40 + (i % 2 ? 0.5 : 0.1 * (i % 10))) : QString());
        // The bytes the program writes, without a sync for each dive.
        const QString dat = logbook::dataFileName(name), grf = logbook::profileFileName(name);
        if (!writeFile(dat, logbook::quotedRecord(dat, fields)) || !writeFile(grf, logbook::zonedRecord(grf, cells)))
            return false;
    }
    return true;
}

// Reads every file whole, then writes `size` bytes into `out` and syncs it once.
bool plainReadAndWrite(const QStringList& files, qint64 size, const QString& out) {
    QByteArray all;
    for (const QString& name : files) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    QByteArray document(size, 'x');
    std::copy_n(all.constData(), std::min(all.size(), document.size()), document.data());
    const int fd = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, document.constData(), size_t(document.size())) == document.size();
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    return ok;
}

struct Figures {
    double median, low, high;
};
Figures figures(QList<double> v) {
    std::sort(v.begin(), v.end());
    return {median(v), v.first(), v.last()};
}

QSet<QString> dataFilesIn(const QString& folder) {
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.dat")}, QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = bench::runsFromArguments(argc, argv, 7);
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(ABISSOL_UDDF_PROGRAM);

    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const QString logbookDir = work.filePath(QStringLiteral("logbook"));
    const QString out = work.filePath(QStringLiteral("logbook.uddf"));
    const QString plainOut = work.filePath(QStringLiteral("plain.out"));
    QDir().mkpath(logbookDir);
    QDir::setCurrent(logbookDir);
    if (!writeLogbook()) return 1;
    QStringList files;
    for (const QString& dat : logbook::listFiles(logbook::DataFilePattern))
        files << dat << logbook::profileNameFor(dat);

    // Once, to know the document's size (and to warm the caches for both).
    if (bench::runChild(program, {QStringLiteral("export"), out}, logbookDir).status != 0) return 1;
    const qint64 documentBytes = QFile(out).size();

    QList<double> exporting, plain, ratios;
    for (int i = 0; i < runs; ++i) {
        const bench::ChildFigures e = bench::runChild(program, {QStringLiteral("export"), out}, logbookDir);
        if (e.status != 0) return 1;
        exporting << e.milliseconds;
        QElapsedTimer t;
        t.start();
        if (!plainReadAndWrite(files, documentBytes, plainOut)) return 1;
        plain << t.nsecsElapsed() / 1e6;
        ratios << exporting.last() / plain.last();
    }

    // The way back.
    const QString own = work.filePath(QStringLiteral("own"));
    QDir().mkpath(own);
    for (const QString& f : std::as_const(files))
        if (!QFile::copy(f, own + u'/' + f)) return 1;
    if (bench::runChild(program, {QStringLiteral("import"), out}, own).status != 0) return 1;
    const qsizetype addedToOwn = dataFilesIn(own).size() - LogbookSize;
    const QString empty = work.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    if (bench::runChild(program, {QStringLiteral("import"), out}, empty).status != 0) return 1;
    const QSet<QString> before = dataFilesIn(logbookDir), after = dataFilesIn(empty);
    const qsizetype kept = QSet<QString>(before).intersect(after).size();

    const Figures e = figures(exporting), p = figures(plain), r = figures(ratios);
    std::printf("runs: %d, %d dive pairs, UDDF document %lld bytes\n", runs, LogbookSize, qlonglong(documentBytes));
    std::printf("export (abissol-uddf export)  median %8.1f ms  spread %8.1f - %8.1f ms\n", e.median, e.low, e.high);
    std::printf("plain read + write + sync     median %8.1f ms  spread %8.1f - %8.1f ms\n", p.median, p.low, p.high);
    std::printf("ratio export / plain, run by run: median %.2f  spread %.2f - %.2f (aim: 3)\n", r.median, r.low,
                r.high);
    std::printf("the export imported into its own logbook: %lld dives added\n", qlonglong(addedToOwn));
    std::printf("the export imported into an empty folder: %lld of %lld names as they were\n", qlonglong(kept),
                qlonglong(before.size()));
    return 0;
}
