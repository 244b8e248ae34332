// A logbook on a medium that takes no writes: every save, deletion and
// hand-off is refused with a message that says which file, and every file of
// the logbook stays as it was, nothing added, nothing removed.
//
// Root writes into a folder whatever its permissions, so as root the logbook
// lies on a small tmpfs remounted read-only; other users get a folder without
// write permission.

#include <QTest>

#include "faultprogram.h"
#include "mounts.h"

using faults::Action;

namespace {

// Gives the folder its write permission back, so that it can be removed.
struct WritableAgain {
    QString folder;
    ~WritableAgain() {
        if (!folder.isEmpty())
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

} // namespace

class ReadOnlyFolderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { faults::prepare(); }

    void refused_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("message");
        QTest::addColumn<QString>("names"); // what the message names, if anything
        QTest::newRow("save a new dive") << Action::SaveNewDive << true << "tre.dat";
        QTest::newRow("save over a dive") << Action::SaveOverDive << true << "uno.dat";
        QTest::newRow("delete a dive") << Action::DeleteDive << true << "due.dat";
        QTest::newRow("save the equipment") << Action::SaveEquipment << true << "attrezza.dot";
        QTest::newRow("save the personal data") << Action::SavePersonal << true << "datiper.dot";
        QTest::newRow("load a dive: no hand-off") << Action::LoadDive << true << "filstamp";
        // With no printer the sheet would become a PDF file beside the dives.
        QTest::newRow("print: no sheet file") << Action::Print << true << "";
        QTest::newRow("analyse: only reads") << Action::Analyse << false << "";
    }
    void refused() {
        QFETCH(Action, action);
        QFETCH(bool, message);
        QFETCH(QString, names);

        testing::WorkFolder work;
        const QString logbook = work.file(QStringLiteral("logbook"));
        WritableAgain restore;
        std::unique_ptr<faults::TmpfsMount> medium;
        if (faults::isRoot()) {
            medium = std::make_unique<faults::TmpfsMount>(logbook, 1024);
            if (!medium->mounted()) QSKIP(qPrintable(medium->error()));
        } else {
            QVERIFY(QDir().mkpath(logbook));
        }
        QVERIFY(QDir::setCurrent(logbook));
        QCOMPARE(faults::makeLogbook(), QString());
        const faults::Snapshot before = faults::snapshot();

        if (medium) {
            QVERIFY2(medium->makeReadOnly(), qPrintable(medium->error()));
        } else {
            restore.folder = logbook;
            QVERIFY(QFile::setPermissions(logbook, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        }
        {
            QFile probe(QStringLiteral("probe"));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QSKIP("the folder still takes new files");
            }
        }

        faults::Program program;
        const QStringList shown = faults::perform(program, action);
        QCOMPARE(program.missing(), QString());
        const QString wrong = faults::joined(
            {faults::differences(before, faults::snapshot()),
             message ? faults::oneReadableMessage(shown, names)
                     : shown.isEmpty() ? QString() : QStringLiteral("unexpected: ") + shown.join(u'|')});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        if (action == Action::LoadDive) {
            // The dive was read: it is on show although it cannot be handed on.
            const QStringList fields = faults::diveFields(QStringLiteral("Scoglio di Virgilio"));
            for (int i = 0; i < fields.size(); ++i)
                QCOMPARE(program.text(ui::window::DiveViewer, faults::ShownBoxes[i]), fields[i]);
        }
    }
};

QTEST_MAIN(ReadOnlyFolderTest)
#include "tst_readonlyfolder.moc"
