// The messages the windows show for a failure, built from the logbook's code
// and reason (windows/common/messages.h).

#include <QTest>

#include "windows/common/messages.h"

class MessagesTest : public QObject {
    Q_OBJECT
private slots:
    // The one builder of the windows' messages: what the action says of its own
    // and the plain message; the windows' tests hold every message they show.
    void messages_data() {
        using windows::Action;
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        const int pipe = int(logbook::FileKind::Pipe);
        QTest::newRow("save") << int(Action::SaveDive) << false << 61 << "a.dat"
                              << " Impossibile registrare a.dat: il disco e' pieno ";
        QTest::newRow("save, the failure names no file") << int(Action::SaveDive) << false << 61 << ""
                                                         << " Impossibile registrare dive.dat: il disco e' pieno ";
        QTest::newRow("save over a dive")
            << int(Action::SaveDive) << true << 61 << "a.dat"
            << " Impossibile registrare a.dat: il disco e' pieno; l'immersione non e' stata registrata, quella di "
               "prima e' intatta ";
        QTest::newRow("save over a dive, in place but not synced")
            << int(Action::SaveDive) << true << int(logbook::SyncFailed) << "a.dat"
            << " Impossibile registrare a.dat: il disco non ha confermato la scrittura ";
        QTest::newRow("save, another program changing the logbook")
            << int(Action::SaveDive) << false << int(logbook::LogbookBusy) << "a.dat"
            << " Impossibile registrare a.dat: il registro e' occupato da un altro programma ";
        QTest::newRow("load, a classic failure") << int(Action::LoadDive) << false << 62 << "a.grf"
                                                 << " Scegli il file con il mouse ";
        QTest::newRow("delete, a pipe") << int(Action::DeleteDive) << false << -pipe << "a.dat"
                                        << " Impossibile eliminare a.dat: c'e' una pipe con questo nome ";
        // The sheet names what stands there by its code alone, as it always has.
        QTest::newRow("print, a pipe")
            << int(Action::PrintDive) << false << -pipe << "a.grf"
            << " Scheda non stampata. Impossibile leggere a.grf: c'e' un file speciale con questo nome ";
        QTest::newRow("a file name that looks like a place of the message")
            << int(Action::LoadDive) << false << 70 << "100%R%F.dat"
            << " Impossibile caricare 100%R%F.dat: accesso negato ";
    }
    void messages() {
        QFETCH(int, action);
        QFETCH(bool, replacing);
        QFETCH(int, code);
        QFETCH(QString, file);
        QFETCH(QString, message);
        // A negative code: NotAFile with that kind of file.
        const logbook::Failure failure =
            code < 0 ? logbook::Failure(logbook::NotAFile, file, -code) : logbook::Failure(code, file);
        const windows::Attempt attempt{
            .action = windows::Action(action), .fileName = QStringLiteral("dive.dat"), .replacing = replacing};
        QCOMPARE(windows::failureMessage(failure, attempt), message);
    }
};

QTEST_GUILESS_MAIN(MessagesTest)
#include "tst_messages.moc"
