#pragma once
// What the item reader returns (a text, a number or empty), number syntax, and
// the two ways the program shows a number.

#include <QDebug>
#include <QString>
#include <QStringView>
#include <optional>

namespace logbook {

class Value {
public:
    enum class Kind { Empty, Text, Number };

    Value() = default; // empty
    static Value empty() { return {}; }
    static Value text(QString t);
    static Value number(double d);

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == Kind::Empty; }
    bool isText() const { return m_kind == Kind::Text; }
    bool isNumber() const { return m_kind == Kind::Number; }

    // Empty -> "", a text as it is, a number in its shortest form: "7", "12.5", "-3" (at most
    // 15 significant digits, never an exponent).
    QString toText() const;
    // Empty -> 0; a number as it is; a text with number syntax (spaces around it allowed)
    // -> that number; any other text (an empty text too) throws Failure(TypeMismatch).
    double toNumber() const;
    // True for a number and for a text that toNumber() converts; false for empty (which
    // still counts as 0 in toNumber()).
    bool hasNumberSyntax() const;

    // Same kind and same content; numbers compare by value.
    friend bool operator==(const Value& a, const Value& b);

private:
    Kind m_kind = Kind::Empty;
    QString m_text;
    double m_number = 0;
};

QDebug operator<<(QDebug debug, const Value& value);

// An optional sign (+ or -), then decimal digits with at most one '.', at least one digit.
// Nothing else: no spaces, exponents, hexadecimal or thousands separators.
bool hasNumberSyntax(QStringView text);
// The number a text of number syntax stands for; nothing when the syntax does not hold.
// Too large for a double -> +/-infinity; too small -> 0.
std::optional<double> parseNumber(QStringView text);
// The same with spaces (only ' ') allowed around the number, as a field's text holds it
// (" 12.5 "): what Value::toNumber() reads in a text.
std::optional<double> parseSpacedNumber(QStringView text);

// Numbers show with at most 15 significant digits and never with an exponent.
// The standard written form: a blank in place of the sign (or "-"), the digits with "." as
// decimal point, a blank: " 10 ", " 12.5 ", "-3 ".
QString writtenNumber(double d);
// Digits only, as a caption shows a number: "10", "12.5", "2.85", "0.35", "-3".
QString captionNumber(double d);

} // namespace logbook
