// A logbook on a full disk (a tmpfs of 64 KiB filled to its last page; run
// by anyone but root, each case runs again as root of a user and mount
// namespace, who can mount one: identity.h): every write is refused with a
// message that says which file, the dive saved over is still there byte for
// byte, no temporary file is left behind, and once there is room again the
// same action goes through.

#include <QTest>

#include "faultprogram.h"
#include "identity.h"
#include "mounts.h"

using faults::Action;

class FullDiskTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { faults::prepare(); }

    void refused_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("names"); // what the message names, if anything
        QTest::newRow("save over a dive") << Action::SaveOverDive << "uno.dat";
        QTest::newRow("save a new dive") << Action::SaveNewDive << "tre.dat";
        QTest::newRow("save the equipment") << Action::SaveEquipment << "";
        QTest::newRow("save the personal data") << Action::SavePersonal << "";
        QTest::newRow("load a dive: no hand-off") << Action::LoadDive << "filstamp";
        QTest::newRow("print: no sheet file") << Action::Print << "";
    }
    void refused() {
        QFETCH(Action, action);
        QFETCH(QString, names);
        if (testing::ranWithMounts()) return;

        testing::WorkFolder work;
        faults::TmpfsMount disk(work.file(QStringLiteral("logbook")), 64);
        if (!disk.mounted()) QSKIP(qPrintable(disk.error()));
        QVERIFY(QDir::setCurrent(disk.folder()));
        QCOMPARE(faults::makeLogbook(), QString());
        const QString filler = QStringLiteral("riempimento");
        QVERIFY2(disk.fill(filler), "the disk never filled up");
        const faults::Snapshot before = faults::snapshot();

        faults::Program program;
        const QStringList refused = faults::perform(program, action);
        QCOMPARE(program.missing(), QString());
        const QString wrong = faults::joined(
            {faults::differences(before, faults::snapshot()), faults::oneReadableMessage(refused, names)});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        // Room again: the same window does the same thing without a word.
        QVERIFY(QFile::remove(filler));
        const QStringList shown = faults::perform(program, action);
        if (action == Action::Print) {
            // With no printer the sheet is a PDF file, and the user is told
            // where; the refusal did not say the same.
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown.first().contains(QLatin1String("uno.pdf")), qPrintable(shown.first()));
            QVERIFY(testing::readBytes(QStringLiteral("uno.pdf")).startsWith("%PDF"));
            QVERIFY2(refused.value(0) != shown.first(), qPrintable(shown.first()));
        } else {
            QCOMPARE(shown, QStringList());
        }
    }
};

QTEST_MAIN(FullDiskTest)
#include "tst_fulldisk.moc"
