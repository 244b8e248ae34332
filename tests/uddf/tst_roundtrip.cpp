// The way back: a logbook's own export read back into it (nothing added) and into an empty
// folder (the same names), the date and time a dive is exported at, and the dives an import
// finds already there.

#include "uddf/convert.h"
#include "uddf/export.h"
#include "uddf/import.h"
#include "uddf/present.h"

#include "logbook/divefiles.h"
#include "logbook/textfile.h"
#include "testfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSet>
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

// A dive computer's file: each dive at its time ("2025-08-01T09:30:00"), no site, down to its
// deepest point in ten minutes and up again in twenty.
QByteArray computerFile(const QList<QPair<QString, int>>& dives) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" version=\"3.2.0\">\n"
                     "<generator><name>Computer</name></generator>\n<profiledata><repetitiongroup id=\"g\">\n";
    for (const auto& [when, deepest] : dives)
        xml += "<dive id=\"d" + when.toLatin1() + "\"><informationbeforedive><datetime>" + when.toLatin1() +
               "</datetime></informationbeforedive><samples>"
               "<waypoint><depth>0</depth><divetime>0</divetime></waypoint>"
               "<waypoint><depth>" +
               QByteArray::number(deepest) +
               "</depth><divetime>600</divetime></waypoint>"
               "<waypoint><depth>0</depth><divetime>1800</divetime></waypoint></samples></dive>\n";
    return xml + "</repetitiongroup></profiledata></uddf>\n";
}

// The dives a file gives, as the import writes them.
QList<Dive> importedFrom(const QByteArray& xml) {
    QList<Dive> dives;
    for (const ImportedDive& d : parseUddf(xml).dives) dives.append({d.name, d.fields, d.cells});
    return dives;
}

QByteArray exportOf(const QList<Dive>& dives, const QDateTime& modified = {}) {
    QList<LogbookDive> out;
    for (const Dive& d : dives) out.append({logbook::dataFileName(d.name), d.fields, d.cells, modified});
    return toUddf(out, {});
}

// Every data file of the working folder modified `hours` from now.
void touchDataFiles(int hours) {
    for (const QString& dat : logbook::listFiles(logbook::DataFilePattern)) {
        QFile f(dat);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(3600 * hours), QFileDevice::FileModificationTime));
    }
}

// A fixed sequence of pseudo-random numbers, the same on every machine and Qt version.
class Sequence {
public:
    quint32 next(quint32 below) {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(m_state >> 33) % below;
    }
    template <typename T> const T& pick(const QList<T>& from) { return from[next(quint32(from.size()))]; }

private:
    quint64 m_state = 20240712;
};

// Numbers as a diver types them, and as many digits as a double can give.
QString numberText(Sequence& r) {
    static const QList<QString> Typed{"0",     "-0",      "7",    "12.5", " 18 ", "+200", "007",  "0.1",   "0.3",
                                      "24.35", "1000000", "-1.5", "1e3",  "30 m", "",     "12,5", "9.995", "-.5"};
    switch (r.next(4)) {
    case 0: return r.pick(Typed);
    case 1: return QString::number(double(r.next(100000)) / double(1 + r.next(1000)), 'f', int(r.next(18)));
    case 2: return QString::number(r.next(1000)) + u'.' + QString::number(r.next(1000000000)).repeated(1 + r.next(3));
    default: return QStringLiteral("0.") + QString(int(r.next(25)), u'0') + QString::number(1 + r.next(999999));
    }
}

// Texts of every kind the logbook holds: markup, Windows-1252's letters and signs, the five
// bytes it leaves undefined, control characters, a CR, a comment that reads like a label.
QString anyText(Sequence& r) {
    static const QList<QString> Pieces{"Secca",
                                       " ",
                                       "<b>",
                                       "&amp;",
                                       "\"quoted\"",
                                       "l'isola",
                                       "\t",
                                       "\r",
                                       "\n",
                                       QString::fromUtf8("àèéìòù €"),
                                       QString::fromUtf8("‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"),
                                       QString::fromUtf8("\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"),
                                       QStringLiteral("\x01\x1f\x7f"),
                                       QString::fromUtf8("\xc2\xa0"),
                                       "]]>",
                                       "Abissol Book mt(3): 9",
                                       "  "};
    QString t;
    for (quint32 n = r.next(6); n > 0; --n) t += r.pick(Pieces);
    return t;
}

QList<LogbookDive> variedLogbook(int size) {
    Sequence r;
    static const QList<QString> Dates{"12/07/2024", "1/7/24", "01.07.98", "2024-07-14",
                                      "31/02/2024", "ieri",   "",         " 2024/7/1 "};
    QList<LogbookDive> dives;
    for (int d = 0; d < size; ++d) {
        const QDateTime when = QDateTime(QDate(1995, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(r.next(900000000)));
        QString name;
        switch (r.next(4)) {
        case 0: name = QStringLiteral("immersione%1").arg(d); break;
        case 1:
            name = when.toString(QStringLiteral("yyyy-MM-dd_HHmm")) + QStringLiteral("_%1").arg(2 + r.next(11));
            break;
        default: name = when.toString(QStringLiteral("yyyy-MM-dd_HHmm"));
        }
        QStringList fields{r.next(5) ? anyText(r) : QString(),
                           r.next(3) ? anyText(r) : QString(),
                           r.next(3) ? when.toString(QStringLiteral("dd/MM/yyyy")) : r.pick(Dates),
                           anyText(r),
                           numberText(r),
                           numberText(r),
                           numberText(r),
                           numberText(r),
                           numberText(r),
                           r.next(2) ? QStringLiteral("S") : QStringLiteral("N"),
                           anyText(r)};
        QStringList cells;
        const quint32 depths = r.next(31);
        for (quint32 k = 0; k < quint32(CellCount); ++k)
            cells << (k < depths ? (r.next(8) ? numberText(r) : anyText(r)) : QString());
        dives.append({logbook::dataFileName(name), fields, cells, when.addSecs(r.next(100000))});
    }
    return dives;
}

// The cells of a zoned profile line by trying every cell end, shortest text first, to the end:
// what splitZonedLine() gives without walking most of this search.
std::optional<QStringList> splitBySearch(const QString& line) {
    constexpr qsizetype Zone = logbook::PrintZone;
    QStringList cells;
    const auto blanks = [&line](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (line[i] != u' ') return false;
        return true;
    };
    QSet<std::pair<qsizetype, int>> failed; // where cells k.. cannot start
    const auto solve = [&](auto&& self, qsizetype start, int k) -> bool {
        if (k == CellCount - 1) {
            cells.append(line.mid(start));
            return true;
        }
        if (failed.contains({start, k})) return false;
        for (qsizetype end = start; end < line.size(); ++end) {
            const qsizetype next = (end / Zone + 1) * Zone;
            if (next > line.size()) break;
            if (!blanks(end, next)) continue;
            cells.append(line.mid(start, end - start));
            if (self(self, next, k + 1)) return true;
            cells.removeLast();
        }
        failed.insert({start, k});
        return false;
    };
    if (!solve(solve, 0, 0)) return std::nullopt;
    return cells;
}

} // namespace

Q_DECLARE_METATYPE(QList<Dive>)

class TestRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void exportedDateTime_data();
    void exportedDateTime();
    void diveStems_data();
    void diveStems();
    void ownExportReadBack();
    void alreadyThere_data();
    void alreadyThere();
    void eachDiveReadOnce();
    void exportBytesStay();
    void profileLinesSplitAsBySearch();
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

void TestRoundTrip::alreadyThere_data() {
    QTest::addColumn<QList<Dive>>("logbook");
    QTest::addColumn<QList<QByteArray>>("rounds"); // imported in turn; empty: the logbook's own export, made anew
    QTest::addColumn<QList<int>>("added");         // by each round
    QTest::addColumn<QStringList>("lines");        // what the last round says of its dives

    const QString same = QStringLiteral(" from f.uddf (same texts and profile)");
    const QString sameTime = QStringLiteral(" from f.uddf (same date, time and profile)");
    const QString at1030 = QStringLiteral("2024-07-12_1030");
    const QStringList secca = texts("Secca", "12/07/2024");
    const QStringList empty(CellCount);

    QTest::newRow("a dive saved by hand, read back from its own export")
        << QList<Dive>{{"gaiola1", texts("Gaiola", "12/07/2024"), profile(10)}} << QList<QByteArray>{{}}
        << QList<int>{0} << QStringList{"already there gaiola1.dat" + same};

    // Many dive computers write no site: the diver fills it in after the import, and the
    // computer's next file holds the same dives and a new one.
    QList<Dive> imported = importedFrom(computerFile({{"2025-08-01T09:30:00", 18}, {"2025-08-01T14:10:00", 12}}));
    imported[0].fields[0] = QStringLiteral("Secca Nera");
    QTest::newRow("a site filled in after the import, the computer's file again and grown")
        << imported
        << QList<QByteArray>{computerFile(
               {{"2025-08-01T09:30:00", 18}, {"2025-08-01T14:10:00", 12}, {"2025-08-02T10:00:00", 25}})}
        << QList<int>{1}
        << QStringList{"added 2025-08-02_1000.dat from f.uddf", "already there 2025-08-01_0930.dat" + sameTime,
                       "already there 2025-08-01_1410.dat" + same};

    // Exported at the data file's time, which every save makes new.
    const Dive strana{"strana", texts("Scoglio", "ieri"), profile(8)};
    QTest::newRow("a Date text that is no date, its own export read back again and again")
        << QList<Dive>{strana} << QList<QByteArray>{{}, {}, {}} << QList<int>{0, 0, 0}
        << QStringList{"already there strana.dat" + same};
    QTest::newRow("a Date text that is no date, from another logbook again and again")
        << QList<Dive>{}
        << QList<QByteArray>{exportOf({strana}, QDateTime(QDate(2020, 5, 6), QTime(7, 8))),
                             exportOf({strana}, QDateTime(QDate(2021, 1, 2), QTime(9, 0))),
                             exportOf({strana}, QDateTime(QDate(2022, 3, 4), QTime(11, 0)))}
        << QList<int>{1, 0, 0} << QStringList{"already there 2020-05-06_0708.dat" + same};
    QTest::newRow("a Date text changed after the import, read back at the new day")
        << QList<Dive>{{"2023-11-01_0750", texts("Secca", "02/11/2023"), profile(10)}} << QList<QByteArray>{{}}
        << QList<int>{0} << QStringList{"already there 2023-11-01_0750.dat" + same};
    QTest::newRow("a dive without a profile, read back from its own export")
        << QList<Dive>{{"vuota", secca, empty}} << QList<QByteArray>{{}} << QList<int>{0}
        << QStringList{"already there vuota.dat" + same};

    QTest::newRow("two dives of one minute with different profiles")
        << QList<Dive>{{at1030, secca, profile(10)}} << QList<QByteArray>{exportOf({{at1030, secca, profile(11)}})}
        << QList<int>{1} << QStringList{"added 2024-07-12_1030_2.dat from f.uddf"};
    QTest::newRow("two dives of one minute without a profile, with different texts")
        << QList<Dive>{{at1030, texts("Secca", "12/07/2024", "prima"), empty}}
        << QList<QByteArray>{exportOf({{at1030, texts("Secca", "12/07/2024", "seconda"), empty}})} << QList<int>{1}
        << QStringList{"added 2024-07-12_1030_2.dat from f.uddf"};
    QTest::newRow("one dive of the logbook for one of the file")
        << QList<Dive>{{at1030, secca, profile(10)}}
        << QList<QByteArray>{exportOf({{at1030, secca, profile(10)}, {at1030, secca, profile(10)}})} << QList<int>{1}
        << QStringList{"added 2024-07-12_1030_2.dat from f.uddf", "already there 2024-07-12_1030.dat" + same};
    QTest::newRow("of two dives of one minute and one profile, the one with the same texts")
        << QList<Dive>{{at1030, texts("Secca", "12/07/2024", "prima"), profile(10)},
                       {at1030 + "_2", texts("Secca", "12/07/2024", "seconda"), profile(10)}}
        << QList<QByteArray>{exportOf({{at1030 + "_2", texts("Secca", "12/07/2024", "seconda"), profile(10)}})}
        << QList<int>{0} << QStringList{"already there 2024-07-12_1030_2.dat" + same};
}

void TestRoundTrip::alreadyThere() {
    QFETCH(QList<Dive>, logbook);
    QFETCH(QList<QByteArray>, rounds);
    QFETCH(QList<int>, added);
    QFETCH(QStringList, lines);
    WorkFolder folder;
    save(logbook);
    const Snapshot before = snapshot(folder.path());
    FileImport result;
    for (qsizetype r = 0; r < rounds.size(); ++r) {
        QByteArray xml = rounds[r];
        if (xml.isEmpty()) {
            touchDataFiles(int(r));
            xml = toUddf(readDives(nullptr), readDiverFiles());
        }
        result = importBytes(xml, QStringLiteral("f.uddf"));
        QVERIFY2(!result.failed(), qPrintable(failureText(result)));
        QCOMPARE(result.added.size(), added[r]);
    }
    QCOMPARE(resultLines(result), lines);
    // What the logbook had stays as it was.
    const Snapshot after = snapshot(folder.path());
    for (auto it = before.cbegin(); it != before.cend(); ++it) QCOMPARE(after.value(it.key()), it.value());
}

// What keeps an import cheap in a large logbook: each of its files is read once at most, and a
// profile only where the name or the texts match.
void TestRoundTrip::eachDiveReadOnce() {
    WorkFolder folder;
    QList<Dive> dives = namedByTheirTime();
    dives.append({"gaiola1", texts("Gaiola", "12/07/2024"), profile(3)}); // found by its texts alone
    save(dives);
    const ParsedFile own = parseUddf(toUddf(readDives(nullptr), readDiverFiles()));
    QCOMPARE(own.dives.size(), dives.size());
    PresentDives present;
    for (const ImportedDive& d : own.dives) QVERIFY(present.take(d.name, d.fields, d.cells, d.line));
    QCOMPARE(present.dataFilesRead(), dives.size());
    QCOMPARE(present.profilesRead(), dives.size());

    PresentDives again;
    for (int n = 0; n < 5; ++n) {
        const Dive other{QStringLiteral("2030-01-0%1_1000").arg(n + 1), texts("Altrove", "ieri"), profile(n)};
        QVERIFY(!again.take(other.name, other.fields, other.cells, 1));
    }
    QCOMPARE(again.dataFilesRead(), dives.size());
    QCOMPARE(again.profilesRead(), 0);
}

// The export of a logbook of every kind of text and number stays the same, byte for byte: its
// digest was taken when the document was written with QXmlStreamWriter and every number
// rounded through QByteArray::number(d, 'e', 14). A faster writer must not change what other
// programs and the diver's own comparisons of exports see.
void TestRoundTrip::exportBytesStay() {
    const QList<LogbookDive> dives = variedLogbook(3000);
    DiverFiles diver;
    Sequence r;
    for (int i = 0; i < logbook::PersonalFieldCount; ++i) diver.personal << anyText(r);
    for (int i = 0; i < logbook::EquipmentFieldCount; ++i) diver.equipment << anyText(r);
    diver.personal[1] = QStringLiteral("1/5/70");
    const QByteArray xml = toUddf(dives, diver);
    QCOMPARE(parseUddf(xml).dives.size(), dives.size());
    QCOMPARE(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex(),
             QByteArray("c6eb6f941d12b3d62734184d301020e1f8d176d8cd39ffec002beb0b87043114"));
}

// Profile lines as the program writes them from cells of every kind (empty, blanks around,
// texts that fill or overrun their zone), and lines changed by hand: split as the search
// splits them.
void TestRoundTrip::profileLinesSplitAsBySearch() {
    Sequence r;
    static const QList<QString> Cells{"",
                                      "12.5",
                                      "  7",
                                      "x  ",
                                      "12345678901234",
                                      "1234567890123",
                                      "a b",
                                      "  ",
                                      "0",
                                      "30 m",
                                      "a very long cell text that runs on",
                                      "-"};
    int lines = 0;
    for (int i = 0; i < 1000; ++i) {
        QList<QByteArray> encoded;
        bool ok = true;
        for (int k = 0; k < CellCount; ++k)
            encoded.append(logbook::encode1252(k < int(r.next(31)) ? r.pick(Cells) : QString(), &ok));
        QString line = QString::fromLatin1(logbook::zonedLine(encoded));
        if (line.endsWith(QLatin1String("\r\n"))) line.chop(2);
        if (r.next(4) == 0 && !line.isEmpty()) line[r.next(quint32(line.size()))] = r.next(2) ? u' ' : u'x';
        if (r.next(8) == 0) line.chop(qsizetype(r.next(20)));
        QCOMPARE(splitZonedLine(line), splitBySearch(line));
        ++lines;
    }
    QCOMPARE(lines, 1000);
}

QTEST_GUILESS_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
