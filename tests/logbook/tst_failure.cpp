// The failure reasons: one phrase per code, in the program's spelling, in
// the windows' Italian and the command line's English.

#include <QTest>

#include "logbook/failure.h"

// Checks the words that failureReason gives for a failure. A table pins the exact phrase of single
// codes in both languages, a second test takes a whole Failure whose detail takes part in the
// wording, and a sweep over the codes 0 to 999 checks properties that hold whatever the phrases
// are. The tests share no state, so each can run alone.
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
        // 52 lies among codes that have phrases but has none itself, so both languages fall back
        // to their word for error and the number.
        QTest::newRow("no phrase") << 52 << "errore 52"
                                   << "error 52";
        // Far above the range that the sweep below covers, so the fallback for large numbers is
        // checked here.
        QTest::newRow("unknown") << 4242 << "errore 4242"
                                 << "error 4242";
    }
    void reasons() {
        QFETCH(int, code);
        QFETCH(QString, reason);
        QFETCH(QString, english);
        // Without a language argument the Italian phrase is expected.
        QCOMPARE(logbook::failureReason(code), reason);
        QCOMPARE(logbook::failureReason(code, logbook::Language::English), english);
    }

    void whatStandsInPlaceOfTheFile() {
        // The third argument carries the kind of file found, and the overload taking a Failure
        // turns it into words. The path a.dat does not appear in the reason.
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
            // Compares two yes-or-no answers: whether each language fell back to the bare number.
            // For 52 both are true and for 53 both false; a code worded in one language only gives
            // true against false and fails, whichever language lacks it.
            QCOMPARE(english == QStringLiteral("error %1").arg(code), reason == QStringLiteral("errore %1").arg(code));
        }
    }
};

QTEST_GUILESS_MAIN(FailureTest)
#include "tst_failure.moc"
