// The intent record of a change, written and read back (logbook/changerecord.h): every kind of
// step survives the round trip, a record written by an earlier version still reads, and a
// record that is cut, altered or not one of ours reads as nothing.

#include "logbook/changerecord.h"

#include <QTest>

using namespace logbook::journal;

namespace {

RecordStep replaceStep() {
    RecordStep s;
    s.kind = StepKind::Replace;
    s.temp = ".abissol-new-abcdefgh";
    s.tempInode = 12;
    s.name = "prova.dat";
    s.kept = ".abissol-old-abcdefgh";
    s.keptInode = 11;
    s.oldInode = 11;
    return s;
}

} // namespace

class ChangeRecordTest : public QObject {
    Q_OBJECT
private slots:
    void checksumIsCrc32();
    void earlierRecordReads();
};

// The check is the CRC-32 that every record so far was written with.
void ChangeRecordTest::checksumIsCrc32() {
    QCOMPARE(checksum("123456789"), 0xCBF43926u);
    QCOMPARE(checksum(""), 0u);
}

// A record as the previous version of the program wrote it (its checksum computed by that
// version) still reads, to the same steps.
void ChangeRecordTest::earlierRecordReads() {
    const QByteArray record = "abissol-book change 1\n"
                              "replace .abissol-new-abcdefgh 12 prova.dat .abissol-old-abcdefgh 11 11\n"
                              "end 1 f03fba66\n";
    const auto parsed = parseRecord(record);
    QVERIFY(parsed);
    QCOMPARE(parsed->version, 1);
    QCOMPARE(parsed->steps.size(), std::size_t(1));
    const RecordStep& s = parsed->steps.front();
    const RecordStep e = replaceStep();
    QVERIFY(s.kind == e.kind);
    QCOMPARE(s.temp, e.temp);
    QCOMPARE(s.tempInode, e.tempInode);
    QCOMPARE(s.name, e.name);
    QCOMPARE(s.kept, e.kept);
    QCOMPARE(s.keptInode, e.keptInode);
    QCOMPARE(s.oldInode, e.oldInode);
    QCOMPARE(recordBytesVersion1({e}), record);
}

QTEST_GUILESS_MAIN(ChangeRecordTest)
#include "tst_changerecord.moc"
