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
        QTest::newRow("13") << 13 << "contiene un valore che non e' un numero";
        QTest::newRow("53") << 53 << "il file non esiste";
        QTest::newRow("57") << 57 << "errore del disco";
        QTest::newRow("61") << 61 << "il disco e' pieno";
        QTest::newRow("62") << 62 << "il file e' piu' corto del previsto";
        QTest::newRow("64") << 64 << "nome di file non valido";
        QTest::newRow("70") << 70 << "accesso negato";
        QTest::newRow("75") << 75 << "c'e' una cartella con questo nome";
        QTest::newRow("76") << 76 << "la cartella non esiste";
        QTest::newRow("900") << 900 << "contiene un carattere che non si puo' registrare";
        QTest::newRow("no phrase") << 52 << "errore 52";
        QTest::newRow("unknown") << 4242 << "errore 4242";
    }
    void reasons() {
        QFETCH(int, code);
        QFETCH(QString, reason);
        QCOMPARE(logbook::failureReason(code), reason);
    }

    // A message box shows the reasons in the same spelling as the captions:
    // an apostrophe, never an accented letter.
    void everyReasonIsPlainAscii() {
        for (int code = 0; code < 1000; ++code) {
            const QString reason = logbook::failureReason(code);
            for (QChar c : reason) QVERIFY2(c.unicode() < 128, qPrintable(reason));
        }
    }

    void message() {
        QCOMPARE(logbook::failureMessage(QStringLiteral("registrare"), QStringLiteral("a.dat"), 61),
                 QStringLiteral(" Impossibile registrare a.dat: il disco e' pieno "));
    }
};

QTEST_GUILESS_MAIN(FailureTest)
#include "tst_failure.moc"
