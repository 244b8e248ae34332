// UDDF export and import: conversions both ways, the round trip of a small logbook, files of
// other programs, broken files, a second import, and the command line.

#include "uddf/convert.h"
#include "uddf/export.h"
#include "uddf/import.h"
#include "uddf/xmlinput.h"

#include "../faults/mounts.h"
#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "logbook/textfile.h"
#include "testfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace uddf;
using testing::readBytes;
using testing::Snapshot;
using testing::snapshot;
using testing::WorkFolder;
using testing::writeBytes;

using Texts = QHash<QString, QString>;
using ElementTexts = QHash<QString, QStringList>;

// What an import does with a dive, and what the logbook holds beforehand.
enum Outcome { Added, AddedBeside, AlreadyThere, Skipped };
// The state before an import: SameDive stores the very dive the import should give, under the name
// it should get; OtherSite differs from it in the first text, OtherCells in the first cell. The
// first two must count as already there, the last must not.
enum Before { Nothing, SameDive, OtherSite, OtherCells };
// The two enums are columns of a data table, which QtTest keeps as QVariant, so the metatype
// system has to know them.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Before)

namespace {

// The schema lies beside the source tree, in ../shared/uddf (a worktree sits one folder
// deeper); ABISSOL_UDDF_SCHEMA names it elsewhere.
QString schemaFile() {
    // A path given here is taken as it stands, without a look at whether the file exists; VALIDATE
    // checks that again before it starts xmllint.
    const QString given = qEnvironmentVariable("ABISSOL_UDDF_SCHEMA");
    if (!given.isEmpty()) return given;
    for (const char* up : {"/..", "/../.."}) {
        // Built from the source folder compiled into the test, not from the current directory,
        // which the tests change as they go.
        const QString f =
            QStringLiteral(ABISSOL_SOURCE_DIR) + QLatin1String(up) + QStringLiteral("/shared/uddf/uddf-3.2.2.xsd");
        // The canonical path has no ".." left in it. The plain tree is tried before the worktree,
        // and the first file found wins.
        if (QFileInfo::exists(f)) return QFileInfo(f).canonicalFilePath();
    }
    // An empty name means that no schema was found. That is no failure in itself: VALIDATE turns
    // it into a skip.
    return {};
}
// Looked up once, before main() runs, so a change of the environment variable during the run has
// no effect.
const QString SchemaFile = schemaFile();

// Takes the first cells of a profile and fills up to CellCount with empty ones, so that a row can
// be compared whole with what the parser gives. Cell k stands for the depth at (k + 1) * 180
// seconds: the first cell is minute 3, the thirtieth minute 90.
QStringList cellsOf(std::initializer_list<const char*> first) {
    QStringList cells;
    for (const char* c : first) cells.append(QString::fromUtf8(c));
    while (cells.size() < CellCount) cells.append(QString());
    // A list longer than CellCount would come back as it is: the loop adds cells but cuts none.
    return cells;
}

// Eleven texts from a few "key=value" pairs, the rest empty.
QStringList fieldsOf(const QHash<QString, QString>& given) {
    QStringList fields;
    // The order comes from diveFieldKeys(), not from the hash. A key misspelled in a row is
    // therefore dropped without a word and shows up as an empty text in the comparison.
    for (const QString& key : diveFieldKeys()) fields.append(given.value(key));
    return fields;
}

// Every element of a document by local name, its texts in document order.
QHash<QString, QStringList> elementTexts(const QByteArray& xml) {
    QHash<QString, QStringList> texts;
    QXmlStreamReader r(xml);
    // Two stacks that grow and shrink together: the names of the open elements, and the text
    // gathered so far for each of them. Text goes to the innermost open element, so a parent does
    // not repeat its children's text.
    QStringList open;
    QStringList content;
    // atEnd() is also true after a parse error, so a malformed document ends the loop with the
    // elements closed up to there. Callers see that as missing texts.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            open.append(r.name().toString());
            content.append(QString());
        } else if (r.isCharacters()) {
            // One text can arrive in several pieces, hence the appending. The check for an open
            // element covers characters reported outside the root, where last() on an empty list
            // would be invalid.
            if (!content.isEmpty()) content.last() += r.text();
        } else if (r.isEndElement()) {
            // A text is filed when its element closes. For siblings that is document order; a
            // nested element of the same name would come before its parent.
            texts[open.takeLast()].append(content.takeLast());
        }
    }
    return texts;
}

// The document without this program's labelled paragraphs: what it looks like to an importer
// that knows only the UDDF elements.
QByteArray withoutLabels(QByteArray xml) {
    // The text of a paragraph holds no bare '<', so the pattern cannot run past the closing tag. A
    // comment escaped with U+200B does not match, because the escape stands between the tag and
    // the prefix; it stays, as a foreign importer would find it.
    static const QRegularExpression Label(QStringLiteral("<para>Abissol Book [^<]*</para>"));
    return QString::fromUtf8(xml).remove(Label).toUtf8();
}

// Wraps dive elements into a small third-party document.
QByteArray document(const QByteArray& sites, const QByteArray& dives) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" version=\"3.2.0\">\n"
           "<generator><name>Other</name></generator>\n"
           "<divesite>" +
           sites +
           "</divesite>\n"
           "<profiledata><repetitiongroup id=\"g\">\n" +
           dives + "\n</repetitiongroup></profiledata></uddf>\n";
}

// Empty when xmllint is not on the PATH. VALIDATE is a macro because QSKIP and QVERIFY return from
// the function they stand in; inside a helper they would end the helper and let the test go on.
QString xmllint() { return QStandardPaths::findExecutable(QStringLiteral("xmllint")); }

// xmllint's verdict on a file; skips when xmllint or the schema is not here.
#define VALIDATE(file)                                                                                                 \
    do {                                                                                                               \
        if (xmllint().isEmpty()) QSKIP("xmllint is not installed");                                                    \
        if (SchemaFile.isEmpty() || !QFileInfo::exists(SchemaFile)) QSKIP("the UDDF 3.2.2 schema is not here");        \
        QProcess lint;                                                                                                 \
        lint.start(xmllint(), {QStringLiteral("--noout"), QStringLiteral("--schema"), SchemaFile, file});              \
        QVERIFY(lint.waitForFinished(60000));                                                                          \
        QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());                                       \
    } while (false)

// What a finished program left behind. The status stays -1 when it did not start, did not end in
// time or crashed, so that it can match none of the statuses 0, 1 and 2 the tests expect.
struct Run {
    int status = -1;
    QString out, err;
};

// Runs the export and import program, or another one given as the last argument, and collects its
// status and output. The default folder is evaluated at each call, so the program starts in
// whatever directory is current for the test at that moment.
Run runProgram(const QStringList& args, const QString& folder = QDir::currentPath(),
               const QString& program = QStringLiteral(ABISSOL_UDDF_PROGRAM)) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    Run run;
    // False when the program could not be started as well as after two minutes without an end. A
    // program blocked for good, on a pipe for example, thus fails its test instead of hanging the
    // suite.
    if (!p.waitForFinished(120000)) return run;
    // The exit code means nothing after a crash, so a crash is reported as -1 and cannot pass for
    // a status 0.
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

} // namespace

// The conversions are tested inside this process, through toUddf(), parseUddf() and importBytes();
// messages, statuses and the handling of paths are tested by running the built program. The class
// has no fields: a test that needs files makes folders of its own. A slot ending in _data fills
// the table for the slot of the same name, which then runs once for each row.
class TestUddf : public QObject {
    Q_OBJECT

private slots:
    void exportConversions_data();
    void exportConversions();
    void importConversions_data();
    void importConversions();
    void ownTextsTheLogbookCannotHold_data();
    void ownTextsTheLogbookCannotHold();
    void zonedLinesSplitBack_data();
    void zonedLinesSplitBack();

    void roundTripGivesBackEveryText();
    void exportValidatesAgainstTheSchema();
    void exportLeavesTheLogbookAlone();
    void exportLeavesOutWhatDoesNotRead_data();
    void exportLeavesOutWhatDoesNotRead();
    void thirdPartyFile();
    void damagedFilesNeverHalfImport();
    void readInPiecesAsWhole_data();
    void readInPiecesAsWhole();
    void declaredEncodings_data();
    void declaredEncodings();
    void brokenFilesAddNothing_data();
    void brokenFilesAddNothing();
    void goodFileBesideBrokenOne();
    void secondImportFindsItsDivesThere();
    void logbookCopiedFromWindows();
    void exportTakesNoOtherDivesProfile();
    void exportTakesADiveNamedInAnotherEncoding();
    void importBesideFilesCopiedFromWindows();
    void exportRefusesWhatIsNoFile_data();
    void exportRefusesWhatIsNoFile();
    void exportReadsNoPipe();
    void exportGuardSeesTheFolderThroughABindMount();
    void exportOnAFullDisk();
    void commandLine_data();
    void commandLine();
    void importsAFileWhoseNameIsNotUtf8();
};

// ---- conversions -----------------------------------------------------------------------------

void TestUddf::exportConversions_data() {
    // The eleven texts of one dive in the order of diveFieldKeys(). An element named in "expected"
    // with an empty list must be absent from the document.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<ElementTexts>("expected"); // element -> its texts
    QTest::addColumn<Texts>("back");            // texts an importer makes of the elements alone

    using H = QHash<QString, QString>;
    using E = QHash<QString, QStringList>;
    // Depths at minutes 3, 6 and 9. The deepest, 18.5 m, is what the greatest depth falls back to
    // when the dive's own text for it does not read as a number.
    const QStringList profile = cellsOf({"6", "12", "18.5"});

    // Bar become pascal and degrees Celsius become kelvin: 200 * 100000 = 20000000, 18 + 273.15 =
    // 291.15. Three cells make waypoints at 180, 360 and 540 s behind a start at 0. The greatest
    // depth is the text's 24.5, not the profile's 18.5. Read back from the elements, "18" comes as
    // "18.0": the element holds a number, not the way it was typed.
    QTest::newRow("units") << fieldsOf(H{{"temim", "18"},
                                         {"arini", "200"},
                                         {"arifi", "50"},
                                         {"visim", "15"},
                                         {"maxim", "24.5"},
                                         {"datim", "12/07/2024"}})
                           << profile
                           << E{{"lowesttemperature", {"291.15"}},
                                {"tankpressurebegin", {"20000000"}},
                                {"tankpressureend", {"5000000"}},
                                {"visibility", {"15"}},
                                {"greatestdepth", {"24.5"}},
                                {"datetime", {"2024-07-12T00:00:00"}},
                                {"divetime", {"0", "180", "360", "540"}},
                                {"depth", {"0", "6", "12", "18.5"}},
                                {"diveduration", {"540"}}}
                           << H{{"temim", "18.0"}, {"arini", "200"},  {"arifi", "50"},
                                {"visim", "15"},   {"maxim", "24.5"}, {"datim", "12/07/2024"}};
    // Blanks around a number, a plus sign and leading zeros do not keep it from being read: " -1.5
    // " gives 273.15 - 1.5 = 271.65. The end pressure is empty, so its element is left out rather
    // than written as 0, while the start pressure goes out alone.
    QTest::newRow("numbers with blanks and signs")
        << fieldsOf(H{{"temim", " -1.5 "}, {"arini", "+200"}, {"visim", "007"}}) << profile
        << E{{"lowesttemperature", {"271.65"}},
             {"tankpressurebegin", {"20000000"}},
             {"tankpressureend", {}},
             {"visibility", {"7"}}}
        << H{{"temim", "-1.5"}, {"arini", "200"}, {"arifi", ""}, {"visim", "7"}};
    // The day comes first, so 1/7/24 is the first of July and not the seventh of January; the
    // two-digit year 24 is read as 2024. What comes back has two digits for day and month and four
    // for the year.
    QTest::newRow("date d/m/yy") << fieldsOf(H{{"datim", "1/7/24"}}) << profile
                                 << E{{"datetime", {"2024-07-01T00:00:00"}}} << H{{"datim", "01/07/2024"}};
    // Dots separate as well as slashes do, and a two-digit year can fall in the last century: 98
    // is 1998.
    QTest::newRow("date with dots, old year") << fieldsOf(H{{"datim", "01.07.98"}}) << profile
                                              << E{{"datetime", {"1998-07-01T00:00:00"}}} << H{{"datim", "01/07/1998"}};
    // Four digits in front mark the order year, month, day. The import writes the date back in the
    // logbook's own order, day first.
    QTest::newRow("date year first") << fieldsOf(H{{"datim", "2024-07-14"}}) << profile
                                     << E{{"datetime", {"2024-07-14T00:00:00"}}} << H{{"datim", "14/07/2024"}};
    // Year first also works with slashes, single digits and blanks around it.
    QTest::newRow("date year first with slashes")
        << fieldsOf(H{{"datim", " 2024/7/1 "}}) << profile << E{{"datetime", {"2024-07-01T00:00:00"}}}
        << H{{"datim", "01/07/2024"}};
    // The thirtieth of February has the form of a date but is none. It is not rolled over into
    // March: the whole date and time come from the data file's modification time, which
    // exportConversions() sets to 2020-05-06 07:08:09.
    QTest::newRow("impossible date year first: the data file's time")
        << fieldsOf(H{{"datim", "2024-02-30"}}) << profile << E{{"datetime", {"2020-05-06T07:08:09"}}}
        << H{{"datim", "06/05/2020"}};
    // The same fallback for a text without any date in it. The time of day comes along too, where
    // a date that reads gives midnight.
    QTest::newRow("date not a date: the data file's time")
        << fieldsOf(H{{"datim", "ieri"}}) << profile << E{{"datetime", {"2020-05-06T07:08:09"}}}
        << H{{"datim", "06/05/2020"}};
    // Again no rolling over, this time with the day first.
    QTest::newRow("impossible date: the data file's time")
        << fieldsOf(H{{"datim", "31/02/2024"}}) << profile << E{{"datetime", {"2020-05-06T07:08:09"}}}
        << H{{"datim", "06/05/2020"}};
    // A text that is no plain number gives no element, a number with its unit behind it included.
    // The end pressure "50" would read, but without a start pressure that reads it is held back
    // too. The greatest depth is taken from the deepest cell, 18.5, instead of "30 pieds".
    QTest::newRow("text in number fields: in the notes only")
        << fieldsOf(H{{"temim", "fredda"},
                      {"arini", "200 bar"},
                      {"arifi", "50"},
                      {"visim", "tanta"},
                      {"maxim", "30 pieds"},
                      {"consim", "ok"}})
        << profile
        << E{{"lowesttemperature", {}},
             {"tankpressurebegin", {}},
             {"tankpressureend", {}},
             {"visibility", {}},
             {"greatestdepth", {"18.5"}}}
        << H{{"temim", ""}, {"arini", ""}, {"arifi", ""}, {"visim", ""}, {"maxim", "18.5"}, {"consim", "ok"}};
    // Without a depth the profile still has its start, one waypoint at 0 s and 0 m, and the
    // greatest depth and the duration go out as 0. An importer cannot tell that from a measured 0,
    // hence "0.0" on the way back.
    QTest::newRow("empty profile") << fieldsOf(H{}) << cellsOf({})
                                   << E{{"divetime", {"0"}},
                                        {"depth", {"0"}},
                                        {"greatestdepth", {"0"}},
                                        {"diveduration", {"0"}}}
                                   << H{{"maxim", "0.0"}, {"sosim", "N"}};
    // Cells keep their time when others are empty: index 1 is (1 + 1) * 180 = 360 s, index 4 is
    // 900 s. "abc" and "12 5" are no numbers and are passed over like empty cells. The duration is
    // the time of the last depth, not the number of depths times 180.
    QTest::newRow("profile with gaps and a text cell")
        << fieldsOf(H{}) << cellsOf({"", "10", "abc", "12 5", "8"})
        << E{{"divetime", {"0", "360", "900"}}, {"depth", {"0", "10", "8"}}, {"diveduration", {"900"}}}
        << H{{"maxim", "10.0"}};
    // A comment that begins like a labelled paragraph gets an escape in its plain paragraph:
    // otherwise it would come back as the profile cell or text it seems to label.
    QTest::newRow("a comment that reads like a profile cell's label")
        << fieldsOf(H{{"consim", "Abissol Book mt(20): 30"}}) << profile << E{{"greatestdepth", {"18.5"}}}
        << H{{"consim", "Abissol Book mt(20): 30"}};
    // The site "Secca" must survive a comment that pretends to label it "Altrove". Taken as a
    // label, the comment would overwrite the first text and be lost itself.
    QTest::newRow("a comment that reads like a text's label")
        << fieldsOf(H{{"consim", "Abissol Book locim: Altrove"}, {"locim", "Secca"}}) << profile
        << E{{"name", {"Abissol Book", "Secca"}}} << H{{"consim", "Abissol Book locim: Altrove"}, {"locim", "Secca"}};
    // Thirty cells of 180 s fill the logbook's profile to its end: 30 * 180 = 5400 s. With the
    // labels removed the "S" has to come back from the elements, and this profile stays at 5 m for
    // three cells.
    QTest::newRow("all ninety minutes, with a safety stop")
        << fieldsOf(H{{"sosim", "S"}})
        << QStringList{"3",  "6",  "9",  "12", "15", "18", "21", "24", "27", "30", "30", "30", "30", "30", "30",
                       "30", "30", "30", "30", "30", "25", "20", "15", "10", "5",  "5",  "5",  "4",  "3",  "1"}
        << E{{"diveduration", {"5400"}}, {"greatestdepth", {"30"}}} << H{{"sosim", "S"}, {"maxim", "30.0"}};
}

// Checks one dive from three sides: the elements of the document, what an importer makes of the
// elements without the labelled paragraphs, and what this program's own import makes of the whole.
// The first two may lose the way a text was written; the third must not lose anything.
void TestUddf::exportConversions() {
    QFETCH(QStringList, fields);
    QFETCH(QStringList, cells);
    QFETCH(ElementTexts, expected);
    QFETCH(Texts, back);

    // The last member stands for the data file's modification time. It is fixed, so that the rows
    // whose date does not read have a known result.
    LogbookDive dive{QStringLiteral("d.dat"), fields, cells, QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9))};
    const QByteArray xml = toUddf({dive}, {});
    const QHash<QString, QStringList> texts = elementTexts(xml);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // value() gives an empty list for an element that does not occur, which is how a row asks
        // for its absence.
        QStringList got = texts.value(it.key());
        // The comparison is with the first datetime of the document alone, so others further on do
        // not have to be listed in the rows.
        if (it.key() == QLatin1String("datetime")) got = got.mid(0, 1);
        QCOMPARE(got, it.value());
    }
    // An importer that knows only the UDDF elements.
    const ParsedFile parsed = parseUddf(withoutLabels(xml));
    // value_or() gives the message something to work on when there is no failure: the macro may
    // build its text even though the check passes.
    QVERIFY2(!parsed.failure, qPrintable(failureWords(parsed.failure.value_or(ImportFailure{}))));
    QCOMPARE(parsed.dives.size(), 1);
    // Checks the texts the row names and no others. Loss in the remaining ones is covered by the
    // comparison of all eleven further down.
    for (auto it = back.cbegin(); it != back.cend(); ++it)
        QCOMPARE(parsed.dives[0].fields[diveFieldKeys().indexOf(it.key())], it.value());
    // Depths back in the cells where they were.
    for (int k = 0; k < CellCount; ++k)
        if (const auto d = fieldNumber(cells[k])) QCOMPARE(parsed.dives[0].cells[k], oneDecimal(*d));
    // Every text travels in a labelled paragraph, the comment first as it is (escaped when it
    // begins like a label).
    const QStringList paras = texts.value(QStringLiteral("para"));
    // U+200B is a zero-width space. Someone reading the paragraph sees the comment as it was
    // typed, while the paragraph no longer starts with the prefix that makes a label.
    QCOMPARE(paras.value(0), fields[10].startsWith(LabelPrefix) ? QChar(0x200B) + fields[10] : fields[10]);
    // This program's import gives back every text and cell exactly.
    const ParsedFile own = parseUddf(xml);
    // The document with its labels must give "18" and not "18.0", "ieri" and not a date, and a
    // cell such as "12 5" that no element carries.
    QCOMPARE(own.dives.size(), 1);
    QCOMPARE(own.dives[0].fields, fields);
    QCOMPARE(own.dives[0].cells, cells);
    // All eleven labels have to be there, those of empty texts too: the import trusts the labels
    // when the set is complete, and a left-out empty one would send the dive down the way of
    // foreign files.
    for (int i = 0; i < fields.size(); ++i)
        QVERIFY(paras.contains(LabelPrefix + diveFieldKeys()[i] + QStringLiteral(": ") + fields[i]));
}

// Each row gives one foreign dive element, the texts, cells and file name it should turn into, and
// what should become of it in a logbook that holds the state "before".
void TestUddf::importConversions_data() {
    QTest::addColumn<QByteArray>("dive"); // a <dive> of another program
    QTest::addColumn<Texts>("fields");    // texts expected (the rest empty)
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<Before>("before"); // what the logbook holds before the import

    using H = QHash<QString, QString>;
    // A usual dive: down to 20 m in six minutes, nine minutes there, up to 5 m, three minutes at 5
    // m, then the surface. That halt from 1200 to 1380 s is what gives the "S" in the rows that
    // use these samples.
    const QByteArray flat = "<samples>"
                            "<waypoint><depth>0</depth><divetime>0</divetime></waypoint>"
                            "<waypoint><depth>20</depth><divetime>360</divetime></waypoint>"
                            "<waypoint><depth>20</depth><divetime>900</divetime></waypoint>"
                            "<waypoint><depth>5</depth><divetime>1200</divetime></waypoint>"
                            "<waypoint><depth>5</depth><divetime>1380</divetime></waypoint>"
                            "<waypoint><depth>0</depth><divetime>1440</divetime></waypoint>"
                            "</samples>";
    // Depths between waypoints are interpolated along a straight line. At 180 s the diver is
    // halfway to 20 m, which gives 10.0; at 1080 s, 180 of the 300 s from 20 m to 5 m have passed,
    // so 20 - 15 * 0.6 = 11.0; at 1260 s it is 5.0 and at 1440 s 0.0. Cells behind the last
    // waypoint stay empty.
    const QStringList flatCells = cellsOf({"10.0", "20.0", "20.0", "20.0", "20.0", "11.0", "5.0", "0.0"});

    // The export's conversions backwards: 19650000 Pa / 100000 = 196.5 bar, and 5000000 Pa give
    // "50" without a decimal. Depths and temperatures have exactly one decimal, so 20.04 becomes
    // "20.0". The file name is made of the date, the hour and the minute.
    QTest::newRow("units") << QByteArray("<dive id=\"a\"><informationbeforedive><datetime>2024-07-12T10:30:00"
                                         "</datetime></informationbeforedive>"
                                         "<tankdata><tankpressurebegin>19650000</tankpressurebegin>"
                                         "<tankpressureend>5000000</tankpressureend></tankdata>" +
                                         flat +
                                         "<informationafterdive><greatestdepth>20.04</greatestdepth>"
                                         "<lowesttemperature>291.15</lowesttemperature><visibility>15</visibility>"
                                         "<diveduration>1440</diveduration></informationafterdive></dive>")
                           << H{{"datim", "12/07/2024"}, {"arini", "196.5"}, {"arifi", "50"}, {"temim", "18.0"},
                                {"visim", "15"},         {"maxim", "20.0"},  {"sosim", "S"}}
                           << flatCells << QStringLiteral("2024-07-12_1030") << Added << Nothing;
    // The dive keeps the local time of the place. Converted to UTC it would be 03:29 on the first
    // of January 2024, so a day and a year away from the diver's own record. Seconds do not enter
    // the name.
    QTest::newRow("time zone offset kept as written, fractions ignored")
        << QByteArray("<dive id=\"a\"><informationbeforedive><datetime>2023-12-31T23:59:59.5-03:30"
                      "</datetime></informationbeforedive>" +
                      flat + "<informationafterdive><greatestdepth>20</greatestdepth></informationafterdive></dive>")
        << H{{"datim", "31/12/2023"}, {"maxim", "20.0"}, {"sosim", "S"}} << flatCells
        << QStringLiteral("2023-12-31_2359") << Added << Nothing;
    // An offset is not used for anything, so one out of range is no reason to reject the date.
    // With no samples and a depth of 0, the cells stay empty and no stop is found.
    QTest::newRow("offset that makes no sense")
        << QByteArray("<dive id=\"a\"><informationbeforedive><datetime>2001-02-03T04:05:06+25:99"
                      "</datetime></informationbeforedive><informationafterdive><greatestdepth>0"
                      "</greatestdepth></informationafterdive></dive>")
        << H{{"datim", "03/02/2001"}, {"maxim", "0.0"}, {"sosim", "N"}} << cellsOf({})
        << QStringLiteral("2001-02-03_0405") << Added << Nothing;
    // Without a time the name ends after the date, instead of claiming midnight with "_0000".
    // 272.15 K is one degree below zero and must keep its sign.
    QTest::newRow("date without time, temperature below zero")
        << QByteArray("<dive id=\"a\"><informationbeforedive><datetime>2001-02-03</datetime>"
                      "</informationbeforedive><informationafterdive><greatestdepth>7</greatestdepth>"
                      "<lowesttemperature>272.15</lowesttemperature></informationafterdive></dive>")
        << H{{"datim", "03/02/2001"}, {"maxim", "7.0"}, {"temim", "-1.0"}, {"sosim", "N"}} << cellsOf({})
        << QStringLiteral("2001-02-03") << Added << Nothing;
    // Words in a number's place are kept as the logbook's text, not thrown away. For the greatest
    // depth that means "30 pieds" stands even though the samples would give 20.0. A date that does
    // not read cannot make a file name, so the dive is called "immersione".
    QTest::newRow("text in number fields")
        << QByteArray("<dive id=\"a\"><informationbeforedive><datetime>sometime</datetime>"
                      "</informationbeforedive><tankdata><tankpressurebegin>200 bar"
                      "</tankpressurebegin></tankdata>" +
                      flat +
                      "<informationafterdive><greatestdepth>30 pieds</greatestdepth>"
                      "<lowesttemperature>cold</lowesttemperature><visibility>good</visibility>"
                      "</informationafterdive></dive>")
        << H{{"datim", "sometime"}, {"arini", "200 bar"}, {"maxim", "30 pieds"},
             {"temim", "cold"},     {"visim", "good"},    {"sosim", "S"}}
        << flatCells << QStringLiteral("immersione") << Added << Nothing;
    // An absent element differs from one that holds words: here the deepest waypoint, 20 m, fills
    // in.
    QTest::newRow("greatest depth missing: from the samples")
        << QByteArray("<dive id=\"a\"><informationbeforedive><datetime>2024-01-01T08:00:00"
                      "</datetime></informationbeforedive>" +
                      flat + "<informationafterdive><diveduration>1440</diveduration></informationafterdive></dive>")
        << H{{"datim", "01/01/2024"}, {"maxim", "20.0"}, {"sosim", "S"}} << flatCells
        << QStringLiteral("2024-01-01_0800") << Added << Nothing;
    // The samples begin at 300 s, and the descent is counted from 0 m at 0 s: 18 * 180 / 300 =
    // 10.8. At 360 s half of the way from 18 m to 4 m is done, which gives 11.0. The next cell
    // would be at 540 s, after the end at 500 s, and stays empty. Passing 4 m without a halt is no
    // safety stop.
    QTest::newRow("no safety stop: straight up")
        << QByteArray("<dive id=\"a\"><informationbeforedive><datetime>2024-01-01T08:00:00"
                      "</datetime></informationbeforedive><samples>"
                      "<waypoint><depth>18</depth><divetime>300</divetime></waypoint>"
                      "<waypoint><depth>4</depth><divetime>420</divetime></waypoint>"
                      "<waypoint><depth>0</depth><divetime>500</divetime></waypoint>"
                      "</samples><informationafterdive><greatestdepth>18</greatestdepth>"
                      "</informationafterdive></dive>")
        << H{{"datim", "01/01/2024"}, {"maxim", "18.0"}, {"sosim", "N"}} << cellsOf({"10.8", "11.0"})
        << QStringLiteral("2024-01-01_0800") << Added << Nothing;
    // The last waypoint is at 6300 s, or 105 minutes, and the thirty cells end at 5400 s. The
    // profile is cut there, and a sentence added behind the diver's own comment says so. Every
    // cell lies between 180 s and 6000 s, where the depth is 9 m.
    QTest::newRow("longer than 90 minutes")
        << QByteArray("<dive id=\"a\"><informationbeforedive><datetime>2024-01-01T08:00:00"
                      "</datetime></informationbeforedive><samples>"
                      "<waypoint><depth>0</depth><divetime>0</divetime></waypoint>"
                      "<waypoint><depth>9</depth><divetime>180</divetime></waypoint>"
                      "<waypoint><depth>9</depth><divetime>6000</divetime></waypoint>"
                      "<waypoint><depth>0</depth><divetime>6300</divetime></waypoint>"
                      "</samples><informationafterdive><greatestdepth>9</greatestdepth>"
                      "<notes><para>Relitto</para></notes></informationafterdive></dive>")
        << H{{"datim", "01/01/2024"},
             {"maxim", "9.0"},
             {"sosim", "N"},
             {"consim", "Relitto Immersione di 105 minuti: profilo limitato ai primi 90."}}
        << QStringList(CellCount, QStringLiteral("9.0")) << QStringLiteral("2024-01-01_0800") << Added << Nothing;
    // A lone waypoint at the surface is what the export writes for an empty profile. It has to
    // become empty cells again, not a "0.0".
    QTest::newRow("empty profile") << QByteArray(
                                          "<dive id=\"a\"><informationbeforedive><datetime>2024-01-01T08:00:00"
                                          "</datetime></informationbeforedive><samples><waypoint><depth>0</depth>"
                                          "<divetime>0</divetime></waypoint></samples><informationafterdive>"
                                          "<greatestdepth>0</greatestdepth></informationafterdive></dive>")
                                   << H{{"datim", "01/01/2024"}, {"maxim", "0.0"}, {"sosim", "N"}} << cellsOf({})
                                   << QStringLiteral("2024-01-01_0800") << Added << Nothing;
    // The line end inside the first paragraph, CR and LF, becomes one blank; with the blank in
    // front of it that makes two. Paragraphs are joined by one blank, and the one with nothing but
    // blanks adds none. The euro sign exists in Windows-1252 and stays; the Chinese character and
    // the fish become one '?' each, although the fish takes two UTF-16 units.
    QTest::newRow("notes: paragraphs joined on one line, characters the logbook cannot hold")
        << QByteArray("<dive id=\"a\"><informationbeforedive><datetime>2024-01-01T08:00:00"
                      "</datetime></informationbeforedive><informationafterdive><greatestdepth>1"
                      "</greatestdepth><notes><para>Cernia &#13;&#10;grande</para><para>\xe2\x82\xac"
                      " \xe6\xb5\xb7 \xf0\x9f\x90\x9f</para><para>  </para></notes>"
                      "</informationafterdive></dive>")
        << H{{"datim", "01/01/2024"},
             {"maxim", "1.0"},
             {"sosim", "N"},
             {"consim", QString::fromUtf8("Cernia  grande \xe2\x82\xac ? ?")}}
        << cellsOf({}) << QStringLiteral("2024-01-01_0800") << Added << Nothing;

    // Most dive computers give the water's temperature only at their waypoints.
    const QByteArray warm =
        "<samples>"
        "<waypoint><depth>0</depth><divetime>0</divetime><temperature>290.15</temperature></waypoint>"
        "<waypoint><depth>20</depth><divetime>360</divetime><temperature>288.7</temperature></waypoint>"
        "<waypoint><depth>20</depth><divetime>900</divetime><temperature>100000</temperature></waypoint>"
        "<waypoint><depth>5</depth><divetime>1200</divetime><temperature>289.4</temperature></waypoint>"
        "<waypoint><depth>5</depth><divetime>1380</divetime></waypoint>"
        "<waypoint><depth>0</depth><divetime>1440</divetime></waypoint>"
        "</samples>";
    // Shared by the rows below, whose expected names begin with the matching 2024-07-12_1030.
    const QByteArray at1030 = "<informationbeforedive><datetime>2024-07-12T10:30:00</datetime></informationbeforedive>";
    // The lowest usable value is 288.7 K: 288.7 - 273.15 = 15.55, written as "15.6". The 100000 K
    // of the third waypoint is dropped without losing its depth, and waypoints without a
    // temperature are no obstacle.
    QTest::newRow("waypoint temperatures: the lowest, in degrees Celsius")
        << QByteArray("<dive id=\"a\">" + at1030 + warm + "</dive>")
        << H{{"datim", "12/07/2024"}, {"temim", "15.6"}, {"maxim", "20.0"}, {"sosim", "S"}} << flatCells
        << QStringLiteral("2024-07-12_1030") << Added << Nothing;
    // The dive's own element wins even though the waypoints went lower, 15.6 against 18.0.
    QTest::newRow("lowest temperature given: before the waypoints'")
        << QByteArray("<dive id=\"a\">" + at1030 + warm +
                      "<informationafterdive><lowesttemperature>291.15"
                      "</lowesttemperature></informationafterdive></dive>")
        << H{{"datim", "12/07/2024"}, {"temim", "18.0"}, {"maxim", "20.0"}, {"sosim", "S"}} << flatCells
        << QStringLiteral("2024-07-12_1030") << Added << Nothing;
    // A number out of all reason counts as if the element were missing, so the waypoints are asked
    // after all. This differs from words in its place, which are kept.
    QTest::newRow("lowest temperature no water has: the waypoints'")
        << QByteArray("<dive id=\"a\">" + at1030 + warm +
                      "<informationafterdive><lowesttemperature>1e308"
                      "</lowesttemperature></informationafterdive></dive>")
        << H{{"datim", "12/07/2024"}, {"temim", "15.6"}, {"maxim", "20.0"}, {"sosim", "S"}} << flatCells
        << QStringLiteral("2024-07-12_1030") << Added << Nothing;
    // A waypoint with an impossible depth or time is left out whole. Three of the eight remain: 0
    // m at 0 s, 18 m at 360 s and 0 m at 720 s, which interpolate to 9, 18, 9 and 0. Pressures,
    // visibility and temperature become empty, and as the greatest depth overflows a double, the
    // deepest of the remaining waypoints gives 18.0.
    QTest::newRow("numbers no dive has, or no finite number: absent")
        << QByteArray("<dive id=\"a\">" + at1030 +
                      "<tankdata><tankpressurebegin>INF</tankpressurebegin><tankpressureend>1e30"
                      "</tankpressureend></tankdata>"
                      "<tankdata><tankpressurebegin>-20000000</tankpressurebegin></tankdata>"
                      "<samples>"
                      "<waypoint><depth>0</depth><divetime>0</divetime></waypoint>"
                      "<waypoint><depth>1e308</depth><divetime>200</divetime></waypoint>"
                      "<waypoint><depth>-100000</depth><divetime>300</divetime></waypoint>"
                      "<waypoint><depth>12</depth><divetime>9e18</divetime></waypoint>"
                      "<waypoint><depth>12</depth><divetime>-60</divetime></waypoint>"
                      "<waypoint><depth>NaN</depth><divetime>400</divetime></waypoint>"
                      "<waypoint><depth>18</depth><divetime>360</divetime></waypoint>"
                      "<waypoint><depth>0</depth><divetime>720</divetime></waypoint>"
                      "</samples><informationafterdive><greatestdepth>1E400</greatestdepth>"
                      "<visibility>-3</visibility><lowesttemperature>-INF</lowesttemperature>"
                      "</informationafterdive></dive>")
        << H{{"datim", "12/07/2024"}, {"maxim", "18.0"}, {"sosim", "N"}} << cellsOf({"9.0", "18.0", "9.0", "0.0"})
        << QStringLiteral("2024-07-12_1030") << Added << Nothing;
    // Several elements of a dive can have notes with paragraphs. The comment is taken from those
    // directly under informationafterdive, so the path to a paragraph counts and not just its
    // name.
    QTest::newRow("machine text in observations, symptoms and equipment: not the comment")
        << QByteArray("<dive id=\"a\">" + at1030 +
                      "<informationafterdive><greatestdepth>9</greatestdepth>"
                      "<observations><notes><para>-ShearwaterDiveModeType:6- -ShearwaterOCRecSubModeType:1-"
                      "</para></notes></observations>"
                      "<anysymptoms><notes><para>none</para></notes></anysymptoms>"
                      "<notes><para>Murena</para></notes></informationafterdive>"
                      "<equipmentused><leadquantity>4</leadquantity><notes><para>Computer: Perdix</para></notes>"
                      "</equipmentused></dive>")
        << H{{"datim", "12/07/2024"}, {"maxim", "9.0"}, {"sosim", "N"}, {"consim", "Murena"}} << cellsOf({})
        << QStringLiteral("2024-07-12_1030") << Added << Nothing;
    // The import takes the zero-width space away again and leaves the cell for minute 63 empty.
    // The literal is split because 'A' and 'b' are hex digits: joined, the compiler would read
    // them as part of the escape \x8b.
    QTest::newRow("a comment escaped because it reads like a label")
        << QByteArray("<dive id=\"a\">" + at1030 +
                      "<informationafterdive><greatestdepth>9</greatestdepth>"
                      "<notes><para>\xe2\x80\x8b"
                      "Abissol Book mt(20): 30</para></notes></informationafterdive></dive>")
        << H{{"datim", "12/07/2024"}, {"maxim", "9.0"}, {"sosim", "N"}, {"consim", "Abissol Book mt(20): 30"}}
        << cellsOf({}) << QStringLiteral("2024-07-12_1030") << Added << Nothing;
    // Only this program's own export, which labels all eleven texts, is read by its labels.
    QTest::newRow("paragraphs that read like this program's labels, in another program's file: notes")
        << QByteArray("<dive id=\"a\">" + at1030 +
                      "<informationafterdive><greatestdepth>9</greatestdepth><notes><para>Murene</para>"
                      "<para>Abissol Book nota: porta la torcia</para><para>Abissol Book marim: mosso</para>"
                      "<para>Abissol Book mt(0): 5</para></notes></informationafterdive></dive>")
        << H{{"datim", "12/07/2024"},
             {"maxim", "9.0"},
             {"sosim", "N"},
             {"consim", "Murene Abissol Book nota: porta la torcia Abissol Book marim: mosso Abissol Book mt(0): 5"}}
        << cellsOf({}) << QStringLiteral("2024-07-12_1030") << Added << Nothing;
    // The expected texts and cells are not looked at for a skipped dive; what counts is that it is
    // reported with its line and reason and that no file appears.
    QTest::newRow("placeholder: a surface interval and nothing else")
        << QByteArray("<dive id=\"p\"><informationbeforedive><surfaceintervalbeforedive><infinity/>"
                      "</surfaceintervalbeforedive></informationbeforedive></dive>")
        << H{} << cellsOf({}) << QString() << Skipped << Nothing;
    // The date is enough to set a dive apart from a placeholder. With neither an element nor
    // samples to give a depth, the greatest depth stays empty rather than "0.0".
    QTest::newRow("a date alone: a dive")
        << QByteArray("<dive id=\"a\">" + at1030 + "</dive>") << H{{"datim", "12/07/2024"}, {"sosim", "N"}}
        << cellsOf({}) << QStringLiteral("2024-07-12_1030") << Added << Nothing;
    // The logbook holds the same dive under the name this one would get. It is reported with that
    // file, and nothing is written.
    QTest::newRow("already there: same date and time, site and cells")
        << QByteArray("<dive id=\"a\">" + at1030 + flat + "</dive>")
        << H{{"datim", "12/07/2024"}, {"maxim", "20.0"}, {"sosim", "S"}} << flatCells
        << QStringLiteral("2024-07-12_1030") << AlreadyThere << SameDive;
    // Many dive computers write no site: the diver fills it in after the import.
    QTest::newRow("already there: same date and time and cells, another site")
        << QByteArray("<dive id=\"a\">" + at1030 + flat + "</dive>")
        << H{{"datim", "12/07/2024"}, {"maxim", "20.0"}, {"sosim", "S"}} << flatCells
        << QStringLiteral("2024-07-12_1030") << AlreadyThere << OtherSite;
    // The stored dive has 19.0 in its first cell where the import has 10.0. Two dives can begin in
    // the same minute, for instance those of two divers, so a differing profile makes a second
    // dive: the old files stay and the new pair gets "_2".
    QTest::newRow("same date and time and site, other cells: added beside it")
        << QByteArray("<dive id=\"a\">" + at1030 + flat + "</dive>")
        << H{{"datim", "12/07/2024"}, {"maxim", "20.0"}, {"sosim", "S"}} << flatCells
        << QStringLiteral("2024-07-12_1030") << AddedBeside << OtherCells;
}

// The rows give a labelled text as it stands in the XML and what the logbook must receive. A line
// end turns into a blank, since it would end the record in the data file.
void TestUddf::ownTextsTheLogbookCannotHold_data() {
    QTest::addColumn<QByteArray>("labelled"); // as the paragraph holds it
    QTest::addColumn<QString>("text");        // as the logbook gets it
    QTest::newRow("line feed") << QByteArray("one&#10;two") << QStringLiteral("one two");
    // The pair is one line end and gives one blank, not two.
    QTest::newRow("CR LF") << QByteArray("one&#13;&#10;two") << QStringLiteral("one two");
    // XML 1.0 has no way to hold most control characters, so the export writes them as the Unicode
    // pictures for them, U+2400 plus the code. U+241A stands for byte 26, which is turned back on
    // import and then dropped, together with its place in the text.
    QTest::newRow("byte 26 (readers stop at it)") << QByteArray("one\xe2\x90\x9atwo") << QStringLiteral("onetwo");
    QTest::newRow("NUL (the writers refuse it)") << QByteArray("one\xe2\x90\x80two") << QStringLiteral("onetwo");
    // The euro sign is in Windows-1252 and passes; the Chinese character is not and becomes '?'.
    QTest::newRow("outside Windows-1252")
        << QByteArray("\xe6\xb5\xb7 \xe2\x82\xac") << QString::fromUtf8("? \xe2\x82\xac");
    // Byte 1 does no harm in a data file, so its picture U+2401 becomes the byte again. Both
    // literals are split in front of the 'b', which is a hex digit and would otherwise belong to
    // the escape.
    QTest::newRow("other control, as exported") << QByteArray("a\xe2\x90\x81"
                                                              "b")
                                                << QStringLiteral("a\x01"
                                                                  "b");
}

void TestUddf::ownTextsTheLogbookCannotHold() {
    // Labelled paragraphs changed by hand or by another program: a line end or byte 26 would
    // break the data file, a character outside Windows-1252 cannot be written.
    QFETCH(QByteArray, labelled);
    QFETCH(QString, text);
    LogbookDive dive{QStringLiteral("d.dat"), QStringList(11), cellsOf({}), QDateTime()};
    // Gives the first label a text that the replacement below can find; all other texts stay
    // empty.
    dive.fields[0] = QStringLiteral("a");
    QByteArray xml = toUddf({dive}, {});
    // Changes the labelled paragraph and nothing else in the document, so the result also shows
    // that the label decides and not the site's own element.
    xml.replace("Abissol Book locim: a", "Abissol Book locim: " + labelled);
    const ParsedFile parsed = parseUddf(xml);
    QVERIFY2(!parsed.failure, qPrintable(failureWords(parsed.failure.value_or(ImportFailure{}))));
    QCOMPARE(parsed.dives[0].fields[0], text);
}

// Takes each dive through two stages. First the parser alone, where texts, cells, name and line
// are compared; then the whole import into a folder prepared as the row says, where the files
// written are read back with the logbook's own functions.
void TestUddf::importConversions() {
    QFETCH(QByteArray, dive);
    QFETCH(Texts, fields);
    QFETCH(QStringList, cells);
    QFETCH(QString, name);
    QFETCH(Outcome, outcome);
    QFETCH(Before, before);

    const QByteArray xml = document({}, dive);
    const ParsedFile parsed = parseUddf(xml);
    QVERIFY2(!parsed.failure, qPrintable(failureWords(parsed.failure.value_or(ImportFailure{}))));
    constexpr qint64 Line = 6; // where document() puts the dive
    if (outcome == Skipped) {
        QCOMPARE(parsed.dives.size(), 0);
        // A skipped dive is no failure: the parser returns without a dive but notes the place, so
        // that the import can tell the user about it.
        QCOMPARE(parsed.skipped.size(), 1);
        QCOMPARE(parsed.skipped[0].line, Line);
    } else {
        QCOMPARE(parsed.dives.size(), 1);
        QCOMPARE(parsed.dives[0].fields, fieldsOf(fields));
        QCOMPARE(parsed.dives[0].cells, cells);
        QCOMPARE(parsed.dives[0].name, name);
        QCOMPARE(parsed.dives[0].line, Line);
    }

    // Into a logbook: what is written reads back as the parser gave it.
    WorkFolder folder;
    // Starts from the dive the import is expected to give, so that SameDive needs no change and
    // the other two states differ in exactly one place.
    QStringList there = fieldsOf(fields), thereCells = cells;
    if (before == OtherSite) there[0] = QStringLiteral("Altrove");
    if (before == OtherCells) thereCells[0] = QStringLiteral("19.0");
    // Saved under the name the import will choose, because it is that name which makes the import
    // compare the two dives.
    if (before != Nothing) logbook::saveDive(name, there, thereCells);
    // Taken after the preparation and before the import. When nothing is added, the folder must
    // look like this afterwards.
    const QStringList beforeFiles = WorkFolder::entries();
    // The second argument is the file name for messages; the bytes do not come from the disk.
    const FileImport result = importBytes(xml, QStringLiteral("t.uddf"));
    QVERIFY2(!result.failed(), qPrintable(failureText(result)));
    QCOMPARE(result.skipped.size(), outcome == Skipped ? 1 : 0);
    QCOMPARE(result.alreadyThere.size(), outcome == AlreadyThere ? 1 : 0);
    // Each dive lands in exactly one of the three lists, so checking all three sizes also rules
    // out one that is counted twice.
    QCOMPARE(result.added.size(), outcome == Added || outcome == AddedBeside ? 1 : 0);
    if (outcome == Skipped) {
        QCOMPARE(result.skipped[0].line, Line);
        QCOMPARE(result.skipped[0].reason, SkipReason::Placeholder);
    }
    if (outcome == AlreadyThere) {
        QCOMPARE(result.alreadyThere[0].line, Line);
        QCOMPARE(result.alreadyThere[0].dataFile, logbook::dataFileName(name));
    }
    if (!result.added.isEmpty()) {
        // The suffix "_2" is the first one tried when the plain name is taken by a different dive.
        const QString added = logbook::dataFileName(outcome == AddedBeside ? name + QStringLiteral("_2") : name);
        QCOMPARE(result.added, QStringList{added});
        // Reading back from the files covers the writing as well: quoting, the encoding to
        // Windows-1252 and the zones of the profile line.
        QCOMPARE(logbook::readDiveData(added), fieldsOf(fields));
        QCOMPARE(cellsOfProfile(readBytes(logbook::profileNameFor(added))), cells);
    } else {
        // A skipped dive, or one already there, must not leave a file, not even an empty one.
        QCOMPARE(WorkFolder::entries(), beforeFiles);
    }
}

// A profile file keeps its cells in one line, each starting at a zone of fixed width, with blanks
// as filling. The rows look for cells that such a line can and cannot give back.
void TestUddf::zonedLinesSplitBack_data() {
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<bool>("sameCells"); // false: the line does not tell the cells apart
    QTest::newRow("plain depths") << cellsOf({"3", "12.5", "", "9"}) << true;
    QTest::newRow("all empty") << cellsOf({}) << true;
    // Twenty-nine empty cells in front of one depth: the filling of empty zones must be counted,
    // or the depth would move to minute 3.
    QTest::newRow("last cell only") << (QStringList(29) << QStringLiteral("4")) << true;
    // One text that leaves a blank before the next zone and one a character longer, to see that
    // the split puts "7" in the third cell after both.
    QTest::newRow("13 and 14 characters") << cellsOf({"1234567890123", "12345678901234", "7"}) << true;
    QTest::newRow("long texts, blanks inside and in front")
        << cellsOf({"averylongtextthatspanszones", "12 5", "  5", "", "1,5", "a b c d e f"}) << true;
    // Counted in fourteens, "zones" begins at column 28 right behind a blank, just as a cell of
    // its own would. The line holds nothing that tells the two apart, so the split may give other
    // cells.
    QTest::newRow("a blank in front of a zone start") << cellsOf({"a very long text that spans zones", "c"}) << false;
    // Blanks at the end of a text look the same as the filling behind it and are lost on the way
    // back.
    QTest::newRow("blanks behind a text") << cellsOf({"x  ", "", "y"}) << false;
}

// Asks for two things of different strength. Splitting a line and writing the result must give the
// same bytes for every row; the same cells are asked for where the line is unambiguous. That is
// what lets an export and import keep a profile file byte for byte.
void TestUddf::zonedLinesSplitBack() {
    QFETCH(QStringList, cells);
    QFETCH(bool, sameCells);
    bool ok = false;
    QList<QByteArray> encoded;
    for (const QString& c : std::as_const(cells)) encoded.append(logbook::encode1252(c, &ok));
    // Zones are counted in bytes of Windows-1252, so the cells are encoded before they are laid
    // out.
    const QByteArray line = logbook::zonedLine(encoded);
    // Whatever cells come back write the same bytes again.
    const QStringList back = cellsOfProfile(line);
    QCOMPARE(back.size(), CellCount);
    QList<QByteArray> again;
    for (const QString& c : back) again.append(logbook::encode1252(c, &ok));
    QCOMPARE(logbook::zonedLine(again), line);
    if (sameCells) QCOMPARE(back, cells);
}

// ---- a logbook there and back ----------------------------------------------------------------

namespace {

// One dive as the logbook stores it: the base name of its two files, its eleven texts and its
// thirty cells.
struct Pair {
    QString name;
    QStringList fields, cells;
};

// Four dives chosen to cover different ground. "secca" reads well but has quotes, XML's special
// characters and the undefined bytes in its comment; "strana" has a date and numbers that do not
// read, control characters and odd cells; "vuota" is empty throughout; "lunga" fills all thirty
// cells and has a two-digit year.
QList<Pair> smallLogbook() {
    // The five code points at the places Windows-1252 leaves undefined: 81, 8D, 8F, 90 and 9D in
    // hex. They must still survive the logbook and the XML.
    const QString undefined = QString::fromUtf8("\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d");
    return {
        {QStringLiteral("secca"),
         {QStringLiteral("Secca Nera"), QStringLiteral("Capri, Italia"), QStringLiteral("12/07/2024"),
          QStringLiteral("calmo"), QStringLiteral("15"), QStringLiteral("18"), QStringLiteral("200"),
          QStringLiteral("50"), QStringLiteral("24.5"), QStringLiteral("S"),
          QString::fromUtf8("Cernia \"grande\" à 20 m, € 5 <&> ") + undefined},
         cellsOf({"6", "12", "18.5", "", "24.5", "20", "15", "10", "5", "5", "4.5"})},
        {QStringLiteral("strana"),
         {QStringLiteral("  Scoglio  "), QString(), QStringLiteral("ieri"), QStringLiteral("agitato"),
          QStringLiteral("tanta"), QStringLiteral("fredda"), QStringLiteral("200 bar"), QString(),
          QStringLiteral("30 pieds"), QStringLiteral("N"), QStringLiteral("tab\there ctl\x01\x1f end\x7f")},
         cellsOf({"12 5", "", "a very long cell text", "  7", "007", "1,5", "-2"})},
        {QStringLiteral("vuota"), QStringList(logbook::DiveFieldCount), cellsOf({})},
        {QStringLiteral("lunga"),
         {QStringLiteral("Relitto"), QStringLiteral("Elba"), QStringLiteral("3/8/99"), QString(), QString(), QString(),
          QString(), QString(), QStringLiteral("40"), QStringLiteral("S"), QString()},
         QStringList{"10", "20", "30", "40", "40", "35", "30", "25", "20", "18", "15", "12", "10", "9", "8",
                     "7",  "6",  "6",  "5",  "5",  "5",  "5",  "4",  "4",  "3",  "3",  "3",  "2",  "1", "0.5"}},
    };
}

// Writes into the current directory: four dives of two files each, the diver's file and the
// equipment file, ten in all. Several tests count on that number and on the four dives, so a dive
// added here changes their expected results.
void writeSmallLogbook() {
    for (const Pair& p : smallLogbook()) logbook::saveDive(p.name, p.fields, p.cells);
    // Fourteen texts by position. The empty ones in the middle are needed to bring the last,
    // "allergico", to its place.
    logbook::writePersonal({QStringLiteral("Mario Rossi"),
                            QStringLiteral("1/5/70"),
                            QStringLiteral("Napoli / 081 555"),
                            QStringLiteral("OWD"),
                            QStringLiteral("AOWD"),
                            {},
                            {},
                            {},
                            {},
                            {},
                            {},
                            {},
                            {},
                            QStringLiteral("allergico")});
    // Nine texts by position, again with empty ones that hold the places.
    logbook::writeEquipment({QStringLiteral("umida 5 mm"),
                             QStringLiteral("GAV"),
                             QStringLiteral("Mares"),
                             {},
                             {},
                             {},
                             QStringLiteral("Suunto"),
                             {},
                             {}});
}

// The dive pairs of the working directory as (texts, cells), in a fixed order.
QList<QPair<QStringList, QStringList>> divesHere() {
    // The file names are left out on purpose: an import names the dives anew by date, so two
    // logbooks can only be compared by what their dives contain.
    QList<QPair<QStringList, QStringList>> dives;
    for (const QString& dat : logbook::listFiles(QStringLiteral("*.dat")))
        dives.append({logbook::readDiveData(dat), cellsOfProfile(readBytes(logbook::profileNameFor(dat)))});
    // The listing follows the file names, which differ before and after. Sorting by texts and then
    // cells makes the order depend on the content alone.
    std::sort(dives.begin(), dives.end());
    return dives;
}

} // namespace

// Exports one folder and imports into an empty second one, then compares content and profile
// bytes. The order of steps matters: everything needed from the first logbook must be read before
// the second folder is made, because the logbook's functions work on the current directory.
void TestUddf::roundTripGivesBackEveryText() {
    WorkFolder from;
    writeSmallLogbook();
    const auto before = divesHere();
    QCOMPARE(before.size(), 4);
    QHash<QString, QByteArray> grfBytes; // the profile files by their texts
    // Keyed by the joined texts, as the names will not be the same afterwards. This works because
    // no two of the four dives have the same texts.
    for (const Pair& p : smallLogbook())
        grfBytes.insert(p.fields.join(u'|'), readBytes(logbook::profileFileName(p.name)));

    QStringList problems;
    const QByteArray xml = toUddf(readDives(&problems), readDiverFiles());
    // Every dive here has a readable data file and a profile, so a single complaint means that the
    // reading went wrong.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // A bare CR never reaches the logbook's files, but the XML would turn it into a line feed:
    // the five undefined bytes and a CR go as character references.
    QVERIFY(xml.contains("&#129;&#141;&#143;&#144;&#157;"));

    // Read while the first folder is still the current one.
    const QStringList personal = logbook::readPersonal(), equipment = logbook::readEquipment();

    WorkFolder to;
    const FileImport result = importBytes(xml, QStringLiteral("logbook.uddf"));
    QVERIFY2(!result.failed(), qPrintable(failureText(result)));
    QCOMPARE(result.added.size(), 4);
    // Both files are written, since the new folder has neither yet.
    QCOMPARE(result.diverFiles, (QStringList{logbook::PersonalFile, logbook::EquipmentFile}));
    QCOMPARE(logbook::readPersonal(), personal);
    QCOMPARE(logbook::readEquipment(), equipment);
    // The logbook keeps no time of day, so a dive with a readable date starts at midnight and gets
    // "_0000". "ieri" and the empty date fall back on the time of the data file, which differs
    // from run to run; those names are not checked.
    QVERIFY(result.added.contains(QStringLiteral("2024-07-12_0000.dat")));
    QVERIFY(result.added.contains(QStringLiteral("1999-08-03_0000.dat")));
    const auto after = divesHere();
    QCOMPARE(after, before);
    // Not just the same texts: the same bytes.
    for (const QString& dat : result.added) {
        // The texts read from the new data file lead to the bytes of the profile the dive had
        // before.
        const QString key = logbook::readDiveData(dat).join(u'|');
        QCOMPARE(readBytes(logbook::profileNameFor(dat)), grfBytes.value(key));
    }
}

void TestUddf::exportValidatesAgainstTheSchema() {
    WorkFolder folder;
    writeSmallLogbook();
    const Run run = runProgram({QStringLiteral("export"), QStringLiteral("out.uddf")});
    // The checks of the run come first: VALIDATE leaves the test as skipped where xmllint or the
    // schema is absent, and what follows it would not run.
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    VALIDATE(folder.file(QStringLiteral("out.uddf")));
}

// An export may read the logbook but not touch it, not even to supply a profile that is missing.
void TestUddf::exportLeavesTheLogbookAlone() {
    WorkFolder folder;
    writeSmallLogbook();
    QFile::remove(logbook::profileFileName(QStringLiteral("vuota"))); // a dive without profile
    // Taken after the removal, so that a profile created by the export would show up as a
    // difference.
    const Snapshot before = snapshot(folder.path());
    QTemporaryDir elsewhere;
    const QString out = elsewhere.filePath(QStringLiteral("x.uddf"));
    // Started in another folder with the logbook named by option, so the snapshot also covers
    // files a program might drop into the logbook without being asked.
    const Run run =
        runProgram({QStringLiteral("--logbook"), folder.path(), QStringLiteral("export"), out}, elsewhere.path());
    // A missing profile is worth a message but does not make the export fail: the dive goes out
    // with an empty profile and is among the four counted below.
    QCOMPARE(run.status, 0);
    QVERIFY(run.err.contains(QStringLiteral("vuota.grf")));
    QCOMPARE(snapshot(folder.path()), before);
    const QHash<QString, QStringList> texts = elementTexts(readBytes(out));
    QCOMPARE(texts.value(QStringLiteral("dive")).size(), 4);
    VALIDATE(out);
}

void TestUddf::exportLeavesOutWhatDoesNotRead_data() {
    QTest::addColumn<QByteArray>("data"); // of the dive "rotta"; its profile is a good one
    QTest::addColumn<QString>("says");    // what standard error says of it
    // The message gives the number of texts that could be read, so that the user knows where in
    // the file to look.
    QTest::newRow("two texts") << QByteArray("\"solo\",\"due\"\r\n") << "rotta.dat: only 2 of its 11 texts can be read";
    QTest::newRow("empty") << QByteArray() << "rotta.dat: only 0 of its 11 texts can be read";
    // As an older program wrote a quote inside a text: undoubled. The site runs into the zone,
    // and every later text would land one place early (the tank's 190 bar as the water's 190 degrees).
    QTest::newRow("a text ending in an undoubled quote")
        << QByteArray("\"Secca \"Nera\"\",\"Capri\",\"12/07/2024\",\"calmo\",\"15\",\"18\",\"190\",\"50\",\"24\","
                      "\"S\",\"ok\"\r\n")
        << "rotta.dat: only 10 of its 11 texts can be read";
    // Too many texts are refused like too few: nothing in the file tells which of the twelve is
    // the extra one.
    QTest::newRow("twelve texts") << QByteArray(
                                         "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\",\"k\",\"l\"\r\n")
                                  << "rotta.dat: more than its 11 texts";
}

// A dive that does not read as its eleven texts is left out, never exported shifted; the
// export names it and ends with status 1, the other dives exported.
void TestUddf::exportLeavesOutWhatDoesNotRead() {
    QFETCH(QByteArray, data);
    QFETCH(QString, says);
    WorkFolder folder;
    writeSmallLogbook();
    QVERIFY(writeBytes(QStringLiteral("rotta.dat"), data));
    // With a good profile beside it, the data file is the one reason for leaving the dive out.
    testing::writeProfile(QStringLiteral("rotta"), {QStringLiteral("10")});
    const Run run = runProgram({QStringLiteral("export"), QStringLiteral("x.uddf")});
    // The status is 1 although a file was written, so that a script notices the incomplete export.
    QCOMPARE(run.status, 1);
    // Compared whole, not searched: one message and nothing else.
    QVERIFY2(run.err == QStringLiteral("abissol-uddf: ") + says + QStringLiteral("; the dive is left out\n"),
             qPrintable(run.err));
    QVERIFY2(run.out.startsWith(QStringLiteral("exported 4 dives to ")), qPrintable(run.out));
    const QHash<QString, QStringList> texts = elementTexts(readBytes(QStringLiteral("x.uddf")));
    QCOMPARE(texts.value(QStringLiteral("dive")).size(), 4);
    // 463.15 K would be 190 + 273.15, the tank's 190 bar taken for the water's temperature by
    // texts that moved up one place.
    QVERIFY(!texts.value(QStringLiteral("lowesttemperature")).contains(QStringLiteral("463.15")));
    VALIDATE(folder.file(QStringLiteral("x.uddf")));
}

void TestUddf::thirdPartyFile() {
    // Elements out of order, unknown elements, ids with blanks, several tanks of which only
    // one has pressures, time zone offsets that make no sense, another 3.x version.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<uddf xmlns=\"http://www.streit.cc/uddf/3.1/\" version=\"3.1.0\">\n"
        " <profiledata>\n"
        "  <repetitiongroup id=\"rg 1\">\n"
        "   <dive id=\"dive 1\">\n"
        "    <informationafterdive>\n"
        "     <notes><para>Buddy: Anna</para><para>Murene</para></notes>\n"
        "     <greatestdepth>twenty</greatestdepth>\n"
        "     <visibility>10 m</visibility>\n"
        "     <lowesttemperature>288.65</lowesttemperature>\n"
        "    </informationafterdive>\n"
        "    <samples>\n"
        "     <waypoint><divetime>0</divetime><depth>0</depth></waypoint>\n"
        "     <waypoint><divetime>270</divetime><depth>15</depth><temperature>289</temperature></waypoint>\n"
        "     <waypoint><divetime>90</divetime><depth>5</depth></waypoint>\n"
        "     <waypoint><divetime>bad</divetime><depth>7</depth></waypoint>\n"
        "     <waypoint><divetime>900</divetime><depth>4.5</depth></waypoint>\n"
        "     <waypoint><divetime>1200</divetime><depth>4</depth></waypoint>\n"
        "     <waypoint><divetime>1260</divetime><depth>0</depth></waypoint>\n"
        "    </samples>\n"
        "    <tankdata><link ref=\"tank 1\"/><tankpressurebegin>0</tankpressurebegin>"
        "<tankpressureend>0</tankpressureend></tankdata>\n"
        "    <tankdata><tankvolume>0.012</tankvolume><tankpressurebegin>21000000</tankpressurebegin>"
        "<tankpressureend>7000000</tankpressureend></tankdata>\n"
        "    <tankdata><tankpressurebegin>18000000</tankpressurebegin></tankdata>\n"
        "    <informationbeforedive>\n"
        "     <vendorstuff><datetime>1999-01-01T00:00:00</datetime></vendorstuff>\n"
        "     <datetime>2019-06-30T14:05:00+14:45</datetime>\n"
        "     <link ref=\"buddy 7\"/>\n"
        "     <link ref=\"site 1\"/>\n"
        "    </informationbeforedive>\n"
        "    <applicationdata><other>x</other></applicationdata>\n"
        "   </dive>\n"
        "   <dive id=\"dive 2\"><informationbeforedive><datetime>2019-06-30T16:00:00-99:00"
        "</datetime><link ref=\" site  2 \"/></informationbeforedive>"
        "<informationafterdive><greatestdepth>12.34</greatestdepth></informationafterdive></dive>\n"
        "  </repetitiongroup>\n"
        " </profiledata>\n"
        " <divesite>\n"
        "  <site id=\"site 2\"><name>Grotta Azzurra</name></site>\n"
        "  <site id=\"site 1\"><geography><location>Ustica</location></geography>"
        "<name>Scoglio del Medico</name><unknown/></site>\n"
        " </divesite>\n"
        " <generator><name>Some Logbook</name></generator>\n"
        " <diver>\n"
        "  <buddy id=\"buddy 7\"><personal><lastname>Bianchi</lastname><firstname>Anna</firstname>"
        "</personal></buddy>\n"
        "  <owner id=\"me\">\n"
        "   <notes><para>Allergico</para><para>alle meduse</para><para>Abissol Book ba: Maria</para></notes>\n"
        "   <education><certification><organization>X</organization><level>Open Water</level>"
        "</certification><certification><specialty>Nitrox</specialty></certification></education>\n"
        "   <equipment><fins id=\"f\"><name>Jet Fins</name></fins><regulator id=\"r1\"><name>MK25</name>"
        "</regulator><regulator id=\"r2\"><name>Octo</name></regulator><suit id=\"s\">"
        "<name>Semistagna</name></suit><lead id=\"l\"><name>4 kg</name></lead></equipment>\n"
        "   <personal><lastname>Rossi</lastname><firstname>Maria</firstname>"
        "<birthdate><datetime>1980-02-29T00:00:00Z</datetime></birthdate></personal>\n"
        "  </owner>\n"
        " </diver>\n"
        "</uddf>\n";
    WorkFolder folder;
    QVERIFY(writeBytes(QStringLiteral("other.uddf"), xml));
    // Goes through the program, not just the parser, to check the files, the messages and the
    // summary together.
    const Run run = runProgram({QStringLiteral("import"), QStringLiteral("other.uddf")});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // The names use the times as written, 14:05 and 16:00; the offsets +14:45 and -99:00 change
    // nothing. Dives are reported first, then the diver's two files.
    QCOMPARE(run.out, QStringLiteral("added 2019-06-30_1405.dat from other.uddf\n"
                                     "added 2019-06-30_1600.dat from other.uddf\n"
                                     "added datiper.dot from other.uddf\n"
                                     "added attrezza.dot from other.uddf\n"
                                     "2 dives added, 0 already there, 0 skipped\n"));
    // The name is put together from first and last name although the file gives them the other way
    // round. The two certificates fill two places, the first by its level and the second by its
    // specialty. The paragraph that looks like a label stays ordinary text at the end of the
    // notes.
    QCOMPARE(logbook::readPersonal(),
             (QStringList{"Maria Rossi", "29/02/1980", "", "Open Water", "Nitrox", "", "", "", "", "", "", "", "",
                          "Allergico alle meduse Abissol Book ba: Maria"}));
    // Pieces of equipment go to places by their kind, and a second regulator takes the place
    // behind the first. The lead has no place in the logbook and is dropped.
    QCOMPARE(logbook::readEquipment(), (QStringList{"Semistagna", "", "MK25", "Octo", "", "", "", "", "Jet Fins"}));
    // The first link leads to a buddy, the second to the site, which stands further down in the
    // file, so links are resolved once everything is read. The first tank's pressures of 0 count
    // as none, and the second gives 210 and 70 bar. "10 m" and "twenty" are kept as words, and
    // 288.65 K give 15.5.
    QCOMPARE(logbook::readDiveData(QStringLiteral("2019-06-30_1405.dat")),
             (QStringList{"Scoglio del Medico", "Ustica", "30/06/2019", "", "10 m", "15.5", "210", "70", "twenty", "S",
                          "Buddy: Anna Murene"}));
    // The waypoints are sorted by time and the one with time "bad" is left out. At 180 s the diver
    // is midway between 5 m at 90 s and 15 m at 270 s: 10.0. At 360 s, 90 of the 630 s up to 4.5 m
    // have passed: 15 - 10.5 * 90 / 630 = 13.5. At 1080 s it is 4.5 - 0.5 * 180 / 300 = 4.2.
    QCOMPARE(cellsOfProfile(readBytes(QStringLiteral("2019-06-30_1405.grf"))),
             cellsOf({"10.0", "13.5", "10.5", "7.5", "4.5", "4.2", "0.0"}));
    // The link " site  2 " finds the id "site 2": blanks at the ends do not count and several
    // inside count as one. 12.34 is rounded to one decimal.
    QCOMPARE(logbook::readDiveData(QStringLiteral("2019-06-30_1600.dat")),
             (QStringList{"Grotta Azzurra", "", "30/06/2019", "", "", "", "", "", "12.3", "N", ""}));
    // No samples still means a profile file, with all of its cells empty.
    QCOMPARE(cellsOfProfile(readBytes(QStringLiteral("2019-06-30_1600.grf"))), cellsOf({}));
}

void TestUddf::damagedFilesNeverHalfImport() {
    // This program's export with bytes changed, dropped or doubled at random places: the
    // reader either refuses the file or gives whole dives, and never fails otherwise.
    WorkFolder folder;
    writeSmallLogbook();
    const QByteArray good = toUddf(readDives(nullptr), readDiverFiles());
    // A fixed start makes each run damage the same bytes, so a round that fails can be repeated.
    quint32 seed = 15;
    const auto next = [&seed](quint32 below) {
        // A linear congruential generator; the product is meant to wrap at 32 bits.
        seed = seed * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after a few steps, so the lower eight are
        // dropped before the remainder is taken. "below" must not be 0.
        return (seed >> 8) % below;
    };
    int refused = 0;
    for (int round = 0; round < 1500; ++round) {
        QByteArray bytes = good;
        // One to four changes on top of each other. Each removes at most 40 bytes, 160 together,
        // so the document cannot become empty and the position drawn below stays valid.
        for (quint32 n = 1 + next(4); n > 0; --n) {
            const qsizetype at = next(quint32(bytes.size()));
            switch (next(3)) {
            // Any byte value may appear, a NUL or a byte that is no UTF-8 included. The draw can
            // hit the old value and leave the byte as it was.
            case 0: bytes[at] = char(next(256)); break;
            case 1: bytes.remove(at, 1 + next(40)); break;
            // Doubles up to 40 bytes in place, which yields repeated tags, attributes and half
            // elements.
            default: bytes.insert(at, bytes.mid(at, 1 + next(40))); break;
            }
        }
        const ParsedFile parsed = parseUddf(bytes);
        if (parsed.failure) {
            // A refusal must come without dives, even when the damage lies behind several that
            // were read in full; otherwise half a file could be imported.
            QVERIFY(parsed.dives.isEmpty());
            ++refused;
            continue;
        }
        for (const ImportedDive& d : parsed.dives) {
            QCOMPARE(d.fields.size(), 11);
            QCOMPARE(d.cells.size(), CellCount);
            // What gets through must still be something the logbook can write: a line end or byte
            // 26 would break the data file, and a character outside Windows-1252 could not be
            // stored.
            for (const QString& t : d.fields + d.cells)
                QVERIFY(!t.contains(u'\r') && !t.contains(u'\n') && !t.contains(QChar(0x1a)) &&
                        logbook::firstUnencodable(t) < 0);
        }
    }
    // Makes sure that the damage did reach the parser; without a refusal the rounds would prove
    // little.
    QVERIFY(refused > 0);
}

void TestUddf::readInPiecesAsWhole_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("imported");
    // The table function needs a logbook of its own, since the export below is made from files in
    // the current directory.
    WorkFolder folder;
    writeSmallLogbook();
    const QByteArray own = toUddf(readDives(nullptr), readDiverFiles());
    QTest::newRow("this program's export") << own << true;
    // "]]>" may not stand in text, wherever a piece ends.
    QByteArray cdataEnd = own;
    // XML forbids this sequence in text because it ends a CDATA section. As single bytes its three
    // characters arrive in three pieces, and the refusal must not depend on seeing them together.
    cdataEnd.replace("<para>Abissol Book marim: calmo</para>", "<para>Abissol Book marim: ]]> calmo</para>");
    // The document is otherwise the good export, so a refusal can have no other cause.
    QTest::newRow("]]> in text") << cdataEnd << false;
    QTest::newRow("entities declared, then referenced")
        << document({}, "<dive id=\"a\"><informationbeforedive><datetime>2024-01-01</datetime></informationbeforedive>"
                        "<informationafterdive><greatestdepth>9</greatestdepth><notes><para>&c;&c;</para></notes>"
                        "</informationafterdive></dive>")
               .replace("<uddf ", "<!DOCTYPE uddf [<!ENTITY c \"Cernia \">]>\n<uddf ")
        << true;
    // Written with a byte order mark, by which a reader recognises the byte order. The declaration
    // inside the text is changed to UTF-16 as well, so that the two do not contradict each other.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16") << QByteArray(utf16.encode(
                                   QString::fromUtf8(own).replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"))))
                            << true;
    // A document that ends too early must be refused for every size of piece: the end of a piece
    // is not the end of the document, and the end of the last one is.
    QTest::newRow("cut short") << own.left(own.size() / 3) << false;
}

// expat gets the document in pieces: where the pieces end changes nothing.
void TestUddf::readInPiecesAsWhole() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, imported);
    // The reading in one go is the measure for all others.
    const ParsedFile whole = parseUddf(bytes);
    QCOMPARE(!whole.failure, imported);
    // Pieces of one byte cut through every tag, reference and multi-byte character; the odd sizes
    // move the cuts to ever new places, and the larger ones leave most tokens whole.
    for (const qsizetype piece : {1, 2, 3, 5, 7, 16, 4096}) {
        XmlInput input(bytes, piece);
        const ParsedFile pieces = parseUddf(input);
        QCOMPARE(!pieces.failure, imported);
        // The sizes are compared before the loop, which indexes both lists with the same number.
        QCOMPARE(pieces.dives.size(), whole.dives.size());
        for (qsizetype i = 0; i < whole.dives.size(); ++i) {
            QCOMPARE(pieces.dives[i].fields, whole.dives[i].fields);
            QCOMPARE(pieces.dives[i].cells, whole.dives[i].cells);
        }
        QCOMPARE(pieces.diver.personal, whole.diver.personal);
    }
}

void TestUddf::declaredEncodings_data() {
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("para"); // the comment's bytes in that encoding
    QTest::addColumn<QString>("comment");
    // Needs no help from Qt's decoders and so serves as the plain case beside the others.
    QTest::newRow("ISO-8859-1 (expat's own)")
        << QByteArray("ISO-8859-1") << QByteArray("Localit\xe0") << QStringLiteral("Località");
    // Byte 80 tells this encoding from ISO-8859-1, where it would be a control character instead
    // of the euro sign.
    QTest::newRow("windows-1252") << QByteArray("windows-1252") << QByteArray("Localit\xe0 \x80 5")
                                  << QStringLiteral("Località € 5");
    // Byte A4 is the euro sign here but the general currency sign in ISO-8859-1, so a wrong
    // decoder would be noticed.
    QTest::newRow("ISO-8859-15") << QByteArray("ISO-8859-15") << QByteArray("\xa4 10") << QStringLiteral("€ 10");
    // A character the logbook cannot hold becomes '?', as from any other encoding.
    QTest::newRow("Shift_JIS, two bytes a character")
        << QByteArray("Shift_JIS") << QByteArray("\x8a\x43 \xb1") << QStringLiteral("? ?");
}

// A document in an encoding expat does not read itself is read through Qt's decoder for it,
// whole and in pieces.
void TestUddf::declaredEncodings() {
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, para);
    QFETCH(QString, comment);
    // The paragraph's bytes go in raw, and only the declaration says how to read them. The rest of
    // the document is ASCII, which has the same bytes in all the encodings tried.
    const QByteArray bytes =
        document({}, "<dive id=\"a\"><informationbeforedive><datetime>2024-01-01T10:00:00</datetime>"
                     "</informationbeforedive><informationafterdive><greatestdepth>9</greatestdepth><notes><para>" +
                         para + "</para></notes></informationafterdive></dive>")
            .replace("encoding=\"UTF-8\"", "encoding=\"" + encoding + "\"");
    // Size 0 hands the document over undivided. With size 1 the two bytes 8A 43 of the Shift_JIS
    // character arrive apart; a decoder that forgot the first would read the second as the letter
    // 'C'.
    for (const qsizetype piece : {0, 1, 7}) {
        XmlInput input(bytes, piece);
        const ParsedFile parsed = parseUddf(input);
        QVERIFY2(!parsed.failure, qPrintable(parsed.failure ? failureWords(*parsed.failure) : QString()));
        QCOMPARE(parsed.dives.size(), 1);
        // Addressed through the logbook's own index of the comment field, not by a number.
        QCOMPARE(parsed.dives[0].fields[logbook::index(logbook::DiveField::Comment)], comment);
    }
}

void TestUddf::brokenFilesAddNothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("where"); // what the message must name

    WorkFolder folder;
    writeSmallLogbook();
    const QByteArray good = toUddf(readDives(nullptr), readDiverFiles());
    // The failure is found where the input ends, so the expected line is the number of line feeds
    // in the half that is left, plus one.
    QTest::newRow("cut short") << good.left(good.size() / 2)
                               << QStringLiteral("in.uddf:%1:").arg(good.left(good.size() / 2).count('\n') + 1);
    // The length is given because the data starts with a NUL: taken as a C string it would be
    // empty and repeat the next row.
    QTest::newRow("garbage") << QByteArray("\x00\x01garbage<<>>", 12) << QStringLiteral("in.uddf:1:");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("in.uddf:");
    QTest::newRow("no dive") << QByteArray("<?xml version=\"1.0\"?>\n<uddf version=\"3.2.0\">\n"
                                           "<generator><name>x</name></generator></uddf>\n")
                             << QStringLiteral("in.uddf:2: no dive");
    // Well-formed XML is not enough; the root element decides whether it is read as UDDF.
    QTest::newRow("not UDDF") << QByteArray("<html><body>dive</body></html>")
                              << QStringLiteral("in.uddf:1: not a UDDF file");
    // Another logbook's own log holds dive elements, of its own kind.
    QTest::newRow("another logbook's native log")
        << QByteArray("<?xml version=\"1.0\"?>\n<divelog program=\"other\" version=\"3\"><dives>\n"
                      "<dive number=\"1\" date=\"2024-07-12\" time=\"10:30:00\"><depth max=\"20.0 m\"/></dive>\n"
                      "<dive number=\"2\" date=\"2024-07-13\" time=\"09:00:00\"><depth max=\"12.5 m\"/></dive>\n"
                      "</dives></divelog>\n")
        << QStringLiteral("in.uddf:2: not a UDDF file (its root element is <divelog>); nothing imported from it\n");
    // XML allows one root element. The error comes after the complete first document, so
    // everything read up to there must be given up again.
    QTest::newRow("second document after the first") << (good + "<uddf/>") << QStringLiteral("in.uddf:");
}

// The import is all or nothing for each file: a message with file and place, status 1, and a
// folder that holds nothing new.
void TestUddf::brokenFilesAddNothing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, where);
    WorkFolder folder;
    QVERIFY(writeBytes(QStringLiteral("in.uddf"), bytes));
    const Run run = runProgram({QStringLiteral("import"), QStringLiteral("in.uddf")});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("abissol-uddf: ") + where), qPrintable(run.err));
    // The summary is printed even when no file could be used, and counts the refused one.
    QCOMPARE(run.out, QStringLiteral("0 dives added, 0 already there, 0 skipped; 1 file not imported\n"));
    // Hidden files are listed too, so that a temporary file left behind would be seen.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("in.uddf")});
}

// Each file stands for itself: the broken one in the middle neither stops the run nor undoes what
// came before it, but it does set the status.
void TestUddf::goodFileBesideBrokenOne() {
    WorkFolder folder;
    writeSmallLogbook();
    const QByteArray good = toUddf(readDives(nullptr), readDiverFiles());
    // The logbook lies apart from the files to import, which the program finds by names relative
    // to the folder it is started in.
    QTemporaryDir target;
    QVERIFY(writeBytes(QStringLiteral("a.uddf"), good));
    // Just the last 40 bytes are missing, so nearly the whole document has been read when the
    // error comes. Still nothing of it may be imported.
    QVERIFY(writeBytes(QStringLiteral("b.uddf"), good.left(good.size() - 40)));
    QVERIFY(writeBytes(QStringLiteral("c.uddf"), good));
    const Run run = runProgram({QStringLiteral("--logbook"), target.path(), QStringLiteral("import"),
                                QStringLiteral("a.uddf"), QStringLiteral("b.uddf"), QStringLiteral("c.uddf")});
    QCOMPARE(run.status, 1);
    // Four dives and the diver's two files, one line each.
    QCOMPARE(run.out.count(QStringLiteral(" from a.uddf\n")), 6); // and the two diver files
    QVERIFY(run.out.contains(QStringLiteral("added datiper.dot from a.uddf\n")));
    // The third file is the same as the first, so its dives are compared with those added moments
    // ago in the same run.
    QCOMPARE(run.out.count(QStringLiteral(" from c.uddf (same texts and profile)\n")), 4); // all already there
    QCOMPARE(run.out.count(QStringLiteral("already there ")), 4);
    // The refused file is named on standard error, where it has a single line, and not on standard
    // output.
    QVERIFY(!run.out.contains(QStringLiteral("b.uddf")));
    QVERIFY(run.out.endsWith(QStringLiteral("\n4 dives added, 4 already there, 0 skipped; 1 file not imported\n")));
    QVERIFY(run.err.startsWith(QStringLiteral("abissol-uddf: b.uddf:")));
    QCOMPARE(run.err.count(u'\n'), 1);
    QCOMPARE(QDir(target.path()).entryList({QStringLiteral("*.dat")}, QDir::Files).size(), 4);
}

// Dive computers' programs export cumulatively: the same dives come again and again.
void TestUddf::secondImportFindsItsDivesThere() {
    WorkFolder folder;
    writeSmallLogbook();
    const QByteArray xml = toUddf(readDives(nullptr), readDiverFiles());
    QVERIFY(writeBytes(QStringLiteral("logbook.uddf"), xml));
    QTemporaryDir target;
    const QStringList args{QStringLiteral("--logbook"), target.path(), QStringLiteral("import"),
                           folder.file(QStringLiteral("logbook.uddf"))};
    const Run first = runProgram(args);
    QCOMPARE(first.status, 0);
    const Snapshot afterFirst = snapshot(target.path());
    // The count from writeSmallLogbook(): 4 * 2 + 2.
    QCOMPARE(afterFirst.size(), 10); // four dive pairs and the diver's two files

    const Run second = runProgram(args);
    QCOMPARE(second.status, 0);
    const QString from = QStringLiteral(" from ") + folder.file(QStringLiteral("logbook.uddf")) + u'\n';
    QCOMPARE(second.out.count(QStringLiteral("already there ")), 4);
    // The file name is followed by a remark here, so the line feed at the end of "from" is taken
    // off first.
    const QString same = from.chopped(1) + QStringLiteral(" (same texts and profile)\n");
    // Dives come in the order of their dates. Those of the other two depend on when the test runs,
    // so they are covered by the count and by the end of the output.
    QVERIFY(second.out.startsWith(QStringLiteral("already there 1999-08-03_0000.dat") + same +
                                  QStringLiteral("already there 2024-07-12_0000.dat") + same));
    QVERIFY(second.out.endsWith(same + QStringLiteral("0 dives added, 4 already there, 0 skipped\n")));
    // Not a byte may differ, the diver's two files included.
    QCOMPARE(snapshot(target.path()), afterFirst);

    // The export once more with one dive changed (a cell) and one twice: those two are added.
    QByteArray changed = xml;
    // Guards the replacement below, which would do nothing without a word if the text were not
    // there. Cells are numbered from 0, so this is the eleventh cell of "secca".
    QVERIFY(changed.contains("Abissol Book mt(10): 4.5"));
    changed.replace("Abissol Book mt(10): 4.5", "Abissol Book mt(10): 4.4");
    // The group that holds the dive of 1999, the oldest of the four. It is copied whole and put in
    // again behind itself, so that the file has five dives.
    const qsizetype from1999 = changed.indexOf("<repetitiongroup id=\"group1\">");
    QVERIFY(from1999 > 0);
    const qsizetype end = changed.indexOf("</repetitiongroup>", from1999) + int(qstrlen("</repetitiongroup>"));
    changed.insert(end, changed.mid(from1999, end - from1999));
    QVERIFY(writeBytes(QStringLiteral("logbook.uddf"), changed));
    const Run third = runProgram(args);
    QCOMPARE(third.status, 0);
    // Of the five, the changed dive is new. The doubled one meets one stored dive: its first copy
    // is already there, its second is added, since a dive in the logbook can account for one dive
    // of a file and not for two. With the two undated dives that makes three already there.
    QVERIFY2(third.out.endsWith(QStringLiteral("2 dives added, 3 already there, 0 skipped\n")), qPrintable(third.out));
    // The lines for added dives come before those for dives already there, again by date.
    QVERIFY2(third.out.startsWith(QStringLiteral("added 1999-08-03_0000_2.dat") + from +
                                  QStringLiteral("added 2024-07-12_0000_2.dat") + from),
             qPrintable(third.out));
    const Snapshot afterThird = snapshot(target.path());
    // Ten files and two new pairs.
    QCOMPARE(afterThird.size(), 14);
    for (auto it = afterFirst.cbegin(); it != afterFirst.cend(); ++it)
        QCOMPARE(afterThird.value(it.key()), it.value()); // nothing replaced
    // The second copy has the same profile as the first, byte for byte; it differs in name alone.
    QCOMPARE(afterThird.value(QStringLiteral("1999-08-03_0000_2.grf")),
             afterFirst.value(QStringLiteral("1999-08-03_0000.grf")));
}

// Files copied from Windows often have upper-case names: the dive keeps its profile on the way
// out, and an import never writes a diver file beside one the program already reads.
void TestUddf::logbookCopiedFromWindows() {
    WorkFolder folder;
    writeSmallLogbook();
    const auto before = divesHere();
    // Renames all ten files, extensions included. The names contain nothing but ASCII, so
    // toUpper() changes letter case and nothing else.
    for (const QString& name : QDir().entryList(QDir::Files)) QVERIFY(QFile::rename(name, name.toUpper()));
    const QByteArray xml = toUddf(readDives(nullptr), readDiverFiles());
    // Shows that the diver's file was found under its new name; the next line does the same for
    // the equipment.
    QCOMPARE(elementTexts(xml).value(QStringLiteral("firstname")), QStringList{QStringLiteral("Mario")});
    QVERIFY(elementTexts(xml).value(QStringLiteral("para")).contains(QStringLiteral("Abissol Book aa: umida 5 mm")));

    WorkFolder to;
    QVERIFY(!importBytes(xml, QStringLiteral("logbook.uddf")).failed());
    // Equal cells mean that each dive found its profile under a name in capitals. A lost one would
    // have come back as an empty profile.
    QCOMPARE(divesHere(), before);

    WorkFolder upper;
    // A logbook that has both files already, under names in capitals and with other content.
    QVERIFY(writeBytes(QStringLiteral("DATIPER.DOT"), "\"Anna\"\r\n"));
    QVERIFY(writeBytes(QStringLiteral("ATTREZZA.DOT"), "\"secca\"\r\n"));
    const FileImport result = importBytes(xml, QStringLiteral("logbook.uddf"));
    QVERIFY(!result.failed());
    // An existing diver file is left as it is, whichever way it is written. A lower-case one
    // beside it would leave two files for the same thing.
    QVERIFY(result.diverFiles.isEmpty());
    QVERIFY(!QFileInfo::exists(logbook::PersonalFile));
    QVERIFY(!QFileInfo::exists(logbook::EquipmentFile));
}

// "MARE.GRF" is the profile of "MARE.DAT": "mare.dat" beside it, without a profile of its own,
// goes out with an empty profile, not with the other dive's.
void TestUddf::exportTakesNoOtherDivesProfile() {
    WorkFolder folder;
    // Eleven texts each, so that both data files read and the profile is the one thing that
    // differs.
    QVERIFY(writeBytes(QStringLiteral("mare.dat"), "\"mio\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    QVERIFY(writeBytes(QStringLiteral("MARE.DAT"), "\"suo\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    QVERIFY(writeBytes(QStringLiteral("MARE.GRF"), "12\r\n"));
    QStringList problems;
    const QList<LogbookDive> dives = readDives(&problems);
    // The two names differ in letter case alone but are two dives, not one.
    QCOMPARE(dives.size(), 2);
    // The depth must turn up with the file whose name matches exactly. Searching in any letter
    // case is meant for a profile that belongs to no other dive.
    for (const LogbookDive& d : dives)
        QCOMPARE(d.cells.value(0), d.dataFile == QLatin1String("MARE.DAT") ? QStringLiteral("12") : QString());
    // One message, for the profile that "mare.dat" lacks.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().contains(QStringLiteral("mare.grf")), qPrintable(problems.first()));
}

// A dive whose file name is not UTF-8 (a Windows-1252 "Località" from an old archive) goes out
// like any other, read by the bytes of its name, which a message shows with a stand-in.
void TestUddf::exportTakesADiveNamedInAnotherEncoding() {
    WorkFolder folder;
    // Created through the system call, because byte E0 followed by a dot is no valid UTF-8 and a
    // QString name would not lead to these bytes.
    const int fd = ::open("Localit\xe0.dat", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const QByteArray data = "\"mio\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
    QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ::close(fd);
    QStringList problems;
    const QList<LogbookDive> dives = readDives(&problems);
    // Removed by its bytes and ahead of the remaining checks, any of which would end the test at
    // once on failure.
    QCOMPARE(::unlink("Localit\xe0.dat"), 0);
    QCOMPARE(dives.size(), 1);
    QCOMPARE(dives.first().dataFile, logbook::nameFromNative("Localit\xe0.dat"));
    QCOMPARE(dives.first().fields.value(0), QStringLiteral("mio"));
    // The modification time is found through the same name, and a dive without a readable date
    // depends on it.
    QVERIFY(dives.first().modified.isValid());
    QCOMPARE(problems.size(), 1); // its profile is missing
    QVERIFY2(problems.first().startsWith(QString::fromUtf8("Localit\uFFFD.grf: ")), qPrintable(problems.first()));
}

// The logbook finds its files in any letter case (PROVA.GRF for prova.grf), so a name that
// exists in another case is taken: a new 2024-07-12_0000.grf would become the profile of the
// copied 2024-07-12_0000.DAT, and a new datiper.dot would hide the diver's DATIPER.DOT.
void TestUddf::importBesideFilesCopiedFromWindows() {
    WorkFolder folder;
    writeSmallLogbook();
    QVERIFY(writeBytes(QStringLiteral("logbook.uddf"), toUddf(readDives(nullptr), readDiverFiles())));
    QTemporaryDir target;
    // The files below are written by relative names, so the target has to be the current directory
    // for a moment.
    QDir::setCurrent(target.path());
    QVERIFY(writeBytes(QStringLiteral("2024-07-12_0000.DAT"),
                       "\"Vecchia\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    QVERIFY(writeBytes(QStringLiteral("2024-07-12_0000.GRF"), "33\r\n"));
    // A data file without a profile. The new dive of the same date must avoid the name all the
    // same, or its profile would be taken for this one's.
    QVERIFY(writeBytes(QStringLiteral("1999-08-03_0000.Dat"),
                       "\"Sola\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    QVERIFY(writeBytes(QStringLiteral("DATIPER.DOT"), "\"Anna Bruni\"\r\n"));
    // Back to the source folder, where the program is started.
    QDir::setCurrent(folder.path());
    const Snapshot before = snapshot(target.path());

    const Run run = runProgram({QStringLiteral("--logbook"), target.path(), QStringLiteral("import"),
                                folder.file(QStringLiteral("logbook.uddf"))});
    QCOMPARE(run.status, 0);
    // The name is free in lower case, yet "_2" is used, as the one in capitals counts as taken.
    QVERIFY2(run.out.contains(QStringLiteral("added 2024-07-12_0000_2.dat")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("added 1999-08-03_0000_2.dat")), qPrintable(run.out));
    // The diver's file is not mentioned because it is not written: the existing DATIPER.DOT keeps
    // its place.
    QVERIFY(!run.out.contains(QStringLiteral("datiper.dot")));
    const Snapshot after = snapshot(target.path());
    // The old files keep their bytes.
    for (auto it = before.cbegin(); it != before.cend(); ++it) QCOMPARE(after.value(it.key()), it.value());
    // The exact names that a case-sensitive look at the folder would have found free.
    for (const char* name :
         {"2024-07-12_0000.dat", "2024-07-12_0000.grf", "1999-08-03_0000.dat", "1999-08-03_0000.grf", "datiper.dot"})
        QVERIFY2(!after.contains(QString::fromLatin1(name)), name);
}

void TestUddf::exportRefusesWhatIsNoFile_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("what");
    // Opening a pipe for writing waits for a reader, so the kind of the target has to be found out
    // without opening it.
    QTest::newRow("a FIFO") << "fifo.uddf"
                            << "a pipe";
    QTest::newRow("a device (as root it would be replaced)") << "/dev/null"
                                                             << "a device";
    QTest::newRow("a folder") << "folder.uddf"
                              << "a folder";
    // The kind that counts is that of the link's destination, and the message names the link the
    // user gave.
    QTest::newRow("a link to a FIFO") << "link.uddf"
                                      << "a pipe";
}

// Replacing what stands there with a regular file would take a device from the system (as
// root) or a pipe from whoever reads it.
void TestUddf::exportRefusesWhatIsNoFile() {
    QFETCH(QString, target);
    QFETCH(QString, what);
    WorkFolder folder;
    writeSmallLogbook();
    // All the targets but the device are made for each row, so the folder's listing is the same
    // whichever one is tried.
    QVERIFY(::mkfifo("fifo.uddf", 0600) == 0);
    QVERIFY(QDir().mkdir(QStringLiteral("folder.uddf")));
    QVERIFY(QFile::link(QStringLiteral("fifo.uddf"), QStringLiteral("link.uddf")));
    // Compared after the run, so that a temporary file or a replaced entry is noticed.
    const QStringList before = WorkFolder::entries();
    const Run run = runProgram({QStringLiteral("export"), target});
    QCOMPARE(run.status, 1);
    // No success line may appear before the refusal.
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.endsWith(QStringLiteral(": not a regular file (%1); nothing exported\n").arg(what)),
             qPrintable(run.err));
    QVERIFY2(run.err.startsWith(QStringLiteral("abissol-uddf: ")) && run.err.contains(target), qPrintable(run.err));
    QCOMPARE(WorkFolder::entries(), before);
    // A regular file in the place of the pipe or the device would make these true. Both are looked
    // at in each row, not just the one that was the target.
    QVERIFY(QFileInfo(QStringLiteral("fifo.uddf")).isFile() == false);
    QVERIFY(QFileInfo(QStringLiteral("/dev/null")).isFile() == false);
}

// A profile file that is a FIFO is not waited on: the dive goes with an empty profile.
void TestUddf::exportReadsNoPipe() {
    WorkFolder folder;
    writeSmallLogbook();
    QVERIFY(QFile::remove(QStringLiteral("vuota.grf")));
    // Opening a pipe for reading blocks until someone writes to it, and here nobody does. A
    // program that tried would run into the time limit of runProgram() and give status -1.
    QVERIFY(::mkfifo("vuota.grf", 0600) == 0);
    const Run run = runProgram({QStringLiteral("export"), QStringLiteral("x.uddf")});
    // Treated like a missing profile: a message, but no failure.
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains(QStringLiteral("vuota.grf")) && run.err.contains(QStringLiteral("(empty profile)")),
             qPrintable(run.err));
    QCOMPARE(elementTexts(readBytes(QStringLiteral("x.uddf"))).value(QStringLiteral("dive")).size(), 4);
}

// The same folder reached through a bind mount is still the logbook: the guard compares the
// folders on the disk, not their paths.
void TestUddf::exportGuardSeesTheFolderThroughABindMount() {
    if (!faults::isRoot()) QSKIP("only root can make a bind mount");
    WorkFolder folder;
    writeSmallLogbook();
    QTemporaryDir elsewhere;
    const QString again = elsewhere.filePath(QStringLiteral("again"));
    // The mount needs an existing folder to lie over.
    QVERIFY(QDir().mkpath(again));
    faults::ownMountNamespace();
    if (::mount(QFile::encodeName(folder.path()).constData(), QFile::encodeName(again).constData(), nullptr, MS_BIND,
                nullptr) != 0)
        QSKIP(qPrintable(QStringLiteral("mount --bind: ") + QString::fromLocal8Bit(std::strerror(errno))));
    // Taken after the mount, so that the export run is the one thing between the two snapshots.
    const Snapshot before = snapshot(folder.path());
    // The path shares nothing with the logbook's own, while the folder behind it is the same one.
    // A comparison of path texts would let the export overwrite the dive.
    const Run run = runProgram({QStringLiteral("export"), again + QStringLiteral("/secca.dat")});
    ::umount2(QFile::encodeName(again).constData(), MNT_DETACH);
    // The mount is taken away before the first check, since a failing check returns at once and
    // the temporary folder would then be removed with the logbook still mounted inside it. Status
    // 2 marks a call that is refused, unlike the 1 of a write that fails.
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(QStringLiteral("is a name the logbook uses")), qPrintable(run.err));
    QCOMPARE(snapshot(folder.path()), before);
}

// A full disk says which file and why, and leaves the old export and no temporary file.
void TestUddf::exportOnAFullDisk() {
    WorkFolder folder;
    writeSmallLogbook();
    // A small file system of its own, so that it can be filled without touching the disk the tests
    // run on. Without the right to mount, the test is skipped.
    faults::TmpfsMount disk(folder.file(QStringLiteral("disk")), 64);
    if (!disk.mounted()) QSKIP(qPrintable(disk.error()));
    const QString out = disk.folder() + QStringLiteral("/x.uddf");
    // The old export is written while there is still room; the filler then takes the rest.
    QVERIFY(writeBytes(out, "old"));
    QVERIFY2(disk.fill(QStringLiteral("filler")), "the disk never filled up");
    const Run run = runProgram({QStringLiteral("export"), out});
    QCOMPARE(run.status, 1);
    // The whole of standard error, so the reason from the system appears once and without other
    // messages.
    QCOMPARE(run.err,
             QStringLiteral("abissol-uddf: %1: cannot be written: no space left on the device; nothing exported\n")
                 .arg(out));
    // The old bytes survive only if the new document is not written straight over them.
    QCOMPARE(readBytes(out), QByteArray("old"));
    // Hidden and system entries are listed too, as temporary files often have names that a plain
    // listing leaves out.
    QCOMPARE(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{QStringLiteral("filler"), QStringLiteral("x.uddf")}));
    // With space again the same command must succeed. That shows the failed run left nothing
    // behind that stands in the way.
    QVERIFY(QFile::remove(disk.folder() + QStringLiteral("/filler")));
    const Run again = runProgram({QStringLiteral("export"), out});
    QCOMPARE(again.status, 0);
    QCOMPARE(elementTexts(readBytes(out)).value(QStringLiteral("dive")).size(), 4);
}

void TestUddf::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    // Three statuses: 0 for success, 1 when a file or folder could not be used, and 2 when the
    // call itself is refused, for which commandLine() also expects a hint at --help.
    QTest::addColumn<int>("status");
    // An empty text in this column or the next does not mean "anything": that stream must then be
    // empty.
    QTest::addColumn<QString>("out"); // the start of standard output
    QTest::addColumn<QString>("err"); // the start of standard error

    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: abissol-uddf"
                          << "";
    QTest::newRow("short help") << QStringList{"-h"} << 0 << "Usage: abissol-uddf"
                                << "";
    // Stops after the major number, so that a new minor version does not break the row.
    QTest::newRow("version") << QStringList{"--version"} << 0 << "abissol-uddf 1."
                             << "";
    QTest::newRow("nothing") << QStringList{} << 2 << ""
                             << "abissol-uddf: no command";
    QTest::newRow("unknown command") << QStringList{"merge"} << 2 << ""
                                     << "abissol-uddf: unknown command";
    QTest::newRow("unknown option") << QStringList{"--fast", "export", "x"} << 2 << ""
                                    << "abissol-uddf: unknown option '--fast'";
    QTest::newRow("export without file") << QStringList{"export"} << 2 << ""
                                         << "abissol-uddf: export";
    QTest::newRow("export with two files") << QStringList{"export", "a", "b"} << 2 << ""
                                           << "abissol-uddf: export";
    QTest::newRow("import without file") << QStringList{"import"} << 2 << ""
                                         << "abissol-uddf: import";
    // The option may stand behind the command, but here its value is missing.
    QTest::newRow("logbook without folder") << QStringList{"export", "x", "--logbook"} << 2 << ""
                                            << "abissol-uddf: --logbook";
    // The call is correct and the folder is not there, hence 1 and not 2.
    QTest::newRow("logbook that is no folder")
        << QStringList{"--logbook", "/nonexistent/folder", "export", "x.uddf"} << 1 << ""
        << "abissol-uddf: /nonexistent/folder";
    QTest::newRow("export where it cannot be written") << QStringList{"export", "/nonexistent/folder/x.uddf"} << 1 << ""
                                                       << "abissol-uddf: /nonexistent/folder/x.uddf";
    // The summary still appears, as it does for a broken file.
    QTest::newRow("import of a missing file")
        << QStringList{"import", "missing.uddf"} << 1 << "0 dives added, 0 already there, 0 skipped; 1 file"
        << "abissol-uddf: missing.uddf:";
    // No such dive exists in this folder. The name alone is enough for the refusal, since the file
    // written there would be read as a dive from then on. The message gives the absolute path,
    // hence the slash.
    QTest::newRow("export over a dive") << QStringList{"export", "secca.dat"} << 2 << ""
                                        << "abissol-uddf: /";
    QTest::newRow("export over the diver's file") << QStringList{"export", "./datiper.dot"} << 2 << ""
                                                  << "abissol-uddf: /";
    // The logbook finds its files in any letter case (copied from Windows).
    QTest::newRow("export over a dive in capitals") << QStringList{"export", "SECCA.DAT"} << 2 << ""
                                                    << "abissol-uddf: /";
    QTest::newRow("export over the diver's file in capitals") << QStringList{"export", "DATIPER.DOT"} << 2 << ""
                                                              << "abissol-uddf: /";
    QTest::newRow("export over the sample profile in capitals") << QStringList{"export", "Napoli.Num"} << 2 << ""
                                                                << "abissol-uddf: /";
    // The export is written through a link, to where it leads.
    QTest::newRow("export through a link to the diver's file") << QStringList{"export", "diver.uddf"} << 2 << ""
                                                               << "abissol-uddf: /";
    // The link's target does not exist yet, so looking at existing files would not reveal the
    // conflict; the name the link leads to has to be judged.
    QTest::newRow("export through a link to a dive not yet written") << QStringList{"export", "dive.uddf"} << 2 << ""
                                                                     << "abissol-uddf: /";
    // An empty folder name is refused instead of being taken for the current directory. This row
    // and the next give it in the two ways an option can have a value.
    QTest::newRow("empty logbook folder") << QStringList{"--logbook=", "import", "x.uddf"} << 2 << ""
                                          << "abissol-uddf: --logbook needs a folder";
    QTest::newRow("empty logbook folder, apart") << QStringList{"--logbook", "", "export", "e.uddf"} << 2 << ""
                                                 << "abissol-uddf: --logbook needs a folder";
    // A folder without dives is no error: the export is a valid document with none in it.
    QTest::newRow("export of an empty logbook") << QStringList{"export", "e.uddf"} << 0 << "exported 0 dives"
                                                << "";
}

void TestUddf::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    WorkFolder folder;
    const QByteArray diver = "\"Mario Rossi\"\r\n";
    // The one file that is there before each run. It is the target of some rows and must come out
    // unchanged in all of them.
    QVERIFY(writeBytes(logbook::PersonalFile, diver));
    // Links that lead to the diver's file and to a dive not written yet.
    QVERIFY(QFile::link(logbook::PersonalFile, QStringLiteral("diver.uddf")));
    // A link to a file that is not there; it is created all the same.
    QVERIFY(QFile::link(QStringLiteral("secca.dat"), QStringLiteral("dive.uddf")));
    const Run run = runProgram(args);
    QCOMPARE(run.status, status);
    QVERIFY2(out.isEmpty() ? run.out.isEmpty() : run.out.startsWith(out), qPrintable(run.out));
    // The check that matters for the rows that export over the diver's file, directly or through
    // the link.
    QCOMPARE(readBytes(logbook::PersonalFile), diver);
    // None of the refused names may have come into being. For "secca.dat" this also covers the
    // export through the dangling link.
    for (const char* name : {"secca.dat", "SECCA.DAT", "DATIPER.DOT", "Napoli.Num"})
        QVERIFY2(!QFileInfo::exists(QString::fromLatin1(name)), name);
    QVERIFY2(err.isEmpty() ? run.err.isEmpty() : run.err.startsWith(err), qPrintable(run.err));
    // A refused call tells the user where to find the right one.
    if (status == 2) QVERIFY(run.err.contains(QStringLiteral("--help")));
    // The file exists in the row that exports an empty logbook. The other row that names it is
    // refused beforehand and leaves nothing to validate.
    if (QFileInfo::exists(QStringLiteral("e.uddf"))) VALIDATE(folder.file(QStringLiteral("e.uddf")));
}

// A file name that is not UTF-8 (Windows-1252, from an old zip) does not survive a QString:
// the file is opened by the bytes it was named by, and named with a stand-in character.
void TestUddf::importsAFileWhoseNameIsNotUtf8() {
    WorkFolder folder;
    QTemporaryDir logbook;
    // Byte E0 in front of the dot is no valid UTF-8, so the name cannot be passed through
    // runProgram(), whose arguments are QStrings. The shell finds the file by the pattern L*.uddf
    // instead and hands its bytes on; in the call below the program itself is $0 and the logbook
    // folder $1.
    const QByteArray name = "Localit\xe0.uddf";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const QByteArray xml = document({}, "<dive id=\"a\"><informationbeforedive><datetime>2024-07-12T10:30:00"
                                        "</datetime></informationbeforedive></dive>");
    // The full length must have been written; a shorter file would fail later with a misleading
    // parse error.
    QCOMPARE(::write(fd, xml.constData(), size_t(xml.size())), ssize_t(xml.size()));
    ::close(fd);
    // The shell hands the program the name's bytes, as a file manager or a script would.
    const Run run = runProgram({QStringLiteral("-c"), QStringLiteral("exec \"$0\" --logbook \"$1\" import L*.uddf"),
                                QStringLiteral(ABISSOL_UDDF_PROGRAM), logbook.path()},
                               folder.path(), QStringLiteral("/bin/sh"));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // The message shows U+FFFD for the byte that cannot be decoded, and the summary uses the
    // singular for one dive.
    QCOMPARE(run.out, QStringLiteral("added 2024-07-12_1030.dat from Localit\ufffd.uddf\n"
                                     "1 dive added, 0 already there, 0 skipped\n"));
    // The dive has no samples, and its profile file is written nonetheless.
    QVERIFY(QFileInfo::exists(logbook.filePath(QStringLiteral("2024-07-12_1030.grf"))));
}

// The main() without a GUI application: the tests start processes and handle files, so they also
// run where there is no display.
QTEST_GUILESS_MAIN(TestUddf)
#include "tst_uddf.moc"
