// The diver files: exact bytes, texts read back, and readers that never fail.

#include "logbooktest.h"

#include "logbook/diverfiles.h"
#include "logbook/textfile.h"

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

private:
    std::optional<testing::WorkFolder> m_work;
};

void TestDiverFiles::emptyFilesHaveTheirSize() {
    writeEquipment(QStringList(9, QString()));
    writePersonal(QStringList(14, QString()));
    QCOMPARE(fileBytes(EquipmentFile),
             QByteArray("\"\"") + QByteArray(",\"\"").repeated(8) + "\r\n");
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
    for (int i = 0; i < 14; ++i)
        fourteen.append(QString::fromUtf8("%1° brevetto, ok").arg(i));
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
    for (int i = 1; i <= 14; ++i)
        fourteen.append(QString::number(i));
    writePersonal(fourteen);
    QVERIFY(QFile::copy(PersonalFile, EquipmentFile));
    bool complete = false;
    QCOMPARE(readEquipment(&complete), fourteen.mid(0, 9));
    QVERIFY(complete);
}

void TestDiverFiles::savingAgainReplaces() {
    writeEquipment(QStringList(9, QString(40, u'x')));
    writeEquipment({"a"}); // missing texts are written empty
    QCOMPARE(fileBytes(EquipmentFile),
             QByteArray("\"a\"") + QByteArray(",\"\"").repeated(8) + "\r\n");
    QCOMPARE(testing::WorkFolder::entries(), QStringList{EquipmentFile});
}

void TestDiverFiles::writeFailure() {
    QVERIFY(QDir().mkdir(PersonalFile));
    QCOMPARE(failureCode([] { writePersonal(QStringList(14, "x")); }), int(PathFileAccess));
    QCOMPARE(failureCode([] { writeEquipment(QStringList(9, QString::fromUtf8("漢"))); }),
             int(Unencodable));
    QCOMPARE(testing::WorkFolder::entries(), QStringList{PersonalFile});
}

QTEST_GUILESS_MAIN(TestDiverFiles)
#include "tst_diverfiles.moc"
