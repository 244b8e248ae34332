// The depth-band pass on its own: which band a depth falls into, the minutes
// and dive count over real profile files (broken ones included), and what the
// window derives from the minutes.

#include <QDir>
#include <QTest>

#include "analysis/depthbands.h"
#include "logbook/divefiles.h"
#include "logbook/value.h"
#include "testfolder.h"

using analysis::BandMinutes;

namespace {

// Band minutes from a list "band:minutes", the other bands 0.
BandMinutes minutes(std::initializer_list<std::pair<int, qint64>> bands, int profiles) {
    // Bands are numbered from 1 and the array from 0, hence the - 1. A band of 0 would wrap round
    // to a huge index, so callers pass 1 to 11; if a band is listed twice, the last value stands.
    BandMinutes m;
    for (const auto& [band, value] : bands) m.minutes[std::size_t(band - 1)] = value;
    m.profileCount = profiles;
    return m;
}

// Puts all bands and the dive count on one line for a failure message, such as "[12 6 0 0 0 0 0 0
// 0 0 3] count 2".
QString show(const BandMinutes& m) {
    QStringList parts;
    for (qint64 v : m.minutes) parts << QString::number(v);
    return QStringLiteral("[%1] count %2").arg(parts.join(QLatin1Char(' '))).arg(m.profileCount);
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: here that
// ends the test itself, and the failure is reported at the caller's line. Both arguments appear
// twice, so they should have no side effects.
#define COMPARE_MINUTES(actual, expected)                                                                              \
    QVERIFY2((actual) == (expected),                                                                                   \
             qPrintable(QStringLiteral("got %1, expected %2").arg(show(actual), show(expected))))

} // namespace

// The first group of slots covers sorting depths into bands, the second the pass over files, and
// the last the figures computed from the minutes. Tests that need files make their own working
// folder.
class TestDepthBands : public QObject {
    Q_OBJECT
private slots:
    void bandOfDepth_data();
    void bandOfDepth();
    void everyWholeDepthLandsInItsBand();
    void onlyNumbersCount_data();
    void onlyNumbersCount();

    void twoFileExample();
    void fileCounts_data();
    void fileCounts();
    void copyDoublesEveryBand();
    void partlyEmptyProfileGivesOnlyItsValues();
    void noLimitOnValuesOfOneFile();
    void unreadableFilesCountAsDivesAndTheRunGoesOn_data();
    void unreadableFilesCountAsDivesAndTheRunGoesOn();
    void passIsRepeatable();

    void barEnds_data();
    void barEnds();
    void labelOffsets_data();
    void labelOffsets();
    void airPerBand();
    void totalHoursText_data();
    void totalHoursText();
};

void TestDepthBands::bandOfDepth_data() {
    QTest::addColumn<double>("depth");
    QTest::addColumn<int>("band");
    const struct {
        double depth;
        int band;
    } rows[] = {
        {-3, 0},    {-0.001, 0}, {0, 0},     {0.001, 1},  {1, 1},    {3, 1},      {4.9, 1},  {4.999, 1}, {5, 1},
        {9, 1},     {9.5, 1},    {9.999, 1}, {10, 2},     {12.5, 2}, {14, 2},     {14.2, 2}, {14.99, 2}, {15, 3},
        {19.5, 3},  {20, 4},     {29.9, 5},  {30, 6},     {44.5, 8}, {49.9, 9},   {50, 10},  {54, 10},   {54.5, 10},
        {54.9, 10}, {55, 11},    {57.3, 11}, {59.99, 11}, {60, 11},  {60.001, 0}, {60.5, 0}, {61, 0},    {1e300, 0},
    };
    // The depth itself names the row, so a failure shows at once which limit broke. A limit
    // belongs to the band below it, 10 to band 2, except 60, which still closes band 11; 0 means
    // no band.
    for (const auto& r : rows) QTest::addRow("%g", r.depth) << r.depth << r.band;
}

void TestDepthBands::bandOfDepth() {
    QFETCH(double, depth);
    QFETCH(int, band);
    QCOMPARE(analysis::bandOf(depth), band);
    // The same depth wrapped as a number value must give the same band, which ties the two
    // overloads together.
    QCOMPARE(analysis::bandOf(logbook::Value::number(depth)), band);
}

void TestDepthBands::everyWholeDepthLandsInItsBand() {
    // Whole-number depths: band 1 holds 1 .. 9, band k from 2 on 5k .. 5k + 4,
    // the last band 55 .. 60; 0 is the surface.
    for (int d = -5; d <= 70; ++d) {
        int expected = 0;
        if (d >= 1 && d <= 9) expected = 1;
        // Whole-number division gives the band directly: 14 / 5 = 2 and 54 / 5 = 10. The ends need
        // their own lines, since 3 / 5 would give 0 and 60 / 5 would give 12.
        if (d >= 10 && d <= 54) expected = d / 5;
        if (d >= 55 && d <= 60) expected = 11;
        QVERIFY2(analysis::bandOf(double(d)) == expected, qPrintable(QString::number(d)));
    }
}

void TestDepthBands::onlyNumbersCount_data() {
    QTest::addColumn<logbook::Value>("value");
    QTest::addColumn<int>("band");
    QTest::newRow("number") << logbook::Value::number(12) << 2;
    QTest::newRow("text") << logbook::Value::text(QStringLiteral("dodici")) << 0;
    // Digits held as text are not a depth here, although the chart's plotter converts such a text
    // to a number.
    QTest::newRow("quoted digits") << logbook::Value::text(QStringLiteral("12")) << 0;
    QTest::newRow("empty") << logbook::Value::empty() << 0;
}

void TestDepthBands::onlyNumbersCount() {
    QFETCH(logbook::Value, value);
    QFETCH(int, band);
    QCOMPARE(analysis::bandOf(value), band);
}

void TestDepthBands::twoFileExample() {
    testing::WorkFolder folder;
    testing::writeProfile(QStringLiteral("prima"), {"3", "8", "12", "12.5", "0"});
    testing::writeProfile(QStringLiteral("seconda"), {"9", "9.5", "60", "61"});
    // Every number that falls into a band adds 3 minutes: 3, 8, 9 and 9.5 give band 1 its 12, 12
    // and 12.5 give band 2 its 6, and 60 gives band 11 its 3. 61 is too deep and adds nothing.
    const BandMinutes m = analysis::analyseProfiles(logbook::listFiles(analysis::ProfilePattern));
    // 3 (a safety stop) and 9.5 lie in band 1 with 8 and 9, 12.5 in band 2
    // with 12; 0 is the surface.
    COMPARE_MINUTES(m, minutes({{1, 12}, {2, 6}, {11, 3}}, 2));
    QCOMPARE(m.total(), 21);
    QCOMPARE(m.maximum(), 12);
}

void TestDepthBands::fileCounts_data() {
    QTest::addColumn<int>("files");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
}

void TestDepthBands::fileCounts() {
    QFETCH(int, files);
    testing::WorkFolder folder;
    for (int i = 0; i < files; ++i)
        testing::writeProfile(QStringLiteral("dive%1").arg(i), QStringList(30, QStringLiteral("12")));
    const BandMinutes m = analysis::analyseProfiles(logbook::listFiles(analysis::ProfilePattern));
    // Thirty values make 90 minutes a file. With no files the expected value is all zeros with a
    // count of 0, so an empty list of names is valid input.
    COMPARE_MINUTES(m, minutes({{2, 90 * files}}, files));
}

void TestDepthBands::copyDoublesEveryBand() {
    testing::WorkFolder folder;
    // Chosen so that every band gets at least one value, in no order of depth; bands 1 and 11 get
    // two each.
    const QStringList cells{"5", "7", "14", "22", "38", "41", "47", "52", "56", "60", "33", "27", "18"};
    testing::writeProfile(QStringLiteral("a"), cells);
    const BandMinutes one = analysis::analyseProfiles({QStringLiteral("a.grf")});
    QVERIFY(QFile::copy(QStringLiteral("a.grf"), QStringLiteral("b.grf")));
    const BandMinutes two = analysis::analyseProfiles(logbook::listFiles(analysis::ProfilePattern));
    QCOMPARE(two.profileCount, 2);
    for (int k = 1; k <= analysis::BandCount; ++k) {
        // Without this check an empty band would pass the doubling below as 0 = 2 x 0.
        QVERIFY(one.band(k) > 0);
        QCOMPARE(two.band(k), 2 * one.band(k));
    }
}

void TestDepthBands::partlyEmptyProfileGivesOnlyItsValues() {
    testing::WorkFolder folder;
    // Filled cells are scattered on purpose, the last at index 29: an empty cell adds no minutes,
    // yet reading must go on past the gaps. The two 16s give band 3 its 6 minutes.
    QStringList cells = QStringList(logbook::ProfileCellCount, QString());
    cells[0] = QStringLiteral("6");
    cells[1] = QStringLiteral("16");
    cells[7] = QStringLiteral("16");
    cells[29] = QStringLiteral("58");
    logbook::saveDive(QStringLiteral("corta"), QStringList(logbook::DiveFieldCount, QStringLiteral("x")), cells);
    const BandMinutes m = analysis::analyseProfiles({QStringLiteral("corta.grf")});
    COMPARE_MINUTES(m, minutes({{1, 3}, {3, 6}, {11, 3}}, 1));
}

void TestDepthBands::noLimitOnValuesOfOneFile() {
    testing::WorkFolder folder;
    // Far more values than the cells of a saved dive; all thousand count, 1000 x 3 = 3000 minutes.
    testing::writeProfile(QStringLiteral("lunga"), QStringList(1000, QStringLiteral("7")));
    const BandMinutes m = analysis::analyseProfiles({QStringLiteral("lunga.grf")});
    COMPARE_MINUTES(m, minutes({{1, 3000}}, 1));
}

void TestDepthBands::unreadableFilesCountAsDivesAndTheRunGoesOn_data() {
    QTest::addColumn<QByteArray>("bytes"); // empty: the file is not there at all
    QTest::addColumn<bool>("folder");      // a folder under the profile's name
    QTest::addColumn<qint64>("band2");     // what the broken file adds to band 2
    QTest::newRow("blanks only") << QByteArray("              \r\n") << false << qint64(0);
    // The two depths before the blank line are kept, 2 x 3 = 6 minutes, even though the rest of
    // the file gives nothing.
    QTest::newRow("values then blanks") << QByteArray("12            14\r\n     \r\n") << false << qint64(6);
    // A null array, unlike the empty but non-null one of the last row: isNull() in the test tells
    // "no file" from "a file of no bytes". Replacing one by the other would silently drop a case.
    QTest::newRow("removed meanwhile") << QByteArray() << false << qint64(0);
    QTest::newRow("a folder") << QByteArray() << true << qint64(0);
    QTest::newRow("empty file") << QByteArray("") << false << qint64(0);
}

void TestDepthBands::unreadableFilesCountAsDivesAndTheRunGoesOn() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, folder);
    QFETCH(qint64, band2);
    testing::WorkFolder work;
    testing::writeProfile(QStringLiteral("a"), QStringList(30, QStringLiteral("40")));
    // The folder is asked about first because its row carries a null array too. In the row of the
    // removed file neither branch runs and b.grf is never made.
    if (folder)
        QVERIFY(QDir().mkdir(QStringLiteral("b.grf")));
    else if (!bytes.isNull())
        QVERIFY(testing::writeBytes(QStringLiteral("b.grf"), bytes));
    testing::writeProfile(QStringLiteral("c"), QStringList(10, QStringLiteral("20")));
    // The names are written out because a directory listing would leave out the file that does not
    // exist. The broken one stands in the middle, so c's 30 minutes in band 4 prove that the run
    // went on after it.
    const QStringList names{QStringLiteral("a.grf"), QStringLiteral("b.grf"), QStringLiteral("c.grf")};
    const BandMinutes m = analysis::analyseProfiles(names);
    COMPARE_MINUTES(m, minutes({{2, band2}, {4, 30}, {8, 90}}, 3));
}

void TestDepthBands::passIsRepeatable() {
    testing::WorkFolder folder;
    testing::writeProfile(QStringLiteral("a"), {"5", "10", "33", "abc", "60"});
    testing::writeProfile(QStringLiteral("b"), {"45", "12"});
    const QStringList names = logbook::listFiles(analysis::ProfilePattern);
    const BandMinutes first = analysis::analyseProfiles(names);
    const BandMinutes second = analysis::analyseProfiles(names);
    // Nothing may carry over from one pass to the next; sums kept between calls would show here as
    // doubled minutes.
    COMPARE_MINUTES(second, first);
}

void TestDepthBands::barEnds_data() {
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<double>("end");
    // The end is 800 + 4700 x minutes / maximum: 6 of 120 gives 800 + 235 = 1035.
    QTest::newRow("6 of 120") << qint64(6) << qint64(120) << 1035.0;
    QTest::newRow("45 of 120") << qint64(45) << qint64(120) << 2562.5;
    QTest::newRow("the longest") << qint64(120) << qint64(120) << 5500.0;
    QTest::newRow("empty band") << qint64(0) << qint64(120) << 800.0;
    // A maximum of 0 must give the left edge and not the result of a division by zero.
    QTest::newRow("all bands empty") << qint64(0) << qint64(0) << 800.0;
    QTest::newRow("longest, last band sized") << qint64(3) << qint64(3) << 5500.0;
}

void TestDepthBands::barEnds() {
    QFETCH(qint64, minutes);
    QFETCH(qint64, maximum);
    QFETCH(double, end);
    QCOMPARE(analysis::barEnd(minutes, maximum), end);
}

void TestDepthBands::labelOffsets_data() {
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<double>("offset");
    const struct {
        qint64 minutes;
        double offset;
    } rows[] = {{0, 0},     {6, 0},      {9, 0},       {12, 300},     {99, 300},      {120, 400},
                {999, 400}, {1002, 500}, {12000, 600}, {120000, 700}, {1200000, 800}, {12000000, 900}};
    // The offset follows the number of digits, not the size within them: 12 and 99 both take 300,
    // and each further digit adds 100, up to 900 for eight. A single digit takes 0.
    for (const auto& r : rows) QTest::addRow("%lld", qlonglong(r.minutes)) << r.minutes << r.offset;
}

void TestDepthBands::labelOffsets() {
    QFETCH(qint64, minutes);
    QFETCH(double, offset);
    QCOMPARE(analysis::labelOffset(minutes), offset);
}

void TestDepthBands::airPerBand() {
    // Three minutes in each band, then the worked example's bands.
    const qint64 perThree[] = {75, 135, 165, 195, 225, 255, 285, 315, 345, 375, 405};
    for (int k = 1; k <= analysis::BandCount; ++k) QCOMPARE(analysis::airLitres(k, 3), perThree[k - 1]);
    QCOMPARE(analysis::airLitres(1, 6), 150);
    QCOMPARE(analysis::airLitres(2, 45), 2025);
    QCOMPARE(analysis::airLitres(3, 120), 6600);
    QCOMPARE(analysis::airLitres(4, 0), 0);
}

void TestDepthBands::totalHoursText_data() {
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("hours");
    QTest::newRow("21") << qint64(21) << QStringLiteral("0.35");
    QTest::newRow("90") << qint64(90) << QStringLiteral("1.5");
    QTest::newRow("171") << qint64(171) << QStringLiteral("2.85");
    // A whole number of hours is written without a decimal part.
    QTest::newRow("720") << qint64(720) << QStringLiteral("12");
    QTest::newRow("0") << qint64(0) << QStringLiteral("0");
}

void TestDepthBands::totalHoursText() {
    QFETCH(qint64, minutes);
    QFETCH(QString, hours);
    // Spread over several bands: the hours come from the sum.
    BandMinutes m;
    m.minutes[0] = minutes / 3;
    // The remainder goes here, so the two bands add up to the exact minutes whatever the division
    // drops: 171 becomes 57 + 114.
    m.minutes[4] = minutes - minutes / 3;
    QCOMPARE(logbook::captionNumber(analysis::totalHours(m)), hours);
}

// The pass needs files but no widgets, so a main without a GUI is enough and the test runs without
// a display.
QTEST_GUILESS_MAIN(TestDepthBands)
#include "tst_depthbands.moc"
