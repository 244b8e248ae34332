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
    void namesWrittenAsEver();
    void unnamedNewFilesRead();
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

// The record written step by step (as a change writes it, in pieces) names files as it always
// did: every byte outside [A-Za-z0-9._~-] as %XX (QByteArray::toPercentEncoding), "-" for none.
void ChangeRecordTest::namesWrittenAsEver() {
    QByteArray every;
    for (int b = 1; b < 256; ++b) every.append(char(b));
    RecordStep s;
    s.kind = StepKind::Replace;
    s.temp = ".abissol-new-abcdefgh";
    s.name = every;
    s.fresh = Identity::of("new");
    const QByteArray record = recordBytes({s});
    const QByteArray body = "abissol-book change 2\nreplace .abissol-new-abcdefgh " + every.toPercentEncoding() +
                            " - f3:" + QByteArray::number(checksum("new"), 16).rightJustified(8, '0') + " -\n";
    QCOMPARE(record, body + "end 1 " + QByteArray::number(checksum(body), 16).rightJustified(8, '0') + "\n");
    QByteArray pieces(recordHeader().toByteArray());
    appendStepLine(&pieces, {s.kind, s.temp, s.name, {}, s.fresh, {}, false});
    pieces += recordEnd(1, checksum(pieces));
    QCOMPARE(pieces, record);
}

// A new file made without a name has no temporary ("-") in a "new" or an "add" step; in no other
// step, and not in a record of version 1.
void ChangeRecordTest::unnamedNewFilesRead() {
    const auto whole = [](const QByteArray& body) {
        return body + "end " + QByteArray::number(body.count('\n') - 1) + ' ' +
               QByteArray::number(checksum(body), 16).rightJustified(8, '0') + "\n";
    };
    const auto parsed =
        parseRecord(whole("abissol-book change 2\nnew - a.dat f3:00000001\nadd - datiper.dot f3:00000002\n"));
    QVERIFY(parsed);
    QCOMPARE(parsed->steps.size(), std::size_t(2));
    QCOMPARE(parsed->steps[0].temp, QByteArray());
    QCOMPARE(parsed->steps[0].name, QByteArray("a.dat"));
    QCOMPARE(parsed->steps[1].fresh.crc, 2u);
    QCOMPARE(readRecord(whole("abissol-book change 2\nreplace - a.dat - f3:00000001 -\n")).reading, Reading::Refused);
    QCOMPARE(readRecord(whole("abissol-book change 1\nnew - - a.dat\n")).reading, Reading::Refused);
}

QTEST_GUILESS_MAIN(ChangeRecordTest)
#include "tst_changerecord.moc"
