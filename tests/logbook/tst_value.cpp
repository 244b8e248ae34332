// Values read from files: number syntax, conversions, and the written forms of numbers.

#include "logbook/failure.h"
#include "logbook/value.h"

#include <QLocale>
#include <QTest>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace logbook;

// Checks how texts become numbers and how numbers become texts, mostly with tables. A function
// ending in _data fills the table, and Qt Test then runs the slot of the same name without that
// ending once per row, where QFETCH reads the columns by name, so names and types must agree on
// both sides. The last pair uses its table only to choose a generator of doubles, and compares
// captionNumber with the slow roundedInDecimal over many thousands of them. The tests share no
// state and can run in any order.
class TestValue : public QObject {
    Q_OBJECT
private slots:
    void numberSyntax_data();
    void numberSyntax();
    void toNumber_data();
    void toNumber();
    void textWithoutNumberSyntaxIsTypeMismatch_data();
    void textWithoutNumberSyntaxIsTypeMismatch();
    void toText_data();
    void toText();
    void writtenForms_data();
    void writtenForms();
    void hugeAndTinyNumbers();
    void numberFormAsRoundedInDecimal_data();
    void numberFormAsRoundedInDecimal();
};

namespace {

// The numeric text form by its definition: rounded in decimal to 15 significant digits, then
// the shortest positional form of that. Slow (a big-number division for most values), so the
// program takes a shorter way; both must give the same texts.
QString roundedInDecimal(double d) {
    // Negative zero also equals 0, so it takes this way out and loses its sign.
    if (d == 0) return QStringLiteral("0");
    // One digit before the point and 14 after it make 15 significant digits: 2.0 / 3 becomes
    // 6.66666666666667e-01.
    const QByteArray rounded = QByteArray::number(d, 'e', 14);
    // from_chars leaves r alone when it fails, so d itself is the fallback. This happens at the
    // very top of the range: the largest double rounds up to 1.79769313486232e+308, which no
    // double can hold.
    double r = d;
    (void)std::from_chars(rounded.constData(), rounded.constData() + rounded.size(), r, std::chars_format::scientific);
    return QLocale::c().toString(r, 'f', QLocale::FloatingPointShortest);
}

} // namespace

// The accepted rows have at most one sign, in front, at most one point and at least one digit;
// spaces and exponents are refused.
void TestValue::numberSyntax_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("digits") << "18" << true;
    QTest::newRow("leading zeros") << "007" << true;
    QTest::newRow("fraction") << "12.5" << true;
    QTest::newRow("plus sign") << "+3" << true;
    QTest::newRow("minus sign") << "-3" << true;
    QTest::newRow("point first") << ".5" << true;
    QTest::newRow("point last") << "5." << true;
    QTest::newRow("signed point first") << "-.5" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("sign alone") << "-" << false;
    QTest::newRow("point alone") << "." << false;
    QTest::newRow("two points") << "1.2.3" << false;
    QTest::newRow("two signs") << "--1" << false;
    QTest::newRow("sign after digits") << "1-" << false;
    QTest::newRow("comma as point") << "12,5" << false;
    QTest::newRow("exponent") << "1e5" << false;
    QTest::newRow("capital exponent") << "1E5" << false;
    QTest::newRow("hexadecimal") << "0x1A" << false;
    QTest::newRow("inner space") << "12 5" << false;
    QTest::newRow("outer spaces") << " 12 " << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("infinity word") << "inf" << false;
    // Unicode counts this character as a decimal digit, so a check by character class would let it
    // through; only ASCII digits may pass.
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("\u0663") << false;
}

void TestValue::numberSyntax() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    // The syntax check and the parser must agree on every row, so that a text that passes the
    // first always yields a number from the second.
    QCOMPARE(hasNumberSyntax(text), number);
    QCOMPARE(parseNumber(text).has_value(), number);
}

void TestValue::toNumber_data() {
    QTest::addColumn<Value>("value");
    QTest::addColumn<double>("number");
    QTest::newRow("empty counts as 0") << Value::empty() << 0.0;
    QTest::newRow("number") << Value::number(12.5) << 12.5;
    QTest::newRow("text of digits") << Value::text("18") << 18.0;
    QTest::newRow("text 007") << Value::text("007") << 7.0;
    // A text value may have spaces around its number, although the bare syntax check refuses " 12
    // ".
    QTest::newRow("spaces around") << Value::text("  -3.25 ") << -3.25;
    QTest::newRow("plus sign") << Value::text("+4") << 4.0;
    QTest::newRow("point first") << Value::text(".5") << 0.5;
}

void TestValue::toNumber() {
    QFETCH(Value, value);
    QFETCH(double, number);
    QCOMPARE(value.toNumber(), number);
    // The empty value converts to 0 and still has no number syntax, so success of toNumber does
    // not imply hasNumberSyntax.
    QCOMPARE(value.hasNumberSyntax(), !value.isEmpty());
}

void TestValue::textWithoutNumberSyntaxIsTypeMismatch_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("letters") << "abc";
    // An empty text is not the empty value: this one fails, while Value::empty() counts as 0.
    QTest::newRow("empty text") << "";
    QTest::newRow("spaces only") << "   ";
    QTest::newRow("comma decimal") << "12,5";
    QTest::newRow("exponent") << "1e3";
    // Only spaces are tolerated around a number, not other white space.
    QTest::newRow("tab around") << "\t5";
}

void TestValue::textWithoutNumberSyntaxIsTypeMismatch() {
    QFETCH(QString, text);
    const Value v = Value::text(text);
    QVERIFY(!v.hasNumberSyntax());
    try {
        (void)v.toNumber();
        // Without this line a conversion that returned normally would let the row pass.
        QFAIL("no failure");
    } catch (const Failure& f) {
        QCOMPARE(f.code(), int(TypeMismatch));
    }
}

void TestValue::toText_data() {
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << Value::empty() << "";
    QTest::newRow("text as it is") << Value::text(" 007 ") << " 007 ";
    QTest::newRow("whole number") << Value::number(7) << "7";
    QTest::newRow("fraction") << Value::number(12.5) << "12.5";
    QTest::newRow("negative") << Value::number(-3) << "-3";
    QTest::newRow("below one") << Value::number(0.35) << "0.35";
    QTest::newRow("negative zero") << Value::number(-0.0) << "0";
    QTest::newRow("large, no exponent") << Value::number(1e20) << "100000000000000000000";
}

void TestValue::toText() {
    QFETCH(Value, value);
    QFETCH(QString, text);
    QCOMPARE(value.toText(), text);
}

// The written form ends in a space and keeps the place of the sign, a space or a minus; the
// caption has neither space.
void TestValue::writtenForms_data() {
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("caption");
    QTest::newRow("10") << 10.0 << " 10 "
                        << "10";
    QTest::newRow("12.5") << 12.5 << " 12.5 "
                          << "12.5";
    QTest::newRow("-3") << -3.0 << "-3 "
                        << "-3";
    QTest::newRow("0") << 0.0 << " 0 "
                       << "0";
    QTest::newRow("2.85") << 2.85 << " 2.85 "
                          << "2.85";
    QTest::newRow("0.35 keeps its leading zero") << 0.35 << " 0.35 "
                                                 << "0.35";
    // The sum is 0.30000000000000004; 15 digits cut off the stray tail and leave 0.3.
    QTest::newRow("sum that is not exact") << 0.1 + 0.2 << " 0.3 "
                                           << "0.3";
    QTest::newRow("fifteen digits at most") << 2.0 / 3 << " 0.666666666666667 "
                                            << "0.666666666666667";
    // The digits after the fifteenth become zeros: 123456789012345678 rounds to 123456789012346
    // followed by 000.
    QTest::newRow("large, no exponent") << 123456789012345678.0 << " 123456789012346000 "
                                        << "123456789012346000";
    QTest::newRow("small, no exponent") << -0.00000125 << "-0.00000125 "
                                        << "-0.00000125";
}

void TestValue::writtenForms() {
    QFETCH(double, number);
    QFETCH(QString, written);
    QFETCH(QString, caption);
    QCOMPARE(writtenNumber(number), written);
    QCOMPARE(captionNumber(number), caption);
}

void TestValue::hugeAndTinyNumbers() {
    // Number syntax has no length limit: what a double cannot hold saturates, never fails.
    const auto huge = parseNumber(QString(400, u'9'));
    // 400 nines are close to 1e400, beyond the largest double of about 1.8e308. The optional is
    // tested first because reading an empty one is undefined.
    QVERIFY(huge && std::isinf(*huge) && *huge > 0);
    const auto negativeHuge = parseNumber(u'-' + QString(400, u'9'));
    QVERIFY(negativeHuge && std::isinf(*negativeHuge) && *negativeHuge < 0);
    const auto tiny = parseNumber(QStringLiteral("0.") + QString(400, u'0') + u'1');
    QVERIFY(tiny);
    QCOMPARE(*tiny, 0.0);
    // Length alone must not decide saturation: 400 leading zeros add nothing to the value.
    const auto longZeros = parseNumber(QString(400, u'0') + QStringLiteral("12.5"));
    QVERIFY(longZeros);
    QCOMPARE(*longZeros, 12.5);
}

void TestValue::numberFormAsRoundedInDecimal_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("any bits") << 0;
    QTest::newRow("decimals a diver types") << 1;
    QTest::newRow("sums and products of the units") << 2;
    QTest::newRow("15, 16 and 17 digits") << 3;
    QTest::newRow("every power of ten, and beside it") << 4;
}

void TestValue::numberFormAsRoundedInDecimal() {
    QFETCH(int, kind);
    // A fixed seed per kind repeats the same numbers on each run, so a mismatch can be reproduced.
    quint64 state = 1 + quint64(kind);
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state;
    };
    int compared = 0;
    QString mismatch; // the first
    // Infinities and NaN are skipped uncounted, and after the first mismatch nothing more is
    // compared.
    const auto check = [&](double d) {
        if (!std::isfinite(d) || !mismatch.isEmpty()) return;
        ++compared;
        const QString expected = roundedInDecimal(d);
        if (captionNumber(d) != expected)
            mismatch = QStringLiteral("%1: %2, not %3").arg(QString::number(d, 'g', 17), captionNumber(d), expected);
    };
    for (int i = 0; i < 50000; ++i) {
        const quint64 bits = next();
        const double any = std::bit_cast<double>(bits);
        switch (kind) {
        case 0: check(any); break;
        // The top 24 bits, shifted to -8388608 to 8388607, are divided by 10^0 to 10^11: 285 over
        // 10^2 gives 2.85.
        case 1: check(double(qint64(bits >> 40) - (1 << 23)) / std::pow(10.0, double((bits >> 8) % 12))); break;
        case 2: {
            // At most five digits with up to five decimals, such as 1234 / 10^2 = 12.34; the
            // arithmetic below then leaves binary rounding errors in the last digits.
            const double typed = double((bits >> 20) % 100000) / std::pow(10.0, double(bits % 6));
            check(typed + 273.15);
            check(typed * 100000.0);
            check(typed - 273.15);
            check(typed / 3);
            break;
        }
        case 3: {
            const double digits = double((bits >> 8) % 100000000000000000ULL);
            check(digits / std::pow(10.0, double(bits % 20)));
            check(std::nextafter(digits, 0.0));
            break;
        }
        default: {
            const double power = std::pow(10.0, double(int(bits % 600) - 300));
            check(power);
            // Just below a power the rounding carries through all digits: 999.9999999999999 must
            // come out as 1000.
            check(std::nextafter(power, 0.0));
            check(std::nextafter(power, HUGE_VAL));
            check(-power * double(1 + bits % 9));
        }
        }
    }
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // Guards against a run that passes because nearly everything was skipped. Random bits give an
    // infinity or NaN only about once in 2048, so some 49975 of 50000 remain.
    QVERIFY(compared > 45000);
}

QTEST_GUILESS_MAIN(TestValue)
#include "tst_value.moc"
