// UDDF files made to crash, hang or swell the import (hostilefiles.h), each given to the real
// abissol-uddf before a good file: a refused one names itself and the reason, exits 1 and
// writes nothing, and the good file after it is still imported; an accepted one writes only
// dive pairs that the program's own readers load. The time and memory each takes are
// bench_uddf_hostile's.

#include "hostilefiles.h"

#include "logbook/divefiles.h"
#include "logbook/textfile.h"
#include "testfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using testing::WorkFolder;
using testing::writeBytes;

class TestHostile : public QObject {
    Q_OBJECT

private slots:
    void refusedOrBounded_data();
    void refusedOrBounded();
};

void TestHostile::refusedOrBounded_data() {
    QTest::addColumn<int>("index");
    const QList<hostile::Fixture>& all = hostile::fixtures();
    for (int i = 0; i < all.size(); ++i) QTest::newRow(qPrintable(all[i].name)) << i;
}

void TestHostile::refusedOrBounded() {
    QFETCH(int, index);
    const hostile::Fixture& fixture = hostile::fixtures()[index];
    WorkFolder logbook;
    QTemporaryDir inputs;
    QVERIFY(inputs.isValid());
    QString argument, why;
    if (!hostile::make(fixture, inputs.filePath(QStringLiteral("hostile.uddf")), &argument, &why))
        QSKIP(qPrintable(QStringLiteral("cannot make it here: ") + why));
    const QString good = inputs.filePath(QStringLiteral("good.uddf"));
    QVERIFY(writeBytes(good, hostile::goodFile()));

    QProcess p;
    p.setWorkingDirectory(logbook.path());
    p.start(QStringLiteral(ABISSOL_UDDF_PROGRAM), {QStringLiteral("import"), argument, good});
    QVERIFY(p.waitForStarted());
    if (fixture.kind == hostile::Kind::FedPipe) p.write(QByteArray(1 << 20, 'x')); // and never closed
    QVERIFY2(p.waitForFinished(300000), "abissol-uddf did not end");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());

    // The good file after it is read in any case.
    QVERIFY2(out.contains(QStringLiteral("added 2001-02-03_0405.dat from ") + good), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("added 2001-02-04_0405.dat from ") + good), qPrintable(out));
    QStringList dats = logbook::listFiles(logbook::DataFilePattern);
    for (const QString& name : {QStringLiteral("2001-02-03_0405"), QStringLiteral("2001-02-04_0405")}) {
        QVERIFY(QFileInfo::exists(logbook::profileFileName(name)));
        QVERIFY(dats.removeOne(logbook::dataFileName(name)));
        QVERIFY(QFile::remove(logbook::dataFileName(name)) && QFile::remove(logbook::profileFileName(name)));
    }

    if (fixture.status == 1) {
        QCOMPARE(p.exitCode(), 1);
        const QString where = fixture.line > 0 ? QStringLiteral("%1:%2").arg(argument).arg(fixture.line) : argument;
        QVERIFY2(err.startsWith(QStringLiteral("abissol-uddf: %1: %2").arg(where, fixture.says)), qPrintable(err));
        QVERIFY2(err.endsWith(QStringLiteral("; nothing imported from it\n")) && err.count(u'\n') == 1,
                 qPrintable(err));
        QVERIFY2(out.endsWith(QStringLiteral("2 dives added, 0 already there, 0 skipped; 1 file not imported\n")),
                 qPrintable(out));
        QCOMPARE(WorkFolder::entries(), QStringList());
        return;
    }
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(dats.size(), fixture.dives);
    // Every pair loads as the program reads it: within what its reader takes.
    for (const QString& dat : std::as_const(dats)) {
        QVERIFY2(QFileInfo(dat).size() <= logbook::InFile::MaxBytes, qPrintable(dat));
        try {
            QCOMPARE(logbook::readDiveData(dat).size(), logbook::DiveFieldCount);
            logbook::InFile profile(logbook::profileNameFor(dat));
        } catch (const logbook::Failure& f) {
            QFAIL(f.what());
        }
    }
    if (fixture.check) {
        const QString wrong = fixture.check();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.left(500)));
    }
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
