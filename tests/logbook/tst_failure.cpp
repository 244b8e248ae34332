// The failure reasons: one phrase per code, in the program's spelling, and
// the one message every window builds from them.

#include <QTest>

#include "logbook/failure.h"

class FailureTest : public QObject {
    Q_OBJECT
private slots:
    void reasons_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("english");
        QTest::newRow("13") << 13 << "contiene un valore che non e' un numero"
                            << "holds a value that is not a number";
        QTest::newRow("53") << 53 << "il file non esiste"
                            << "the file does not exist";
        QTest::newRow("57") << 57 << "errore del disco"
                            << "input/output error";
        QTest::newRow("61") << 61 << "il disco e' pieno"
                            << "no space left on the device";
        QTest::newRow("62") << 62 << "il file e' piu' corto del previsto"
                            << "the file is shorter than expected";
        QTest::newRow("64") << 64 << "nome di file non valido"
                            << "not a valid file name";
        QTest::newRow("70") << 70 << "accesso negato"
                            << "permission denied";
        QTest::newRow("75") << 75 << "c'e' una cartella con questo nome"
                            << "a folder has this name";
        QTest::newRow("76") << 76 << "la cartella non esiste"
                            << "the folder does not exist";
        QTest::newRow("900") << 900 << "contiene un carattere che non si puo' registrare"
                             << "holds a character that cannot be stored in Windows-1252";
        QTest::newRow("909") << 909 << "il registro e' occupato da un altro programma"
                             << "another program is changing the logbook";
        QTest::newRow("no phrase") << 52 << "errore 52"
                                   << "error 52";
        QTest::newRow("unknown") << 4242 << "errore 4242"
                                 << "error 4242";
    }
    void reasons() {
        QFETCH(int, code);
        QFETCH(QString, reason);
        QFETCH(QString, english);
        QCOMPARE(logbook::failureReason(code), reason);
        QCOMPARE(logbook::failureReason(code, logbook::Language::English), english);
    }

    void whatStandsInPlaceOfTheFile() {
        const logbook::Failure pipe(logbook::NotAFile, QStringLiteral("a.dat"), int(logbook::FileKind::Pipe));
        QCOMPARE(logbook::failureReason(pipe), QStringLiteral("c'e' una pipe con questo nome"));
        QCOMPARE(logbook::failureReason(pipe, logbook::Language::English), QStringLiteral("a pipe has this name"));
    }

    // A message box shows the reasons in the same spelling as the captions:
    // an apostrophe, never an accented letter. Every code the table words in
    // Italian it also words in English.
    void everyReasonIsPlainAsciiInBothLanguages() {
        for (int code = 0; code < 1000; ++code) {
            const QString reason = logbook::failureReason(code);
            const QString english = logbook::failureReason(code, logbook::Language::English);
            for (QChar c : reason + english) QVERIFY2(c.unicode() < 128, qPrintable(reason + english));
            QCOMPARE(english == QStringLiteral("error %1").arg(code), reason == QStringLiteral("errore %1").arg(code));
        }
    }

    // The one builder of the windows' messages: what the action says of its own
    // and the plain message; the windows' tests hold every message they show.
    void messages_data() {
        using logbook::Action;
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
        const logbook::Attempt attempt{
            .action = logbook::Action(action), .fileName = QStringLiteral("dive.dat"), .replacing = replacing};
        QCOMPARE(logbook::failureMessage(failure, attempt), message);
    }
};

QTEST_GUILESS_MAIN(FailureTest)
#include "tst_failure.moc"
