// The diver files: exact bytes, texts read back, and readers that never fail.

#include "logbooktest.h"

#include "logbook/diverfiles.h"
#include "logbook/textfile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace logbook;

class TestDiverFiles : public QObject {
    Q_OBJECT
private slots:
    void init() { m_work.emplace(); }
    void cleanup() { m_work.reset(); }

    void emptyFilesHaveTheirSize();
    void textsReadBack();
    void readersPadWhatIsMissing_data();
    void readersPadWhatIsMissing();
    void longerLineGivesItsFirstTexts();
    void savingAgainReplaces();
    void writeFailure();
    void copiedUpperCaseNames();
    void writableFileInReadOnlyFolder_data();
    void writableFileInReadOnlyFolder();

private:
    std::optional<testing::WorkFolder> m_work;
};

void TestDiverFiles::emptyFilesHaveTheirSize() {
    writeEquipment(QStringList(9, QString()));
    writePersonal(QStringList(14, QString()));
    QCOMPARE(fileBytes(EquipmentFile), QByteArray("\"\"") + QByteArray(",\"\"").repeated(8) + "\r\n");
    QCOMPARE(fileBytes(EquipmentFile).size(), 28);
    QCOMPARE(fileBytes(PersonalFile).size(), 43);
    bool complete = false;
    QCOMPARE(readEquipment(&complete), QStringList(9, QString()));
    QVERIFY(complete);
    QCOMPARE(readPersonal(&complete), QStringList(14, QString()));
    QVERIFY(complete);
}

void TestDiverFiles::textsReadBack() {
    const QStringList nine = {
        QString::fromUtf8("muta 5mm, semistagna"), "  jacket  ", "", "\"Mk25\"", "1", "2", "3", "4",
        QString::fromUtf8("pinne n° 42")};
    writeEquipment(nine);
    QCOMPARE(readEquipment(), nine);
    QStringList fourteen;
    for (int i = 0; i < 14; ++i) fourteen.append(QString::fromUtf8("%1° brevetto, ok").arg(i));
    writePersonal(fourteen);
    QCOMPARE(readPersonal(), fourteen);
}

// What readers give for files they cannot read whole: the texts read, then empty ones.
void TestDiverFiles::readersPadWhatIsMissing_data() {
    QTest::addColumn<QByteArray>("bytes"); // "<none>": no file at all, "<folder>": a folder
    QTest::addColumn<QStringList>("equipment");
    QTest::addColumn<bool>("complete");
    const QStringList empty(9, QString());
    QTest::newRow("missing") << QByteArray("<none>") << empty << false;
    QTest::newRow("folder in its place") << QByteArray("<folder>") << empty << false;
    QTest::newRow("empty file") << QByteArray() << empty << false;
    QStringList three = empty;
    three[0] = "a";
    three[1] = "b";
    three[2] = "7";
    QTest::newRow("short line") << QByteArray("\"a\",\"b\",7\r\n") << three << false;
}

void TestDiverFiles::readersPadWhatIsMissing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, equipment);
    QFETCH(bool, complete);
    if (bytes == "<folder>")
        QVERIFY(QDir().mkdir(EquipmentFile));
    else if (bytes != "<none>")
        QVERIFY(testing::writeBytes(EquipmentFile, bytes));
    bool all = !complete;
    QCOMPARE(readEquipment(&all), equipment);
    QCOMPARE(all, complete);
    QCOMPARE(readEquipment(), equipment);
    QCOMPARE(readPersonal(&all), QStringList(14, QString()));
    QVERIFY(!all);
}

void TestDiverFiles::longerLineGivesItsFirstTexts() {
    QStringList fourteen;
    for (int i = 1; i <= 14; ++i) fourteen.append(QString::number(i));
    writePersonal(fourteen);
    QVERIFY(QFile::copy(PersonalFile, EquipmentFile));
    bool complete = false;
    QCOMPARE(readEquipment(&complete), fourteen.mid(0, 9));
    QVERIFY(complete);
}

void TestDiverFiles::savingAgainReplaces() {
    writeEquipment(QStringList(9, QString(40, u'x')));
    writeEquipment({"a"}); // missing texts are written empty
    QCOMPARE(fileBytes(EquipmentFile), QByteArray("\"a\"") + QByteArray(",\"\"").repeated(8) + "\r\n");
    QCOMPARE(testing::WorkFolder::entries(), QStringList{EquipmentFile});
}

void TestDiverFiles::writeFailure() {
    QVERIFY(QDir().mkdir(PersonalFile));
    QCOMPARE(failureCode([] { writePersonal(QStringList(14, "x")); }), int(PathFileAccess));
    QCOMPARE(failureCode([] { writeEquipment(QStringList(9, QString::fromUtf8("漢"))); }), int(Unencodable));
    QCOMPARE(testing::WorkFolder::entries(), QStringList{PersonalFile});
}

// Diver files copied from Windows ("ATTREZZA.DOT") are read; saving writes the exact name,
// which is read from then on.
void TestDiverFiles::copiedUpperCaseNames() {
    QVERIFY(testing::writeBytes("ATTREZZA.DOT", "\"Muta\",\"GAV\"\r\n"));
    QVERIFY(testing::writeBytes("Datiper.Dot", "\"Gennaro\"\r\n"));
    QCOMPARE(readEquipment().mid(0, 2), (QStringList{"Muta", "GAV"}));
    QCOMPARE(readPersonal().first(), QStringLiteral("Gennaro"));
    writeEquipment(QStringList(9, "nuova"));
    QVERIFY(QFile::exists(EquipmentFile));
    QCOMPARE(readEquipment(), QStringList(9, "nuova"));
}

// The classic program rewrote a file it may write in a folder it may not; a temporary file
// cannot be made there, so that one file is rewritten in place. A file it may not write stays
// refused, and in a folder it may write the file is still replaced whole (a new file).
void TestDiverFiles::writableFileInReadOnlyFolder_data() {
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<int>("code");
    QTest::newRow("writable file, read-only folder") << true << false << 0;
    QTest::newRow("read-only file, read-only folder") << false << false << int(PermissionDenied);
    QTest::newRow("writable file, writable folder") << true << true << 0;
}

void TestDiverFiles::writableFileInReadOnlyFolder() {
    QFETCH(bool, fileWritable);
    QFETCH(bool, folderWritable);
    QFETCH(int, code);
    // The superuser may write anything: the save then runs as "nobody", in a child process.
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? 65534 : ::geteuid();
    QVERIFY(QFile::setPermissions(".", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadOther | QFileDevice::ExeOther));
    QVERIFY(QDir().mkdir("sola"));
    QVERIFY(testing::writeBytes("sola/attrezza.dot", "\"vecchia\"\r\n"));
    QCOMPARE(::chmod("sola/attrezza.dot", fileWritable ? 0644 : 0444), 0);
    if (root) {
        QCOMPARE(::chown("sola/attrezza.dot", fileWritable ? user : 0, 0), 0);
        if (folderWritable) QCOMPARE(::chown("sola", user, 0), 0);
    }
    QCOMPARE(::chmod("sola", folderWritable ? 0755 : 0555), 0);
    struct stat before;
    QCOMPARE(::stat("sola/attrezza.dot", &before), 0);

    int got = -1;
    const auto save = [] {
        try {
            writeEquipment(QStringList(9, "nuova"));
            return 0;
        } catch (const Failure& f) {
            return f.code();
        }
    };
    QVERIFY(QDir::setCurrent("sola"));
    if (root) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(user) != 0) ::_exit(255);
            const int c = save();
            ::_exit(c < 254 ? c : 254); // the codes the rows expect are below 254
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        got = WEXITSTATUS(status);
    } else {
        got = save();
    }
    QVERIFY(QDir::setCurrent(".."));
    ::chmod("sola", 0755);
    QCOMPARE(got, code);
    QCOMPARE(fileBytes("sola/attrezza.dot"),
             code == 0 ? QByteArray("\"nuova\",").repeated(8) + "\"nuova\"\r\n" : QByteArray("\"vecchia\"\r\n"));
    QCOMPARE(QDir("sola").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"attrezza.dot"});
    struct stat after;
    QCOMPARE(::stat("sola/attrezza.dot", &after), 0);
    // In place keeps the file; the atomic replace puts a new one there.
    QCOMPARE(after.st_ino == before.st_ino, !folderWritable);
}

QTEST_GUILESS_MAIN(TestDiverFiles)
#include "tst_diverfiles.moc"
