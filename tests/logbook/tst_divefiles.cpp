// The dive files: a dive saved and read back, its profile as readers see it, the file names,
// the print hand-off file and the listing of the working directory.

#include "logbooktest.h"

#include "identity.h"

#include "logbook/change.h"
#include "logbook/divefiles.h"
#include "logbook/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        while (!in.atEnd()) values.append(in.readItem());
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
    void profileFailureKeepsOldDive();
    void diskGivesUpWhileSaving_data();
    void diskGivesUpWhileSaving();
    void inPlaceWhereNoNameCanBeMade();
    void unencodableTextSavesNothing();
    void shortDataFileFails();
    void profileNameFor_data();
    void profileNameFor();
    void handOff();
    void listing();
    void caseOfCopiedNames();
    void profileOfADive_data();
    void profileOfADive();
    void diveNames_data();
    void diveNames();
    void lineEndsRefused_data();
    void lineEndsRefused();
    void composedTexts();

private:
    std::optional<testing::WorkFolder> m_work;
};

void TestDiveFiles::savedDiveBytes() {
    QStringList c = cells("");
    c[0] = "3";
    c[2] = "12.5";
    c[3] = "9";
    saveDive("Noli", fields(), c);
    QCOMPARE(fileBytes("Noli.dat"), QByteArray("\"Secca Nera\",\"Capo Noli\",\"12/07/1998\",\"calmo\",\"15\",\"18\","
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
    QCOMPARE(fileBytes("x.dat"), QByteArray("\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    int code = 0;
    QCOMPARE(profileValues("x.grf", &code), QList<Value>{N(10)});
    QCOMPARE(testing::WorkFolder::entries(), (QStringList{"x.dat", "x.grf"}));
}

void TestDiveFiles::saveFailures() {
    QCOMPARE(failureCode([] { saveDive("", fields(), cells("1")); }), int(BadFileName));
    QCOMPARE(failureCode([] { saveDive("nowhere/x", fields(), cells("1")); }), int(NameHasFolder));
    QVERIFY(testing::WorkFolder::entries().isEmpty());
}

// A profile that cannot be written leaves the old dive whole: no new texts beside an old profile.
void TestDiveFiles::profileFailureKeepsOldDive() {
    QVERIFY(testing::writeBytes("x.dat", "\"old\"\r\n"));
    QVERIFY(QDir().mkdir("x.grf"));
    QCOMPARE(failureCode([] { saveDive("x", fields(), cells("1")); }), int(PathFileAccess));
    QCOMPARE(fileBytes("x.dat"), QByteArray("\"old\"\r\n"));
    QCOMPARE(testing::WorkFolder::entries(), (QStringList{"x.dat", "x.grf"}));
}

// The disk gives up while a dive is saved, in a child process whose renames onto "*.grf" fail
// (after both files were written beside their places) or whose folder syncs fail: the first,
// which puts the change's record on the disk before any file is put in place, or the second,
// once both files are in place. A failed rename, or a failed sync before anything is in
// place, leaves the old dive whole, or no new data file; a failed sync afterwards says so
// (SyncFailed), the new dive being in place. Where the old data file cannot be put back
// either (RestoreFailed), the change's record stays and the next recovery ends it.
void TestDiveFiles::diskGivesUpWhileSaving_data() {
    QTest::addColumn<QString>("failing"); // the variable the preloaded library reads
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("overOld");
    QTest::addColumn<int>("code");
    QTest::newRow("rename, over a dive") << "ABISSOL_FAIL_PLACING"
                                         << ".grf" << true << int(DeviceIO);
    QTest::newRow("rename, a new dive") << "ABISSOL_FAIL_PLACING"
                                        << ".grf" << false << int(DeviceIO);
    QTest::newRow("rename, then the old file cannot come back") << "ABISSOL_FAIL_RENAMES_AFTER"
                                                                << "1" << true << int(RestoreFailed);
    QTest::newRow("sync before placing, over a dive") << "ABISSOL_FAIL_SYNC"
                                                      << "0" << true << int(DeviceIO);
    QTest::newRow("sync after placing, over a dive") << "ABISSOL_FAIL_SYNC"
                                                     << "1" << true << int(SyncFailed);
}

void TestDiveFiles::diskGivesUpWhileSaving() {
    QFETCH(QString, failing);
    QFETCH(QString, value);
    QFETCH(bool, overOld);
    QFETCH(int, code);
    if (qEnvironmentVariableIsSet("ABISSOL_FAILING_FOLDER")) { // the child
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("ABISSOL_FAILING_FOLDER")));
        const int got = failureCode([] { saveDive("x", fields(), cells("1")); });
        QVERIFY(testing::writeBytes("../code", QByteArray::number(got)));
        return;
    }
    QVERIFY(QDir().mkdir("logbook"));
    const QByteArray oldData = "\"vecchia\"\r\n", oldProfile = "5\r\n";
    if (overOld) {
        QVERIFY(testing::writeBytes("logbook/x.dat", oldData));
        QVERIFY(testing::writeBytes("logbook/x.grf", oldProfile));
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(failing, value);
    env.insert("ABISSOL_FAILING_FOLDER", QDir("logbook").absolutePath());
    env.insert("LD_PRELOAD", FAIL_PLACING_LIBRARY);
    // A sanitized build wants its runtime first; the preloaded library comes before it.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("diskGivesUpWhileSaving:%1").arg(QString::fromLatin1(QTest::currentDataTag()))});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitCode() == 0, child.readAll().constData());
    QCOMPARE(testing::readBytes("code"), QByteArray::number(code));
    const QStringList left = QDir("logbook").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (code == RestoreFailed) {
        // The new data file beside the old profile, and the change's record: the next
        // recovery ends the change, forward, every new file being ready.
        QCOMPARE(testing::readBytes("logbook/x.grf"), oldProfile);
        QVERIFY(left.size() > 2);
        QCOMPARE(recover(QStringLiteral("logbook")).forward, 1);
        QCOMPARE(QDir("logbook").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"x.dat", "x.grf"}));
        QVERIFY(QDir::setCurrent("logbook"));
        QCOMPARE(readDiveData("x.dat"), fields());
        QVERIFY(QDir::setCurrent(".."));
    } else if (code == SyncFailed) {
        QCOMPARE(left, (QStringList{"x.dat", "x.grf"}));
        QCOMPARE(QDir::setCurrent("logbook"), true);
        QCOMPARE(readDiveData("x.dat"), fields());
        QVERIFY(QDir::setCurrent(".."));
    } else if (overOld) {
        QCOMPARE(left, (QStringList{"x.dat", "x.grf"}));
        QCOMPARE(testing::readBytes("logbook/x.dat"), oldData);
        QCOMPARE(testing::readBytes("logbook/x.grf"), oldProfile);
    } else {
        QCOMPARE(left, QStringList());
    }
}

// A folder that takes no new names, holding dive files that may be written (the classic
// program rewrote its files in place): the dive is rewritten in place, both files, and
// nothing else is made there.
void TestDiveFiles::inPlaceWhereNoNameCanBeMade() {
    // The superuser writes anywhere: the case then runs as "nobody", in a child process.
    if (testing::ranAsOrdinaryUser()) return;
    saveDive("x", QStringList(11, "vecchia"), cells(""));
    struct stat before;
    QCOMPARE(::stat("x.grf", &before), 0);
    QCOMPARE(::chmod(".", 0555), 0);
    const int code = failureCode([] { saveDive("x", fields(), cells("11")); });
    QCOMPARE(::chmod(".", 0755), 0);
    QCOMPARE(code, 0);
    QCOMPARE(readDiveData("x.dat"), fields());
    int failure = 0;
    QCOMPARE(profileValues("x.grf", &failure), (QList<Value>{N(10), N(11)}));
    struct stat after;
    QCOMPARE(::stat("x.grf", &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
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

// Regular files whatever the case of their extension (dives copied from Windows are often
// "PROVA.DAT"), names that start with a dot too, and names that are not UTF-8 (Latin-1 bytes
// from an old archive), kept by their bytes (nameFromNative()), the analysis's list alike.
void TestDiveFiles::listing() {
    for (const char* name : {"dive10.dat", "dive2.dat", "Dive1.dat", "alpha.dat", "Zeta.dat", "dive2.grf", "PROVA.GRF",
                             "notes.txt", "UPPER.DAT", "Mixed.Dat", ".prima.dat", "data.dat.bak"})
        QVERIFY(testing::writeBytes(QString::fromLatin1(name), "x"));
    QVERIFY(QDir().mkdir("folder.dat"));
    QVERIFY(QFile::link("missing-target", "broken.dat"));
    QVERIFY(QFile::link("alpha.dat", "link.dat"));
    QVERIFY(::mkfifo("pipe.dat", 0600) == 0);
    QVERIFY(testing::writeBytes(QString::fromUtf8("àncora.dat"), "x"));
    for (const char* raw : {"vecchio\xe0.dat", "vecchio\xe0.grf"}) { // Latin-1 bytes from an old archive
        const int fd = ::open(raw, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    const QString old = nameFromNative("vecchio\xe0"); // "vecchio" and the byte E0
    QCOMPARE(old, QStringLiteral("vecchio") + QChar(0xDCE0));
    QCOMPARE(listFiles("*.dat"),
             (QStringList{".prima.dat", "alpha.dat", QString::fromUtf8("àncora.dat"), "Dive1.dat", "dive2.dat",
                          "dive10.dat", "link.dat", "Mixed.Dat", "UPPER.DAT", old + ".dat", "Zeta.dat"}));
    QCOMPARE(listFiles("*.grf"), (QStringList{"dive2.grf", "PROVA.GRF", old + ".grf"}));
    QCOMPARE(listFiles("*.none"), QStringList{});
    for (const char* raw : {"vecchio\xe0.dat", "vecchio\xe0.grf"}) // Qt cannot name them to remove them
        QCOMPARE(::unlink(raw), 0);
}

// The profile and the fixed names are found by their exact name first, then by a name that
// differs only in letter case; what the program writes has the exact name.
void TestDiveFiles::caseOfCopiedNames() {
    QVERIFY(testing::writeBytes("prova.dat", "x"));
    QVERIFY(testing::writeBytes("prova.GRF", "3 6\r\n"));
    QCOMPARE(profileFileFor("prova.dat"), QStringLiteral("prova.GRF"));
    QVERIFY(testing::writeBytes("prova.grf", "9\r\n"));
    QCOMPARE(profileFileFor("prova.dat"), QStringLiteral("prova.grf")); // the exact name first
    QCOMPARE(profileFileFor("nessuna.dat"), QStringLiteral("nessuna.grf"));
    // Two dives copied apart: each data file takes the profile nearest its own name.
    QVERIFY(testing::writeBytes("ALTRA.DAT", "x"));
    QVERIFY(testing::writeBytes("ALTRA.GRF", "1\r\n"));
    QVERIFY(testing::writeBytes("altra.dat", "x"));
    QVERIFY(testing::writeBytes("altra.GRF", "2\r\n"));
    QCOMPARE(profileFileFor("altra.dat"), QStringLiteral("altra.GRF"));
    QCOMPARE(profileFileFor("ALTRA.DAT"), QStringLiteral("ALTRA.GRF"));

    QVERIFY(testing::writeBytes("FILSTAMP", "\"PROVA.DAT\"\r\n"));
    QCOMPARE(readHandOff(), QStringLiteral("PROVA.DAT"));
    writeHandOff("prova.dat");
    QVERIFY(QFile::exists("filstamp"));
    QCOMPARE(readHandOff(), QStringLiteral("prova.dat"));
    QCOMPARE(existingName("NAPOLI.NUM"), QStringLiteral("NAPOLI.NUM"));
    QVERIFY(testing::writeBytes("Napoli.Num", "3\r\n"));
    QCOMPARE(existingName(SampleProfile), QStringLiteral("Napoli.Num"));
}

// Which file is a dive's profile when its own name is missing: a name in another letter case
// stands in only when it is no other listed dive's. Entries ending in '/' are folders.
void TestDiveFiles::profileOfADive_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<QString>("profile"); // empty: none is found (the own name, missing)
    const QStringList both{"mare.dat", "mare.grf", "MARE.DAT", "MARE.GRF"};
    QTest::newRow("exact name present") << both << "mare.dat"
                                        << "mare.grf";
    QTest::newRow("exact name present, the other dive") << both << "MARE.DAT"
                                                        << "MARE.GRF";
    QTest::newRow("only a case variant, unclaimed") << QStringList{"mare.dat", "MARE.GRF"} << "mare.dat"
                                                    << "MARE.GRF";
    QTest::newRow("its extension in capitals") << QStringList{"MARE.DAT", "MARE.GRF"} << "MARE.DAT"
                                               << "MARE.GRF";
    QTest::newRow("a case variant another dive claims") << QStringList{"mare.dat", "MARE.DAT", "MARE.GRF"} << "mare.dat"
                                                        << "";
    QTest::newRow("the dive that claims it") << QStringList{"mare.dat", "MARE.DAT", "MARE.GRF"} << "MARE.DAT"
                                             << "MARE.GRF";
    QTest::newRow("claimed by the other dive's own name")
        << QStringList{"mare.dat", "Mare.dat", "Mare.grf"} << "mare.dat"
        << "";
    QTest::newRow("a folder named like a data file claims nothing")
        << QStringList{"mare.dat", "MARE.DAT/", "MARE.GRF"} << "mare.dat"
        << "MARE.GRF";
    QTest::newRow("two variants, unclaimed: the nearer")
        << QStringList{"mare.dat", "MARE.GRF", "Mare.grf"} << "mare.dat"
        << "Mare.grf";
    QTest::newRow("two variants, the nearer claimed")
        << QStringList{"mare.dat", "Mare.dat", "Mare.grf", "MARE.GRF"} << "mare.dat"
        << "MARE.GRF";
    QTest::newRow("two variants, both claimed")
        << QStringList{"mare.dat", "Mare.dat", "Mare.grf", "MARE.DAT", "MARE.GRF"} << "mare.dat"
        << "";
    QTest::newRow("two variants, one its own in another case")
        << QStringList{"mare.dat", "MARE.DAT", "MARE.GRF", "mare.GRF"} << "mare.dat"
        << "mare.GRF";
    // Two data files of one name but for the case of their extension share even the exact name.
    QTest::newRow("two data files of one stem share it")
        << QStringList{"mare.dat", "mare.DAT", "mare.GRF"} << "mare.dat"
        << "mare.GRF";
    QTest::newRow("a dive in a folder") << QStringList{"sub/", "sub/mare.dat", "sub/MARE.DAT", "sub/MARE.GRF"}
                                        << "sub/mare.dat"
                                        << "";
}

void TestDiveFiles::profileOfADive() {
    QFETCH(QStringList, entries);
    QFETCH(QString, dataFile);
    QFETCH(QString, profile);
    for (const QString& e : std::as_const(entries)) {
        if (e.endsWith(u'/'))
            QVERIFY(QDir().mkdir(e.chopped(1)));
        else
            QVERIFY(testing::writeBytes(e, "1\r\n"));
    }
    QCOMPARE(profileFileFor(dataFile), profile.isEmpty() ? logbook::profileNameFor(dataFile) : profile);
    if (profile.isEmpty()) QVERIFY(!QFile::exists(logbook::profileNameFor(dataFile)));
}

// A dive name is a file name in the working folder: no folder in it, not hidden, not so long
// that the temporary file beside it (or the printed sheet's ".pdf.part") cannot be named. A
// name that is refused writes nothing anywhere; one that is taken saves every time.
void TestDiveFiles::diveNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("field");
    QTest::newRow("a date") << "12/06/2024" << int(NameHasFolder) << int('/');
    QTest::newRow("up and out") << "../../fuori" << int(NameHasFolder) << int('/');
    QTest::newRow("absolute") << QDir::tempPath() + "/fuori" << int(NameHasFolder) << int('/');
    QTest::newRow("backslash") << "12\\06" << int(NameHasFolder) << int('\\');
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << int(NameHasFolder) << 0;
    QTest::newRow("line end") << "a\nb" << int(LineEndInText) << -1;
    QTest::newRow("dot first") << ".nascosta" << int(NameStartsWithDot) << -1;
    QTest::newRow("only a dot") << "." << int(NameStartsWithDot) << -1;
    QTest::newRow("dot inside") << "12.06.2024" << 0 << -1;
    QTest::newRow("longest") << QString(MaxDiveNameBytes, u'a') << 0 << -1;
    QTest::newRow("one too long") << QString(MaxDiveNameBytes + 1, u'a') << int(NameTooLong) << -1;
    QTest::newRow("longest, accented") << QString(MaxDiveNameBytes / 2, QChar(0xE0)) << 0 << -1;
    QTest::newRow("half a UTF-16 pair") << QString("a") + QChar(0xD83D) << int(BadFileName) << -1;
    QTest::newRow("a pair's second half alone") << QString("a") + QChar(0xDE00) << int(BadFileName) << -1;
    QTest::newRow("a pair the wrong way round")
        << QString("a") + QChar(0xDE00) + QChar(0xD83D) << int(BadFileName) << -1;
    QTest::newRow("a whole pair") << QString::fromUtf8("a\xF0\x9F\x98\x80") << 0 << -1;
    QTest::newRow("too long, accented") << QString(MaxDiveNameBytes / 2 + 1, QChar(0xE0)) << int(NameTooLong) << -1;
}

void TestDiveFiles::diveNames() {
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(int, field);
    QVERIFY(QDir().mkdir("sotto"));
    QVERIFY(QDir::setCurrent("sotto"));
    const QStringList outside = QDir("..").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QStringList temporary = QDir::temp().entryList({"fuori*"});
    for (int round = 0; round < 2; ++round) { // a taken name saves again over itself
        try {
            saveDive(name, fields(), cells("1"));
            QCOMPARE(0, code);
        } catch (const Failure& f) {
            QCOMPARE(f.code(), code);
            QCOMPARE(f.field(), field);
        }
    }
    if (code == 0) {
        QCOMPARE(testing::WorkFolder::entries(), (QStringList{dataFileName(name), profileFileName(name)}));
        QCOMPARE(readDiveData(dataFileName(name)), fields());
        // The printed sheet's passing name fits too.
        QVERIFY(QFile::encodeName(name + ".pdf.part").size() <= 255);
    } else {
        QCOMPARE(testing::WorkFolder::entries(), QStringList());
    }
    QCOMPARE(QDir("..").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outside);
    QCOMPARE(QDir::temp().entryList({"fuori*"}), temporary);
}

// No text may hold a line end: the writers refuse CR, LF, NUL and byte 26 with a code of their
// own, before either file of the dive is touched.
void TestDiveFiles::lineEndsRefused_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("text");
    QTest::newRow("LF in the comments") << 10 << -1 << "prima\npoi";
    QTest::newRow("CR LF in the site") << 0 << -1 << "Secca\r\nNera";
    QTest::newRow("byte 26 in the date") << 2 << -1 << QString("12") + QChar(0x1a);
    QTest::newRow("NUL in the sea state") << 3 << -1 << QString("calmo") + QChar(0);
    QTest::newRow("LF in a depth") << -1 << 7 << "12\n";
}

void TestDiveFiles::lineEndsRefused() {
    QFETCH(int, field);
    QFETCH(int, cell);
    QFETCH(QString, text);
    saveDive("x", fields(), cells("1"));
    const QByteArray data = fileBytes("x.dat"), profile = fileBytes("x.grf");
    QStringList f = fields(), c = cells("11111111");
    (field >= 0 ? f[field] : c[cell]) = text;
    try {
        saveDive("x", f, c);
        QFAIL("no failure");
    } catch (const Failure& failure) {
        QCOMPARE(failure.code(), int(LineEndInText));
        QCOMPARE(failure.fileName(), QString(field >= 0 ? "x.dat" : "x.grf"));
        QCOMPARE(failure.field(), field >= 0 ? field : cell);
    }
    QCOMPARE(fileBytes("x.dat"), data);
    QCOMPARE(fileBytes("x.grf"), profile);
    QCOMPARE(testing::WorkFolder::entries(), (QStringList{"x.dat", "x.grf"}));
}

// A letter typed as a letter and a combining accent is the one Windows-1252 letter.
void TestDiveFiles::composedTexts() {
    const QString e = QString("e") + QChar(0x0300); // e + combining grave accent
    QStringList f = fields();
    f[0] = "Perch" + e;
    saveDive("immersione " + e, f, cells("1"));
    QCOMPARE(testing::WorkFolder::entries(),
             (QStringList{QString::fromUtf8("immersione è.dat"), QString::fromUtf8("immersione è.grf")}));
    QVERIFY(fileBytes(QString::fromUtf8("immersione è.dat")).startsWith("\"Perch\xe8\","));
    // What has no Windows-1252 letter even when composed is still refused.
    f[0] = QString("q") + QChar(0x0300);
    QCOMPARE(failureCode([&] { saveDive("altra", f, cells("1")); }), int(Unencodable));
}

QTEST_GUILESS_MAIN(TestDiveFiles)
#include "tst_divefiles.moc"
