// A folder where the program expects one of its files: each window still
// opens and acts, shows a message that names the file when it cannot do its
// work, leaves the folder alone and loses nothing else of the logbook.

#include <QTest>

#include "faultprogram.h"
#include "ui/controls.h"

using faults::Action;

// Checks table rows that each pair a file name of the logbook with one user action. Qt Test calls
// folder() once per row of folder_data(). Each call makes the logbook anew, puts a folder under
// the row's name, starts a new Program and performs the action. Messages, the folder's contents
// and the rest of the logbook are judged together first; only a row that passes goes on to what
// the windows show.
class FolderInPlaceTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first row, so the print server variables are set before any Program
    // exists.
    void initTestCase() { faults::prepare(); }

    // The column names and types must match the QFETCH lines in folder(). When "message" is false
    // any message fails the row, and "names" is not looked at.
    void folder_data() {
        QTest::addColumn<QString>("folder"); // made in place of the file of this name
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("message");
        QTest::addColumn<QString>("names");   // what the message names, if anything
        QTest::addColumn<QString>("changes"); // what the action changes in the folder

        QTest::newRow("napoli.num: start") << "napoli.num" << Action::Start << false << ""
                                           << "";
        // The logbook has no "tre", so the folder takes a name the save is about to write. The
        // empty last column also forbids a stray tre.grf.
        QTest::newRow("tre.dat: save") << "tre.dat" << Action::SaveNewDive << true << "tre.dat"
                                       << "";
        // A dive is saved whole or not at all: no data file without its profile.
        QTest::newRow("tre.grf: save") << "tre.grf" << Action::SaveNewDive << true << "tre.grf"
                                       << "";
        QTest::newRow("tre.dat: not listed") << "tre.dat" << Action::OpenViewer << false << ""
                                             << "";
        QTest::newRow("due.grf: load") << "due.grf" << Action::LoadDive << true << "due.grf"
                                       << "";
        // The one row that expects a change: the data file goes, while the folder stays and is
        // named in the message.
        QTest::newRow("due.grf: delete") << "due.grf" << Action::DeleteDive << true << "due.grf"
                                         << "due.dat is gone";
        QTest::newRow("due.grf: analyse") << "due.grf" << Action::Analyse << false << ""
                                          << "";
        QTest::newRow("filstamp: load") << "filstamp" << Action::LoadDive << true << "filstamp"
                                        << "";
        QTest::newRow("filstamp: print") << "filstamp" << Action::Print << true << "filstamp"
                                         << "";
        // Printing concerns "uno" because makeLogbook() loaded it last, which left its name in
        // "filstamp".
        QTest::newRow("uno.dat: print") << "uno.dat" << Action::Print << true << "uno.dat"
                                        << "";
        QTest::newRow("uno.grf: print") << "uno.grf" << Action::Print << true << "uno.grf"
                                        << "";
        QTest::newRow("attrezza.dot: panel") << "attrezza.dot" << Action::OpenPanel << false << ""
                                             << "";
        QTest::newRow("attrezza.dot: save") << "attrezza.dot" << Action::SaveEquipment << true << "attrezza.dot"
                                            << "";
        QTest::newRow("datiper.dot: panel") << "datiper.dot" << Action::OpenPanel << false << ""
                                            << "";
        QTest::newRow("datiper.dot: save") << "datiper.dot" << Action::SavePersonal << true << "datiper.dot"
                                           << "";
    }
    void folder() {
        QFETCH(QString, folder);
        QFETCH(Action, action);
        QFETCH(bool, message);
        QFETCH(QString, names);
        QFETCH(QString, changes);

        testing::WorkFolder work;
        QCOMPARE(faults::makeLogbook(), QString());
        // The result is ignored because the "tre" rows have no file to remove; a file left behind
        // would make mkdir() fail.
        QFile::remove(folder);
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(testing::writeBytes(folder + QStringLiteral("/dentro"), "a file inside the folder"));
        const faults::Snapshot before = faults::snapshot();
        // The outer snapshot records a folder only as the word "folder", so its contents need a
        // snapshot of their own.
        const faults::Snapshot inside = faults::snapshot(folder);

        // Action::Start returns the messages of this construction; the other actions discard them
        // with newMessages() before they act.
        faults::Program program;
        const QStringList shown = faults::perform(program, action);
        QCOMPARE(program.missing(), QString());
        // A satisfied check gives an empty text, which joined() drops, so any text left is a
        // failure.
        QString wrong = faults::joined({message           ? faults::oneReadableMessage(shown, names)
                                        : shown.isEmpty() ? QString()
                                                          : QStringLiteral("unexpected: ") + shown.join(u'|'),
                                        faults::differences(inside, faults::snapshot(folder))});
        const QString changed = faults::differences(before, faults::snapshot());
        // Whole texts are compared, so an extra change fails just as a missing one does.
        if (changed != changes) wrong = faults::joined({wrong, QStringLiteral("changes: ") + changed});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        // What each window shows for what it could read.
        const QString panelFolder = folder == QLatin1String("attrezza.dot")  ? QStringLiteral("equipment")
                                    : folder == QLatin1String("datiper.dot") ? QStringLiteral("personal")
                                                                             : QString();
        switch (action) {
        case Action::Start:
            QVERIFY(!program.show(ui::window::Main)->surface().ops().isEmpty()); // the chart frame
            break;
        case Action::OpenViewer:
            // The folder "tre.dat" must not stand beside the two dives.
            QCOMPARE(program.control<ui::FileListBox>(ui::window::DiveViewer, QStringLiteral("nomefile"))->names(),
                     (QStringList{QStringLiteral("due.dat"), QStringLiteral("uno.dat")}));
            break;
        case Action::LoadDive: {
            // Both load rows expect a message, yet the texts of "due" must still be on show.
            const QStringList fields = faults::diveFields(QStringLiteral("Scoglio di Virgilio"));
            for (int i = 0; i < fields.size(); ++i)
                QCOMPARE(program.text(ui::window::DiveViewer, faults::ShownBoxes[i]), fields[i]);
            break;
        }
        case Action::OpenPanel:
            for (int i = 0; i < faults::PanelBoxes.size(); ++i) {
                // The first nine boxes show the equipment, the other fourteen the personal data:
                // box 9 takes PersonalTexts[0], box 22 PersonalTexts[13].
                const bool equipment = i < 9;
                const QString expected =
                    (equipment ? panelFolder == QLatin1String("equipment") : panelFolder == QLatin1String("personal"))
                        ? QString()
                        : (equipment ? faults::EquipmentTexts[i] : faults::PersonalTexts[i - 9]);
                QCOMPARE(program.text(ui::window::DiverPanel, faults::PanelBoxes[i]), expected);
            }
            break;
        default: break;
        }
    }
};

QTEST_MAIN(FolderInPlaceTest)
#include "tst_folderinplace.moc"
