// A logbook on a medium that takes no writes: every save, deletion and
// hand-off is refused with a message that says which file, and every file of
// the logbook stays as it was, nothing added, nothing removed.
//
// Two such media: a small tmpfs remounted read-only, which needs root to
// mount it, and a folder and files without write permission, which refuse
// nothing to root. Each case runs as the identity it needs (identity.h), so one run
// covers both, whoever runs it.

#include <QTest>

#include "faultprogram.h"
#include "identity.h"
#include "mounts.h"

using faults::Action;

namespace {

// Gives the folder its write permission back, so that it can be removed.
struct WritableAgain {
    QString folder;
    ~WritableAgain() {
        if (!folder.isEmpty()) QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

} // namespace

class ReadOnlyFolderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { faults::prepare(); }

    void refused_data() {
        QTest::addColumn<bool>("mounted"); // a read-only tmpfs; else a folder without write permission
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("message");
        QTest::addColumn<QString>("names"); // what the message names, if anything
        for (const bool mounted : {true, false}) {
            const auto row = [mounted](const char* what, Action action, bool message, const char* names) {
                QTest::addRow("%s, %s", mounted ? "read-only medium" : "folder without write permission", what)
                    << mounted << action << message << QString::fromLatin1(names);
            };
            row("save a new dive", Action::SaveNewDive, true, "tre.dat");
            row("save over a dive", Action::SaveOverDive, true, "uno.dat");
            row("delete a dive", Action::DeleteDive, true, "due.dat");
            row("save the equipment", Action::SaveEquipment, true, "attrezza.dot");
            row("save the personal data", Action::SavePersonal, true, "datiper.dot");
            row("load a dive: no hand-off", Action::LoadDive, true, "filstamp");
            // With no printer the sheet would become a PDF file beside the dives.
            row("print: no sheet file", Action::Print, true, "");
            row("analyse: only reads", Action::Analyse, false, "");
        }
    }
    void refused() {
        QFETCH(bool, mounted);
        QFETCH(Action, action);
        QFETCH(bool, message);
        QFETCH(QString, names);
        if (mounted ? testing::ranWithMounts() : testing::ranAsOrdinaryUser()) return;

        testing::WorkFolder work;
        const QString logbook = work.file(QStringLiteral("logbook"));
        WritableAgain restore;
        std::unique_ptr<faults::TmpfsMount> medium;
        if (mounted) {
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
            // Neither the folder nor a file in it takes a write, as on a
            // medium that takes none (a file that can be written is saved
            // over in place).
            const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
            for (const QString& file : QDir().entryList(QDir::Files | QDir::Hidden))
                QVERIFY(QFile::setPermissions(file, readOnly));
            restore.folder = logbook;
            QVERIFY(QFile::setPermissions(logbook, readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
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
        const QString wrong = faults::joined({faults::differences(before, faults::snapshot()),
                                              message           ? faults::oneReadableMessage(shown, names)
                                              : shown.isEmpty() ? QString()
                                                                : QStringLiteral("unexpected: ") + shown.join(u'|')});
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
