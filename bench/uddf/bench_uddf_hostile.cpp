// abissol-uddf import on each of the files made to crash, hang or swell an import (the table
// of tests/uddf/hostilefiles.h), run as a child in an empty logbook: its time, its peak
// memory and what became of the file (refused with its reason, or the pairs it added).
// Each file is made by a child of its own (this program with --make), so that this process
// stays small: a child's peak counts what its parent held when it was started.
//
//   bench_uddf_hostile

#include "hostilefiles.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--make")) {
        QString argument, why;
        return hostile::make(hostile::fixtures().value(args[2].toInt()), args[3], &argument, &why) ? 0 : 1;
    }
    const QString program = QStringLiteral(ABISSOL_UDDF_PROGRAM);
    std::printf("%-56s %9s %9s  %s\n", "file", "ms", "peak MB", "outcome");
    for (qsizetype i = 0; i < hostile::fixtures().size(); ++i) {
        const hostile::Fixture& fixture = hostile::fixtures()[i];
        QTemporaryDir work;
        const QString logbook = work.filePath(QStringLiteral("logbook"));
        QDir().mkpath(logbook);
        const QString path = work.filePath(QStringLiteral("hostile.uddf"));
        const bench::ChildFigures made = bench::runChild(
            QCoreApplication::applicationFilePath(), {QStringLiteral("--make"), QString::number(i), path}, work.path());
        if (made.status != 0) {
            std::printf("%-56s cannot be made here\n", qPrintable(fixture.name));
            continue;
        }
        QString argument = path;
        if (fixture.kind == hostile::Kind::Device) argument = QStringLiteral("/dev/zero");
        // A pipe fed without end: `yes` into the import's standard input (the figures then
        // include the shell's).
        const bench::ChildFigures f =
            fixture.kind == hostile::Kind::FedPipe
                ? bench::runChild(
                      QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("yes | exec \"$0\" import /dev/stdin"), program}, logbook)
                : bench::runChild(program, {QStringLiteral("import"), argument}, logbook);
        const qsizetype pairs = QDir(logbook).entryList({QStringLiteral("*.dat")}, QDir::Files).size();
        const QString outcome = f.status == 1   ? QStringLiteral("refused: ") + fixture.says
                                : f.status == 0 ? QStringLiteral("imported: %1 pairs").arg(pairs)
                                                : QStringLiteral("status %1").arg(f.status);
        std::printf("%-56s %9.1f %9.1f  %s\n", qPrintable(fixture.name), f.milliseconds, f.peakKiB / 1024.0,
                    qPrintable(outcome));
        std::fflush(stdout);
    }
    return 0;
}
