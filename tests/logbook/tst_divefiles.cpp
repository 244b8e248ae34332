// The dive files: a dive saved and read back, its profile as readers see it, the file names,
// the print hand-off file and the listing of the working directory.

#include "logbooktest.h"

#include "logbook/divefiles.h"
#include "logbook/textfile.h"

#include <QFile>
#include <sys/stat.h>

using namespace logbook;

namespace {

QStringList fields() {
    return {"Secca Nera",
            "Capo Noli",
            "12/07/1998",
            "calmo",
            "15",
            "18",
            "200",
            "50",
            "24.5",
            "S",
            QString::fromUtf8("cernie, più di 3")};
}

// Cells filled where mask has '1', with depth = 10 + index.
QStringList cells(const QString& mask) {
    QStringList c;
    for (int i = 0; i < ProfileCellCount; ++i)
        c.append(i < mask.size() && mask[i] == u'1' ? QString::number(10 + i) : QString());
    return c;
}

// What a profile reader gets: values read until the end test is true, or the failure code.
QList<Value> profileValues(const QString& name, int* failure) {
    QList<Value> values;
    *failure = 0;
    try {
        InFile in(name);
        while (!in.atEnd())
            values.append(in.readItem());
    } catch (const Failure& f) {
        *failure = f.code();
    }
    return values;
}

} // namespace

class TestDiveFiles : public QObject {
    Q_OBJECT
private slots:
    void init() { m_work.emplace(); }
    void cleanup() { m_work.reset(); }

    void savedDiveBytes();
    void savedDiveReadsBack();
    void profileAsReadersSeeIt_data();
    void profileAsReadersSeeIt();
    void savingAgainReplaces();
    void saveFailures();
    void profileFailureKeepsNewDataFile();
    void unencodableTextSavesNothing();
    void shortDataFileFails();
    void profileNameFor_data();
    void profileNameFor();
    void handOff();
    void listing();

private:
    std::optional<testing::WorkFolder> m_work;
};

void TestDiveFiles::savedDiveBytes() {
    QStringList c = cells("");
    c[0] = "3";
    c[2] = "12.5";
    c[3] = "9";
    saveDive("Noli", fields(), c);
    QCOMPARE(fileBytes("Noli.dat"),
             QByteArray("\"Secca Nera\",\"Capo Noli\",\"12/07/1998\",\"calmo\",\"15\",\"18\","
                        "\"200\",\"50\",\"24.5\",\"S\",\"cernie, pi\xf9 di 3\"\r\n"));
    const QByteArray profile = fileBytes("Noli.grf");
    QCOMPARE(profile.size(), 406 + 2); // 29 zones, an empty last text, CR LF
    QCOMPARE(profile.left(44), "3" + QByteArray(27, ' ') + "12.5" + QByteArray(10, ' ') + "9 ");
    QCOMPARE(profile.mid(43), QByteArray(406 - 43, ' ') + "\r\n");
    QCOMPARE(testing::WorkFolder::entries(), (QStringList{"Noli.dat", "Noli.grf"}));
}

void TestDiveFiles::savedDiveReadsBack() {
    QStringList f = fields();
    f[0] = "  spazi davanti e dietro  ";
    f[10] = "virgolette \"doppie\", virgole";
    f[4] = "";
    saveDive("d", f, cells("1"));
    QCOMPARE(readDiveData(dataFileName("d")), f);
    QCOMPARE(dataFileName("d"), QStringLiteral("d.dat"));
    QCOMPARE(profileFileName("d"), QStringLiteral("d.grf"));
}

void TestDiveFiles::profileAsReadersSeeIt_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstDepth");
    QTest::addColumn<int>("failure");
    QTest::newRow("all cells empty") << "" << 0 << 0 << int(PastEnd);
    QTest::newRow("cells 0 to 9") << "1111111111" << 10 << 10 << 0;
    QTest::newRow("cell 0 empty, 1 to 29 filled") << "0" + QString(29, u'1') << 29 << 11 << 0;
    QTest::newRow("all 30 cells") << QString(30, u'1') << 30 << 10 << 0;
    QTest::newRow("gaps close up") << "1010000001" << 3 << 10 << 0;
}

void TestDiveFiles::profileAsReadersSeeIt() {
    QFETCH(QString, mask);
    QFETCH(int, count);
    QFETCH(int, firstDepth);
    QFETCH(int, failure);
    const QStringList c = cells(mask);
    saveDive("p", fields(), c);
    int code = -1;
    const QList<Value> values = profileValues("p.grf", &code);
    QCOMPARE(code, failure);
    QCOMPARE(values.size(), count);
    QList<Value> expected;
    for (const QString& cell : c)
        if (!cell.isEmpty()) expected.append(N(cell.toDouble()));
    QCOMPARE(values, expected);
    if (count > 0) QCOMPARE(values.first().toNumber(), double(firstDepth));
}

void TestDiveFiles::savingAgainReplaces() {
    saveDive("x", fields(), cells(QString(30, u'1')));
    saveDive("x", QStringList(11, QString()), cells("1"));
    QCOMPARE(fileBytes("x.dat"),
             QByteArray("\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    int code = 0;
    QCOMPARE(profileValues("x.grf", &code), QList<Value>{N(10)});
    QCOMPARE(testing::WorkFolder::entries(), (QStringList{"x.dat", "x.grf"}));
}

void TestDiveFiles::saveFailures() {
    QCOMPARE(failureCode([] { saveDive("", fields(), cells("1")); }), int(BadFileName));
    QCOMPARE(failureCode([] { saveDive("nowhere/x", fields(), cells("1")); }), int(PathNotFound));
    QVERIFY(testing::WorkFolder::entries().isEmpty());
}

void TestDiveFiles::profileFailureKeepsNewDataFile() {
    QVERIFY(testing::writeBytes("x.dat", "\"old\"\r\n"));
    QVERIFY(QDir().mkdir("x.grf"));
    QCOMPARE(failureCode([] { saveDive("x", fields(), cells("1")); }), int(PathFileAccess));
    QCOMPARE(readDiveData("x.dat"), fields());
    QCOMPARE(testing::WorkFolder::entries(), (QStringList{"x.dat", "x.grf"}));
}

void TestDiveFiles::unencodableTextSavesNothing() {
    saveDive("x", fields(), cells("1"));
    const QByteArray data = fileBytes("x.dat"), profile = fileBytes("x.grf");
    QStringList c = cells("11");
    c[4] = QString::fromUtf8("٣");
    try {
        saveDive("x", QStringList(11, "nuovo"), c);
        QFAIL("no failure");
    } catch (const Failure& f) {
        QCOMPARE(f.code(), int(Unencodable));
        QCOMPARE(f.fileName(), QStringLiteral("x.grf"));
        QCOMPARE(f.field(), 4);
    }
    QCOMPARE(fileBytes("x.dat"), data);
    QCOMPARE(fileBytes("x.grf"), profile);
    QCOMPARE(testing::WorkFolder::entries(), (QStringList{"x.dat", "x.grf"}));
}

void TestDiveFiles::shortDataFileFails() {
    QVERIFY(testing::writeBytes("short.dat", "\"a\",\"b\"\r\n"));
    QCOMPARE(failureCode([] { readDiveData("short.dat"); }), int(PastEnd));
    QCOMPARE(failureCode([] { readDiveData("none.dat"); }), int(FileNotFound));
    // A line longer than eleven texts gives its first eleven.
    QVERIFY(testing::writeBytes("long.dat", QByteArray("\"1\",").repeated(12) + "\"\"\r\n"));
    QCOMPARE(readDiveData("long.dat"), QStringList(11, "1"));
}

void TestDiveFiles::profileNameFor_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("profile");
    QTest::newRow("listed name") << "pippo.dat"
                                 << "pippo.grf";
    QTest::newRow("dots in the base") << "12.07.98.dat"
                                      << "12.07.98.grf";
    QTest::newRow("capital extension") << "NOLI.DAT"
                                       << "NOLI.grf";
    QTest::newRow("no dot") << "abcdef"
                            << "abcgrf";
    QTest::newRow("three characters") << "dat"
                                      << "grf";
    QTest::newRow("two characters") << "ab"
                                    << "rf";
    QTest::newRow("one character") << "a"
                                   << "f";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDiveFiles::profileNameFor() {
    QFETCH(QString, data);
    QFETCH(QString, profile);
    QCOMPARE(logbook::profileNameFor(data), profile);
}

void TestDiveFiles::handOff() {
    QCOMPARE(failureCode([] { readHandOff(); }), int(FileNotFound));
    writeHandOff("pippo.dat");
    QCOMPARE(fileBytes(HandOffFile), QByteArray("\"pippo.dat\"\r\n"));
    writeHandOff(QString::fromUtf8("immersione 2, più.dat"));
    QCOMPARE(readHandOff(), QString::fromUtf8("immersione 2, più.dat"));
    QVERIFY(testing::writeBytes(HandOffFile, "\r\n"));
    QCOMPARE(failureCode([] { readHandOff(); }), int(PastEnd));
}

void TestDiveFiles::listing() {
    for (const char* name : {"dive10.dat", "dive2.dat", "Dive1.dat", "alpha.dat", "Zeta.dat",
                             "dive2.grf", "notes.txt", "UPPER.DAT", ".dat", "data.dat.bak"})
        QVERIFY(testing::writeBytes(QString::fromLatin1(name), "x"));
    QVERIFY(QDir().mkdir("folder.dat"));
    QVERIFY(QFile::link("missing-target", "broken.dat"));
    QVERIFY(QFile::link("alpha.dat", "link.dat"));
    QVERIFY(::mkfifo("pipe.dat", 0600) == 0);
    QVERIFY(testing::writeBytes(QString::fromUtf8("àncora.dat"), "x"));
    QCOMPARE(listFiles("*.dat"),
             (QStringList{"alpha.dat", QString::fromUtf8("àncora.dat"), "Dive1.dat", "dive2.dat",
                          "dive10.dat", "link.dat", "Zeta.dat"}));
    QCOMPARE(listFiles("*.grf"), QStringList{"dive2.grf"});
    QCOMPARE(listFiles("*.none"), QStringList{});
}

QTEST_GUILESS_MAIN(TestDiveFiles)
#include "tst_divefiles.moc"
