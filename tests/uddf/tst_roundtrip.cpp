// The way back: a logbook's own export read back into it (nothing added) and into an empty
// folder (the same names), the date and time a dive is exported at, and the dives an import
// finds already there.

#include "uddf/convert.h"
#include "uddf/export.h"
#include "uddf/import.h"

#include "logbook/divefiles.h"
#include "testfolder.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace uddf;
using testing::readBytes;
using testing::Snapshot;
using testing::snapshot;
using testing::WorkFolder;

namespace {

// A dive of a logbook: its name, its eleven texts and its profile cells.
struct Dive {
    QString name;
    QStringList fields, cells;
};

// Eleven texts: the site, the Date text and the comment given, the rest as a diver fills them.
QStringList texts(const QString& site, const QString& date, const QString& comment = {}) {
    return {site,
            QStringLiteral("Capri"),
            date,
            QStringLiteral("calmo"),
            QStringLiteral("15"),
            QStringLiteral("18"),
            "200",
            "50",
            "24",
            QStringLiteral("S"),
            comment};
}

// Thirty cells, the first `count` of them depths that start at `from` metres.
QStringList profile(int from, int count = 12) {
    QStringList cells;
    for (int k = 0; k < logbook::ProfileCellCount; ++k)
        cells << (k < count ? QString::number(from + (k * 7) % 20 + (k % 2 ? 0.5 : 0)) : QString());
    return cells;
}

void save(const QList<Dive>& dives) {
    for (const Dive& d : dives) logbook::saveDive(d.name, d.fields, d.cells);
}

struct Run {
    int status = -1;
    QString out, err;
};

Run runProgram(const QStringList& args, const QString& folder = QDir::currentPath()) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(ABISSOL_UDDF_PROGRAM), args);
    Run run;
    if (!p.waitForFinished(120000)) return run;
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The dive files of a snapshot (no diver files, no export).
Snapshot diveFiles(const Snapshot& all) {
    Snapshot dives;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.key().endsWith(QLatin1String(".dat")) || it.key().endsWith(QLatin1String(".grf")))
            dives.insert(it.key(), it.value());
    return dives;
}

// Dives named as the import names them, as a dive computer's files leave them: same-minute
// dives with their suffixes (twelve at 10:30, so that "_10" comes after "_9"), a dive at
// midnight, a Date text that says no date under a name that does.
QList<Dive> namedByTheirTime() {
    QList<Dive> dives{
        {"2023-11-01_0750", texts("Secca Nera", "01/11/2023", "prima"), profile(10)},
        {"2023-11-01_0750_2", texts("Secca Nera", "01/11/2023", "stesso minuto"), profile(11)},
        {"2023-11-01_1415", texts("", "1/11/23"), profile(12, 30)},
        {"2023-11-02_0000", texts("Grotta", "02.11.2023", "a mezzanotte"), profile(5)},
        {"2024-01-05_0900", texts("Relitto", "ieri"), profile(20)},
    };
    for (int n = 1; n <= 12; ++n)
        dives.append({n == 1 ? QStringLiteral("2024-07-12_1030") : QStringLiteral("2024-07-12_1030_%1").arg(n),
                      texts("Scoglio", "12/07/2024", QStringLiteral("gruppo %1").arg(n)), profile(n)});
    return dives;
}

} // namespace

class TestRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void exportedDateTime_data();
    void exportedDateTime();
    void diveStems_data();
    void diveStems();
    void ownExportReadBack();
};

void TestRoundTrip::exportedDateTime_data() {
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<QString>("date"); // the Date text
    QTest::addColumn<QString>("datetime");
    QTest::newRow("the name's time") << "2023-11-01_0750.dat"
                                     << "01/11/2023"
                                     << "2023-11-01T07:50:00";
    QTest::newRow("the name's time, a suffix") << "2023-11-01_0750_2.dat"
                                               << "1/11/23"
                                               << "2023-11-01T07:50:00";
    QTest::newRow("the name's time, copied from Windows") << "2023-11-01_0750.DAT"
                                                          << "2023-11-01"
                                                          << "2023-11-01T07:50:00";
    QTest::newRow("the Date text changed since: its day") << "2023-11-01_0750.dat"
                                                          << "02/11/2023"
                                                          << "2023-11-02T00:00:00";
    QTest::newRow("a Date text that is no date: the name's") << "2023-11-01_0750.dat"
                                                             << "ieri"
                                                             << "2023-11-01T07:50:00";
    QTest::newRow("a name of the diver's own: midnight") << "gaiola1.dat"
                                                         << "12/07/2024"
                                                         << "2024-07-12T00:00:00";
    QTest::newRow("a date without time: midnight") << "2024-07-12.dat"
                                                   << "12/07/2024"
                                                   << "2024-07-12T00:00:00";
    QTest::newRow("no time of day: midnight") << "2024-07-12_2575.dat"
                                              << "12/07/2024"
                                              << "2024-07-12T00:00:00";
    QTest::newRow("a suffix the import never gives") << "2024-07-12_1030_1.dat"
                                                     << "12/07/2024"
                                                     << "2024-07-12T00:00:00";
    QTest::newRow("more after the time") << "2024-07-12_1030b.dat"
                                         << "12/07/2024"
                                         << "2024-07-12T00:00:00";
    // Skipped by the local clock in much of Europe (summer time): still as the name says.
    QTest::newRow("a time the clock skips") << "2024-03-31_0230.dat"
                                            << "31/03/2024"
                                            << "2024-03-31T02:30:00";
    QTest::newRow("no date anywhere: the file's time") << "d.dat"
                                                       << "ieri"
                                                       << "2020-05-06T07:08:09";
}

void TestRoundTrip::exportedDateTime() {
    QFETCH(QString, dataFile);
    QFETCH(QString, date);
    QFETCH(QString, datetime);
    const LogbookDive dive{dataFile, texts("Secca", date), profile(10), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9))};
    QCOMPARE(uddfDateTime(uddf::exportedDateTime(dive)), datetime);
    const QByteArray xml = toUddf({dive}, {});
    QVERIFY(xml.contains("<datetime>" + datetime.toLatin1() + "</datetime>"));
    // The import names the dive after it.
    const ParsedFile back = parseUddf(xml);
    QCOMPARE(back.dives.size(), 1);
    QCOMPARE(back.dives[0].name, QString(datetime.left(10) + u'_' + datetime.mid(11, 2) + datetime.mid(14, 2)));
}

void TestRoundTrip::diveStems_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stem"); // empty: none
    QTest::addColumn<int>("suffix");
    QTest::newRow("date and time") << "2023-11-01_0750"
                                   << "2023-11-01_0750" << 1;
    QTest::newRow("second of a minute") << "2023-11-01_0750_2"
                                        << "2023-11-01_0750" << 2;
    QTest::newRow("tenth of a minute") << "2023-11-01_0750_10"
                                       << "2023-11-01_0750" << 10;
    QTest::newRow("suffix 1") << "2023-11-01_0750_1"
                              << "" << 0;
    QTest::newRow("suffix 0") << "2023-11-01_0750_0"
                              << "" << 0;
    QTest::newRow("leading zero") << "2023-11-01_0750_02"
                                  << "" << 0;
    QTest::newRow("empty suffix") << "2023-11-01_0750_"
                                  << "" << 0;
    QTest::newRow("huge suffix") << "2023-11-01_0750_12345678901"
                                 << "" << 0;
    QTest::newRow("date only") << "2023-11-01"
                               << "" << 0;
    QTest::newRow("no such hour") << "2023-11-01_2400"
                                  << "" << 0;
    QTest::newRow("no such day") << "2023-02-30_1000"
                                 << "" << 0;
    QTest::newRow("letters") << "gaiola1"
                             << "" << 0;
    QTest::newRow("other signs") << "2023/11/01_0750"
                                 << "" << 0;
    QTest::newRow("digits beyond ASCII") << QString::fromUtf8("2023-11-01_075\xd9\xa0") << "" << 0;
}

void TestRoundTrip::diveStems() {
    QFETCH(QString, name);
    QFETCH(QString, stem);
    QFETCH(int, suffix);
    const std::optional<DiveStem> got = diveStem(name);
    QCOMPARE(got.has_value(), !stem.isEmpty());
    if (!got) return;
    QCOMPARE(got->stem, stem);
    QCOMPARE(got->suffix, suffix);
    QCOMPARE(got->when.toString(QStringLiteral("yyyy-MM-dd_HHmm")), stem);
}

// What the diver does to move a logbook and back: the export read back into the logbook it
// came from adds nothing and replaces nothing; read into an empty folder it gives every dive
// under the name it had, with the same bytes.
void TestRoundTrip::ownExportReadBack() {
    WorkFolder folder;
    save(namedByTheirTime());
    const Snapshot before = snapshot(folder.path());
    const QString out = folder.file(QStringLiteral("logbook.uddf"));
    QCOMPARE(runProgram({QStringLiteral("export"), out}).status, 0);

    const Run again = runProgram({QStringLiteral("import"), out});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.out.endsWith(QStringLiteral("0 dives added, 17 already there, 0 skipped\n")), qPrintable(again.out));
    QCOMPARE(diveFiles(snapshot(folder.path())), diveFiles(before));

    QTemporaryDir empty;
    const Run into = runProgram({QStringLiteral("--logbook"), empty.path(), QStringLiteral("import"), out});
    QCOMPARE(into.status, 0);
    QVERIFY2(into.out.endsWith(QStringLiteral("17 dives added, 0 already there, 0 skipped\n")), qPrintable(into.out));
    QCOMPARE(diveFiles(snapshot(empty.path())), diveFiles(before));
}

QTEST_GUILESS_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
