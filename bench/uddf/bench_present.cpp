// Measures how an import finds the dives a logbook has already (uddf/present.h) in logbooks
// of 10,000 and 50,000 dive pairs named after their date and time, in this process, the dives
// of the file already read: the listing, the reading of what it needs and one look-up per dive
// of the file. Three files:
//   own export    every dive of the logbook, as its export gives them back (all there);
//   cumulative    a dive computer's file read again: its last 100 dives and 10 new ones;
//   new dives     10 dives the logbook does not have;
//   no dive       the listing alone, which every import made before;
// each against plainly reading every data file of the logbook whole, interleaved run by run;
// medians and spreads (lowest to highest), and the files each read.
//
//   bench_present [runs]      (default 5 runs of each)

#include "uddf/present.h"

#include "logbook/divefiles.h"
#include "logbook/textfile.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Dive {
    QString name;
    QStringList fields, cells;
};

QStringList cellsFor(int d) {
    QStringList cells;
    for (int i = 0; i < logbook::ProfileCellCount; ++i)
        cells << (i < 10 + d % 21 ? QString::number((d + i * 7) % 40 + 0.1 * ((d + i) % 10)) : QString());
    return cells;
}

Dive diveAt(int d) {
    const QDateTime when =
        QDateTime(QDate(1990, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(d) * 6 * 3600 + 60 * (d % 47));
    return {when.toString(QStringLiteral("yyyy-MM-dd_HHmm")),
            {QStringLiteral("Secca %1").arg(d % 13), QStringLiteral("Zona %1").arg(d % 37),
             when.toString(QStringLiteral("dd/MM/yyyy")), QStringLiteral("calmo"), QString::number(5 + d % 20),
             QString::number(12 + d % 15), QStringLiteral("200"), QString::number(40 + d % 30),
             QString::number(10 + d % 30) + ".5", QStringLiteral("S"), QStringLiteral("Immersione numero %1").arg(d)},
            cellsFor(d)};
}

bool writeFile(const QString& name, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// The logbook's dive pairs written plainly, as the program writes their bytes.
bool writeLogbook(int size) {
    for (int d = 0; d < size; ++d) {
        const Dive dive = diveAt(d);
        const QString dat = logbook::dataFileName(dive.name), grf = logbook::profileFileName(dive.name);
        if (!writeFile(dat, logbook::quotedRecord(dat, dive.fields)) ||
            !writeFile(grf, logbook::zonedRecord(grf, dive.cells)))
            return false;
    }
    return true;
}

struct Figures {
    double median, low, high;
};
Figures figures(QList<double> v) {
    std::sort(v.begin(), v.end());
    return {bench::median(v), v.first(), v.last()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = bench::runsFromArguments(argc, argv, 5);
    std::printf("runs: %d\n", runs);
    for (const int size : {10000, 50000}) {
        QTemporaryDir work;
        if (!work.isValid() || !QDir::setCurrent(work.path()) || !writeLogbook(size)) return 1;
        QStringList dataFiles;
        for (int d = 0; d < size; ++d) dataFiles << logbook::dataFileName(diveAt(d).name);

        QList<Dive> own, cumulative, fresh, none;
        for (int d = 0; d < size; ++d) own << diveAt(d);
        for (int d = size - 100; d < size + 10; ++d) cumulative << diveAt(d);
        for (int d = size; d < size + 10; ++d) fresh << diveAt(d);
        const QList<std::pair<const char*, QList<Dive>*>> files{
            {"own export", &own}, {"cumulative", &cumulative}, {"new dives", &fresh}, {"no dive", &none}};

        std::printf("%d dive pairs in the logbook\n", size);
        QList<double> plain;
        for (const auto& [what, dives] : files) {
            QList<double> times;
            qsizetype there = 0, dataRead = 0, profilesRead = 0;
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer t;
                t.start();
                uddf::PresentDives present;
                there = 0;
                for (const Dive& d : std::as_const(*dives))
                    there += present.take(d.name, d.fields, d.cells, 0).has_value();
                times << t.nsecsElapsed() / 1e6;
                dataRead = present.dataFilesRead();
                profilesRead = present.profilesRead();
                t.restart();
                bench::plainRead(dataFiles);
                plain << t.nsecsElapsed() / 1e6;
            }
            const Figures f = figures(times);
            std::printf("  %-11s %6lld dives, %6lld there  median %8.1f ms  spread %8.1f - %8.1f ms  "
                        "(%lld data files, %lld profiles read)\n",
                        what, qlonglong(dives->size()), qlonglong(there), f.median, f.low, f.high, qlonglong(dataRead),
                        qlonglong(profilesRead));
        }
        const Figures p = figures(plain);
        std::printf("  plain read of the %d data files  median %8.1f ms  spread %8.1f - %8.1f ms\n", size, p.median,
                    p.low, p.high);
        QDir::setCurrent(QDir::tempPath());
    }
    return 0;
}
