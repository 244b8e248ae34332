#include "logbook/value.h"

#include "logbook/failure.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

namespace logbook {

namespace {

// Digits in plain positional notation: "-", the digits with the point after the first
// `exponent + 1` of them, zeros filled in where they end before the point or begin after it.
QString positional(bool negative, std::string_view digits, int exponent) {
    QString out;
    out.reserve(qsizetype(digits.size()) + qAbs(exponent) + 3);
    if (negative) out += u'-';
    const qsizetype count = qsizetype(digits.size());
    if (exponent < 0) {
        out += QLatin1String("0.");
        out += QString(-exponent - 1, u'0');
        out += QLatin1String(digits.data(), count);
    } else if (exponent + 1 >= count) {
        out += QLatin1String(digits.data(), count);
        out += QString(exponent + 1 - count, u'0');
    } else {
        out += QLatin1String(digits.data(), exponent + 1);
        out += u'.';
        out += QLatin1String(digits.data() + exponent + 1, count - exponent - 1);
    }
    return out;
}

// The program's one numeric text form: at most 15 significant digits (so sums such as
// 0.1 + 0.2 show as 0.3), trailing zeros dropped, in plain positional notation (never an
// exponent, which would not read back as a number).
QString numberDigits(double d) {
    if (d == 0 || !std::isfinite(d)) return d == 0 ? QStringLiteral("0") : QLocale::c().toString(d); // -0 shows as 0
    // Nearly every number has a shortest form of at most 15 digits: rounded to 15 it gives
    // the same digits (the double lies far closer to them than half a step of the 15th
    // digit), so they are the answer, without rounding in decimal.
    char shortest[32];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, d, std::chars_format::scientific);
    if (written.ec == std::errc()) {
        // "-1.2345e+02": the sign, the digits around the point, the exponent.
        std::string_view text(shortest, std::size_t(written.ptr - shortest));
        const bool negative = text.front() == '-';
        if (negative) text.remove_prefix(1);
        const std::size_t e = text.find('e');
        std::string digits(text.substr(0, e));
        if (digits.size() > 1) digits.erase(1, 1); // the point
        int exponent = 0;
        const std::string_view power = text.substr(e + 1);
        (void)std::from_chars(power.data() + (power.front() == '+'), power.data() + power.size(), exponent);
        if (digits.size() <= 15) return positional(negative, digits, exponent);
    }
    const QByteArray rounded = QByteArray::number(d, 'e', 14);
    double r = d;
    (void)std::from_chars(rounded.constData(), rounded.constData() + rounded.size(), r, std::chars_format::scientific);
    return QLocale::c().toString(r, 'f', QLocale::FloatingPointShortest);
}

} // namespace

// ".5" and "5." pass; "", "-" and "." fail for want of a digit, and "1.2.3" at its second point.
bool hasNumberSyntax(QStringView text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    int digits = 0, points = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.' && points == 0)
            ++points;
        else
            return false;
    }
    return digits > 0;
}

std::optional<double> parseNumber(QStringView text) {
    if (!hasNumberSyntax(text)) return std::nullopt;
    // Only ASCII remains, so Latin-1 is exact.
    const QByteArray ascii = text.toLatin1();
    const char* b = ascii.constData();
    const char* e = b + ascii.size();
    bool negative = false;
    if (*b == '+' || *b == '-') {
        negative = *b == '-';
        ++b;
    }
    double d = 0;
    const auto [ptr, ec] = std::from_chars(b, e, d, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Overflow when a non-zero digit stands before the point, underflow otherwise.
        bool large = false;
        for (const char* p = b; p < e && *p != '.'; ++p) large = large || *p != '0';
        d = large ? HUGE_VAL : 0.0;
    } else if (ec != std::errc() || ptr != e) {
        return std::nullopt; // cannot happen after the syntax check
    }
    return negative ? -d : d;
}

std::optional<double> parseSpacedNumber(QStringView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ') ++b;
    while (e > b && text[e - 1] == u' ') --e;
    return parseNumber(text.sliced(b, e - b));
}

Value Value::text(QString t) {
    Value v;
    v.m_kind = Kind::Text;
    v.m_text = std::move(t);
    return v;
}

Value Value::number(double d) {
    Value v;
    v.m_kind = Kind::Number;
    v.m_number = d;
    return v;
}

QString Value::toText() const {
    switch (m_kind) {
    case Kind::Empty: return {};
    case Kind::Text: return m_text;
    case Kind::Number: return numberDigits(m_number);
    }
    return {};
}

double Value::toNumber() const {
    switch (m_kind) {
    case Kind::Empty: return 0;
    case Kind::Number: return m_number;
    case Kind::Text:
        if (const auto d = parseSpacedNumber(m_text)) return *d;
        throw Failure(TypeMismatch);
    }
    return 0;
}

bool Value::hasNumberSyntax() const {
    switch (m_kind) {
    case Kind::Empty: return false;
    case Kind::Number: return true;
    case Kind::Text: return parseSpacedNumber(m_text).has_value();
    }
    return false;
}

bool operator==(const Value& a, const Value& b) {
    if (a.m_kind != b.m_kind) return false;
    switch (a.m_kind) {
    case Value::Kind::Empty: return true;
    case Value::Kind::Text: return a.m_text == b.m_text;
    case Value::Kind::Number: return a.m_number == b.m_number;
    }
    return false;
}

QDebug operator<<(QDebug debug, const Value& value) {
    QDebugStateSaver saver(debug);
    switch (value.kind()) {
    case Value::Kind::Empty: debug.nospace() << "Value(empty)"; break;
    case Value::Kind::Text: debug.nospace() << "Value(text " << value.toText() << ")"; break;
    case Value::Kind::Number: debug.nospace() << "Value(number " << value.toText() << ")"; break;
    }
    return debug;
}

QString writtenNumber(double d) {
    const bool negative = d < 0;
    return (negative ? QStringLiteral("-") : QStringLiteral(" ")) + numberDigits(negative ? -d : d) + u' ';
}

QString captionNumber(double d) { return numberDigits(d); }

} // namespace logbook
