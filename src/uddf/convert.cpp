#include "uddf/convert.h"

#include "logbook/textfile.h"
#include "logbook/value.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <vector>

namespace uddf {

// ---- numbers and units --------------------------------------------------------------------

namespace {

bool fitsFloat(double v) { return std::isfinite(v) && std::fabs(v) <= double(FLT_MAX); }

} // namespace

std::optional<double> fieldNumber(const QString& text) {
    const std::optional<double> v = logbook::parseSpacedNumber(text);
    if (!v || !fitsFloat(*v)) return std::nullopt;
    return v;
}

QString uddfNumber(double value) { return logbook::captionNumber(value); }

namespace {

// The length of the xs:float a text begins with at `from` (an optional sign, digits with at
// most one point, at least one digit, then an optional exponent), or -1. `point` is the
// decimal point: some programs write a comma.
qsizetype floatLength(QStringView t, char16_t point) {
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    qsizetype digits = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 0x80) ++i, ++digits;
    if (i < t.size() && t[i] == point) {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 0x80) ++i, ++digits;
    }
    if (digits == 0) return -1;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
        qsizetype exponent = 0;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 0x80) ++i, ++exponent;
        if (exponent == 0) return -1;
    }
    return i;
}

// The decimal point of the number the text holds: '.', or ',' where the text holds one comma
// and no point; 0 when it holds no number.
char16_t pointOf(QStringView t) {
    if (floatLength(t, u'.') == t.size()) return u'.';
    if (!t.contains(u'.') && t.count(u',') == 1 && floatLength(t, u',') == t.size()) return u',';
    return 0;
}

} // namespace

std::optional<double> parseUddfNumber(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    const char16_t point = pointOf(t);
    if (point == 0) return std::nullopt;
    // The syntax holds only ASCII: the characters as bytes, a comma as the point, and read
    // without any locale (std::from_chars takes no leading '+').
    QVarLengthArray<char, 64> bytes;
    for (const QChar c : t) bytes.append(c == QChar(point) ? '.' : char(c.unicode()));
    const char* begin = bytes.constData();
    const char* const end = begin + bytes.size();
    if (*begin == '+') ++begin;
    double v = 0;
    const auto [stop, error] = std::from_chars(begin, end, v);
    if (error != std::errc() || stop != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool isUddfNumberSyntax(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    if (t.compare(u"NaN", Qt::CaseInsensitive) == 0 || t.compare(u"INF", Qt::CaseInsensitive) == 0 ||
        t.compare(u"+INF", Qt::CaseInsensitive) == 0 || t.compare(u"-INF", Qt::CaseInsensitive) == 0)
        return true;
    return pointOf(t) != 0;
}

std::optional<double> plausible(const QString& text, Range range) {
    const auto v = parseUddfNumber(text);
    if (!v || !range.holds(*v)) return std::nullopt;
    return v;
}

QString oneDecimal(double value) {
    QString s = QString::number(value, 'f', 1);
    if (s == QLatin1String("-0.0")) s = QStringLiteral("0.0");
    return s;
}

QString atMostOneDecimal(double value) { return logbook::captionNumber(std::round(value * 10) / 10); }

// ---- dates ---------------------------------------------------------------------------------

std::optional<QDate> logbookDate(const QString& text) {
    static const QRegularExpression Date(
        QStringLiteral(R"(^\s*(\d{1,2})\s*([/.-])\s*(\d{1,2})\s*\2\s*(\d{4}|\d{2})\s*$)"));
    // The year first, as an ISO date is written: "2024-07-12", "2024/7/1".
    static const QRegularExpression YearFirst(
        QStringLiteral(R"(^\s*(\d{4})\s*([/.-])\s*(\d{1,2})\s*\2\s*(\d{1,2})\s*$)"));
    int year = 0, month = 0, day = 0;
    if (const QRegularExpressionMatch m = Date.match(text); m.hasMatch()) {
        year = m.captured(4).toInt();
        if (m.captured(4).size() == 2) year += year < 50 ? 2000 : 1900;
        month = m.captured(3).toInt();
        day = m.captured(1).toInt();
    } else if (const QRegularExpressionMatch y = YearFirst.match(text); y.hasMatch()) {
        year = y.captured(1).toInt();
        month = y.captured(3).toInt();
        day = y.captured(4).toInt();
    } else {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1) return std::nullopt;
    return date;
}

QString uddfDateTime(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

std::optional<WrittenDateTime> parseUddfDateTime(const QString& text) {
    static const QRegularExpression DateTime(
        QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:\s*[Tt ]\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?)"));
    const QRegularExpressionMatch m = DateTime.match(text);
    if (!m.hasMatch()) return std::nullopt;
    WrittenDateTime w;
    w.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!w.date.isValid()) return std::nullopt;
    if (m.hasCaptured(4)) {
        const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
        if (t.isValid()) w.time = t;
    }
    return w;
}

QString logbookDateText(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

std::optional<DiveStem> diveStem(QStringView name) {
    // "yyyy-MM-dd_HHmm", then "_N" for N of 2 on, without leading zeros.
    constexpr qsizetype StemSize = 15;
    if (name.size() < StemSize) return std::nullopt;
    const auto digits = [name](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = name[i].unicode();
            if (c < u'0' || c > u'9') return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    if (name[4] != u'-' || name[7] != u'-' || name[10] != u'_') return std::nullopt;
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
              minute = digits(13, 2);
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0) return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    // As written, in no time zone: a time that the local clock skips (a change to summer time)
    // stays the time the name says.
    DiveStem stem{name.first(StemSize).toString(), QDateTime(date, time, Qt::UTC), 1};
    if (name.size() > StemSize) {
        const qsizetype count = name.size() - StemSize - 1;
        if (name[StemSize] != u'_' || count < 1 || count > 9 || name[StemSize + 1] == u'0') return std::nullopt;
        stem.suffix = digits(StemSize + 1, count);
        if (stem.suffix < 2) return std::nullopt;
    }
    return stem;
}

// ---- profile -------------------------------------------------------------------------------

QList<Sample> samplesFromCells(const QStringList& cells) {
    QList<Sample> samples{{0, 0}};
    for (qsizetype k = 0; k < cells.size() && k < CellCount; ++k)
        if (const auto depth = fieldNumber(cells[k])) samples.append({double(CellSeconds * (k + 1)), *depth});
    return samples;
}

void ProfileFold::add(Sample s) {
    Q_ASSERT(TimeRange.holds(s.seconds) && DepthRange.holds(s.metres));
    // The cells whose time the sample is at or after, and those it comes before. The time is
    // within TimeRange, so the index fits.
    const int first = int(std::floor(s.seconds / CellSeconds)); // the first cell whose time is after s
    // Earliest at or after cell k's time, for the cells before `first`; the first such sample
    // written wins a tie. These neighbours' times do not rise as k falls, so the update stops
    // at the first cell it does not change.
    for (int k = qMin(first, CellCount) - 1; k >= 0; --k) {
        Neighbour& n = m_atOrAfter[k];
        if (n.set && n.sample.seconds <= s.seconds) break;
        n = {s, true};
    }
    // Latest before cell k's time, for the cells from `first` on; the last such sample written
    // wins a tie.
    for (int k = first; k < CellCount; ++k) {
        Neighbour& n = m_before[k];
        if (n.set && n.sample.seconds > s.seconds) break;
        n = {s, true};
    }

    if (m_count == 0 || s.metres > m_deepest) m_deepest = s.metres;
    if (m_count == 0 || s.seconds > m_last) m_last = s.seconds;

    // The safety stop walks the samples in the order written.
    if (m_count == 0 || s.metres > m_deepestInOrder) {
        if (m_count == 0 || s.seconds >= m_previous.seconds) {
            m_deepestInOrder = s.metres;
            m_inBand = 0;
            m_previous = s;
        }
    } else if (s.seconds >= m_previous.seconds) {
        constexpr double Top = 3, Bottom = 6;
        const Sample a = m_previous, b = s;
        const double dt = b.seconds - a.seconds;
        if (dt > 0) {
            if (a.metres == b.metres) {
                if (a.metres >= Top && a.metres <= Bottom) m_inBand += dt;
            } else {
                // The share of the segment whose depth lies in the band.
                double s0 = (Top - a.metres) / (b.metres - a.metres);
                double s1 = (Bottom - a.metres) / (b.metres - a.metres);
                if (s0 > s1) std::swap(s0, s1);
                s0 = std::max(s0, 0.0);
                s1 = std::min(s1, 1.0);
                if (s1 > s0) m_inBand += dt * (s1 - s0);
            }
        }
        m_previous = s;
    }
    ++m_count;
}

QStringList ProfileFold::cells() const {
    QStringList cells;
    cells.reserve(CellCount);
    for (int k = 0; k < CellCount; ++k) {
        const double t = double(CellSeconds * (k + 1));
        if (m_count == 0 || t > m_last) {
            cells.append(QString());
            continue;
        }
        const Sample b = m_atOrAfter[k].sample;
        const Sample a = m_before[k].set ? m_before[k].sample : Sample{0, 0};
        double depth = b.metres;
        if (b.seconds > t && b.seconds > a.seconds)
            depth = a.metres + (b.metres - a.metres) * (t - a.seconds) / (b.seconds - a.seconds);
        cells.append(oneDecimal(depth));
    }
    return cells;
}

std::optional<double> ProfileFold::greatestDepth() const {
    if (m_count == 0) return std::nullopt;
    return m_deepest;
}

std::optional<double> greatestDepth(const QList<Sample>& samples) {
    if (samples.isEmpty()) return std::nullopt;
    double d = samples.first().metres;
    for (const Sample& s : samples) d = std::max(d, s.metres);
    return d;
}

std::optional<QStringList> splitZonedLine(const QString& line) {
    constexpr qsizetype Zone = logbook::PrintZone;
    constexpr qsizetype MaxLine = 64 * 1024;
    if (line.size() > MaxLine || line.contains(u'\r') || line.contains(u'\n')) return std::nullopt;
    const qsizetype size = line.size();
    // Depth-first, shortest text first: a cell ends where only blanks remain up to the next
    // zone start, and the next cell starts there; the last cell is the rest of the line.
    //
    // The search's first way through, each cell as short as it can be, is nearly always
    // the answer; it is walked in one pass, without the search's tables.
    {
        QStringList cells;
        cells.reserve(CellCount);
        qsizetype start = 0;
        for (int k = 0; k < CellCount - 1; ++k) {
            // The first zone start up to which only blanks remain: the cell ends after its last
            // other character before it.
            qsizetype next = (start / Zone + 1) * Zone;
            while (next <= size && line[next - 1] != u' ' && next - 1 >= start) next += Zone;
            if (next > size) break;
            qsizetype end = next;
            while (end > start && line[end - 1] == u' ') --end;
            cells.append(line.mid(start, end - start));
            start = next;
        }
        if (cells.size() == CellCount - 1) {
            cells.append(line.mid(start));
            return cells;
        }
    }
    // spacesFrom[p]: the number of blanks from p on.
    std::vector<qsizetype> spacesFrom(size + 1, 0);
    for (qsizetype p = size - 1; p >= 0; --p) spacesFrom[p] = line[p] == u' ' ? spacesFrom[p + 1] + 1 : 0;
    // failed[zone * CellCount + k]: cells k.. cannot start at that zone.
    const qsizetype zones = size / Zone + 1;
    std::vector<char> failed(zones * CellCount, 0);
    QStringList cells;
    auto solve = [&](auto&& self, qsizetype start, int k) -> bool {
        if (k == CellCount - 1) {
            cells.append(line.mid(start));
            return true;
        }
        char& memo = failed[(start / Zone) * CellCount + k];
        if (memo) return false;
        for (qsizetype end = start; end < size; ++end) {
            const qsizetype next = (end / Zone + 1) * Zone;
            if (next > size) break;
            if (spacesFrom[end] < next - end) continue;
            cells.append(line.mid(start, end - start));
            if (self(self, next, k + 1)) return true;
            cells.removeLast();
        }
        memo = 1;
        return false;
    };
    if (!solve(solve, 0, 0)) return std::nullopt;
    return cells;
}

// ---- texts ---------------------------------------------------------------------------------

namespace {

bool forbiddenInXml(char16_t c) { return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; }

} // namespace

QString toXmlSafe(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (forbiddenInXml(c.unicode())) c = QChar(char16_t(0x2400 + c.unicode()));
    return out;
}

QString fromXmlSafe(const QString& text) {
    bool any = false;
    for (const QChar c : text) any = any || (c.unicode() >= 0x2400 && c.unicode() < 0x2420);
    if (!any) return text;
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x2400 && u < 0x2420 && forbiddenInXml(char16_t(u - 0x2400))) c = QChar(char16_t(u - 0x2400));
    }
    return out;
}

QString toLogbookText(const QString& text) {
    // Most texts hold nothing to change: given back as they are.
    bool clean = true;
    for (const QChar c : text) clean = clean && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (clean) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue; // CR LF: one blank
        if (c == u'\r' || c == u'\n' || c == u'\t') {
            out += u' ';
        } else if (c.unicode() < 0x20) {
            continue;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += u'?';
            ++i;
        } else if (logbook::firstUnencodable(QStringView(&c, 1)) >= 0) {
            out += u'?';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace uddf
