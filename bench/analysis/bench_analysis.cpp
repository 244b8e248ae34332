// Measures the depth-band pass over a logbook of 10,000 dive profiles of 30
// depths each, against plainly reading the same files' bytes, in the same run:
//   pass        every profile read item by item and sorted into its band;
//   plain read  every profile opened and read whole, nothing parsed.
// Both walk the same list of names; the folder's listing is timed apart, as
// the analysis window lists it afresh before each pass.
//
//   bench_analysis [runs]      (default 11 runs of each)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "analysis/depthbands.h"
#include "benchsupport.h"
#include "logbook/divefiles.h"
#include "logbook/textfile.h"

using bench::median;
using bench::plainRead;

namespace {

constexpr int LogbookSize = 10000;

// Depths spread over every band and below and above them, some fractional.
void writeProfiles(int dives) {
    for (int d = 0; d < dives; ++d) {
        QStringList cells;
        for (int i = 0; i < logbook::ProfileCellCount; ++i) {
            const int step = (d * 7 + i * 3) % 66;
            cells << (step % 4 == 0 ? QString::number(step + 0.5) : QString::number(step));
        }
        logbook::OutFile f(logbook::profileFileName(QStringLiteral("immersione%1").arg(d)));
        f.writeZonedLine(cells);
        f.commit();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = bench::runsFromArguments(argc, argv, 11);

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    QDir::setCurrent(dir.path());
    writeProfiles(LogbookSize);

    QList<double> listing, pass, plain;
    qint64 minutes = 0, bytes = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const QStringList names = logbook::listFiles(analysis::ProfilePattern);
        listing << t.nsecsElapsed() / 1e6;
        if (names.size() != LogbookSize) {
            std::fprintf(stderr, "listed %lld profiles\n", qlonglong(names.size()));
            return 1;
        }

        t.restart();
        bytes = plainRead(names);
        plain << t.nsecsElapsed() / 1e6;

        t.restart();
        const analysis::BandMinutes result = analysis::analyseProfiles(names);
        pass << t.nsecsElapsed() / 1e6;
        minutes = result.total();
        if (result.profileCount != LogbookSize || minutes == 0) return 1;
    }
    const double l = median(listing), p = median(pass), r = median(plain);
    std::printf("runs: %d, %d profiles of %d depths, %lld bytes, %lld minutes in bands\n", runs, LogbookSize,
                logbook::ProfileCellCount, qlonglong(bytes), qlonglong(minutes));
    std::printf("listing \"*.grf\"       %8.2f ms\n", l);
    std::printf("depth-band pass       %8.2f ms\n", p);
    std::printf("plain read of bytes   %8.2f ms\n", r);
    std::printf("ratio pass / plain read %.2f\n", p / r);
    return 0;
}
