// The order of plain ASCII names without the collation library must be the
// collation's own: every pair of a fixed table of awkward names, and many
// pseudo-random names over the signs, digits (zeros above all) and letters of
// both cases, compare as the Italian collation compares them (case
// insensitive, numbers by value); names beyond plain ASCII are left to it.

#include <QCollator>
#include <QRandomGenerator>
#include <QTest>

#include "logbook/plainorder.h"

namespace {

// Holds comparePlainNames and sortPlainNames against a QCollator set up here as the reference.
// Single comparisons are checked on a fixed table and on generated pairs. Sorting is checked once
// against the collator and once, on a large list, against comparePlainNames itself, so that second
// check leans on the earlier ones. The last test covers names that both functions must decline,
// which they report by an empty optional and by false.
QCollator italian() {
    QCollator c{QLocale(QLocale::Italian, QLocale::Italy)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
}

// QCollator promises only the sign of its result, so that side is reduced to -1, 0 or 1. The plain
// comparison is not reduced and must return exactly these values.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

} // namespace

class PlainOrderTest : public QObject {
    Q_OBJECT
private slots:
    void table_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("numbers by value")
            << QStringList{"dive2", "dive10", "dive02", "dive002", "dive1", "dive0", "dive00", "dive"};
        QTest::newRow("case") << QStringList{"Prova", "prova", "PROVA", "prova1", "Prova 1", "prov", "provA"};
        QTest::newRow("signs") << QStringList{"a b", "ab",   "a-b", "a_b",  "a.b", "a,b", "a$b", "a~b",
                                              "a(b", "a\\b", "a'b", "a\"b", "a1b", "a`b", "a^b"};
        QTest::newRow("extensions") << QStringList{"a.dat", "a1.dat", "a 2.dat",  "a2.dat",
                                                   "A.DAT", "a..dat", "a.dat.dat"};
        QTest::newRow("digits against signs and letters")
            << QStringList{"1", "a", "$", "~", " ", "0", "9", "z", "Z", "_"};
        // None of these numbers fits a 64-bit integer. A 1 with 60 zeros is just one more than 60
        // nines, and a zero before the 60 nines leaves their value unchanged.
        QTest::newRow("long numbers") << QStringList{"n" + QString(60, '9'), "n1" + QString(60, '0'),
                                                     "n" + QString(59, '9'), "n0" + QString(60, '9')};
    }
    void table() {
        QFETCH(QStringList, names);
        const QCollator c = italian();
        // Each pair is taken in both orders and each name also meets itself, so a comparison that
        // is not symmetric shows up too.
        for (const QString& a : names)
            for (const QString& b : names) {
                const std::optional<int> plain = logbook::comparePlainNames(a, b);
                QVERIFY(plain);
                QVERIFY2(*plain == sign(c.compare(a, b)), qPrintable(QStringLiteral("'%1' vs '%2'").arg(a, b)));
            }
    }

    void pseudoRandom() {
        const QCollator c = italian();
        // Zero stands here four times and one twice, which makes leading zeros and equal numbers
        // frequent.
        const QString alphabet = QStringLiteral(" _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$00001123456789aAbBzZmMdDtT");
        QRandomGenerator random(20261224); // the same names at every run
        const auto name = [&] {
            QString s;
            const int n = 1 + int(random.bounded(8));
            for (int i = 0; i < n; ++i) s += alphabet[int(random.bounded(alphabet.size()))];
            return s;
        };
        for (int round = 0; round < 20000; ++round) {
            // In every fifth round b is a in upper case with one more character, so the two differ
            // only by case up to their last place. Independent names seldom share so long a
            // beginning.
            const QString a = name(), b = round % 5 == 0 ? a.toUpper() + name().left(1) : name();
            const std::optional<int> plain = logbook::comparePlainNames(a, b);
            QVERIFY(plain);
            if (*plain != sign(c.compare(a, b)))
                QFAIL(qPrintable(QStringLiteral("'%1' vs '%2': %3, the collation says %4")
                                     .arg(a, b)
                                     .arg(*plain)
                                     .arg(c.compare(a, b))));
        }
    }

    void sortsAsTheCollation() {
        QStringList names{"dive10.dat", "Dive2.dat", "dive2.dat", "DIVE1.DAT",
                          "a b.dat",    "ab.dat",    "a-b.dat",   "dive02.dat"};
        const QCollator c = italian();
        QStringList expected = names;
        std::sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
            const int r = c.compare(a, b);
            // The collator ignores case and leading zeros, so Dive2.dat, dive02.dat and dive2.dat
            // tie. Code-unit order settles them in just that sequence; without it std::sort could
            // leave ties in any order and the expected list would not be fixed.
            return r != 0 ? r < 0 : a < b;
        });
        QVERIFY(logbook::sortPlainNames(names));
        QCOMPARE(names, expected);
    }

    // Sorted by keys made once per name, many names come in the order their comparison gives
    // (names it holds equal in code-unit order): every neighbour pair in order, none lost.
    void sortsAsItCompares() {
        const QString alphabet = QStringLiteral(" _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$0000001123456789aAbBzZdD");
        QRandomGenerator random(20270101);
        QStringList names;
        for (int n = 0; n < 4000; ++n) {
            QString s;
            const int length = 1 + int(random.bounded(10));
            for (int i = 0; i < length; ++i) s += alphabet[int(random.bounded(alphabet.size()))];
            // Every seventh name ends in a run of 1 to 150 equal digits. With up to 10 characters
            // before it a name reaches 160, and sortPlainNames must still accept it.
            if (n % 7 == 0) s += QString(1 + int(random.bounded(150)), QChar(char16_t(u'0' + random.bounded(10))));
            // Every eleventh name repeats the one before it in upper case, giving ties and, where
            // there is no small letter, exact duplicates.
            names.append(n % 11 == 0 && !names.isEmpty() ? names.last().toUpper() : s);
        }
        QStringList sorted = names;
        QVERIFY(logbook::sortPlainNames(sorted));
        for (qsizetype i = 1; i < sorted.size(); ++i) {
            const int c = *logbook::comparePlainNames(sorted[i - 1], sorted[i]);
            QVERIFY2(c < 0 || (c == 0 && sorted[i - 1] <= sorted[i]),
                     qPrintable(QStringLiteral("'%1' before '%2'").arg(sorted[i - 1], sorted[i])));
        }
        // Both lists are put in code-unit order only now, after the neighbours were checked. Equal
        // lists then mean the same names, each as often as before.
        std::sort(names.begin(), names.end());
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, names);
    }

    void beyondPlainAscii_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("accented letter") << QStringLiteral("immersione à Capri");
        QTest::newRow("tab") << QStringLiteral("a\tb");
        QTest::newRow("DEL") << QStringLiteral("a\x7f");
        // Each character here is plain; it is the run of 300 digits that must be declined.
        QTest::newRow("very long number") << QStringLiteral("n") + QString(300, '7');
    }
    void beyondPlainAscii() {
        QFETCH(QString, name);
        QVERIFY(!logbook::comparePlainNames(name, QStringLiteral("a")));
        // The list starts out of order, with the declined name in the middle, so a sort that gave
        // up halfway would show as a changed list.
        QStringList names{QStringLiteral("b"), name, QStringLiteral("a")};
        const QStringList before = names;
        QVERIFY(!logbook::sortPlainNames(names));
        QCOMPARE(names, before);
    }
};

QTEST_GUILESS_MAIN(PlainOrderTest)
#include "tst_plainorder.moc"
