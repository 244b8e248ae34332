#pragma once
// Conversions between the logbook's free texts and UDDF values: dates, units, the
// profile cells and the waypoints of a sampled profile, and the texts XML cannot carry.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

#include "logbook/divefiles.h"

namespace uddf {

inline const QString Namespace = QStringLiteral("http://www.streit.cc/uddf/3.2/");

// One point of a sampled profile: seconds from the start, metres below the surface.
struct Sample {
    double seconds = 0;
    double metres = 0;
    friend bool operator==(const Sample&, const Sample&) = default;
};

// ---- numbers and units --------------------------------------------------------------------

// The number a field's text stands for: number syntax with blanks around it allowed, finite
// and within what a UDDF float holds. Nothing for any other text ("30 pieds", "", "1e3").
std::optional<double> fieldNumber(const QString& text);
// A number as written into UDDF: the shortest form, never an exponent ("20000000", "291.15").
QString uddfNumber(double value);
// A number read from UDDF (xs:float: "1.5", "+2", ".5", "1E3", blanks around it, a decimal
// comma as some programs write it); nothing for text, NaN and infinities.
std::optional<double> parseUddfNumber(const QString& text);
// True when the text is written as a number, finite or not ("1e400", "NaN", "-INF" too): such
// a value that is not finite, or that no dive can have, is absent rather than a text.
bool isUddfNumberSyntax(const QString& text);

// The values a dive can physically have; a number outside its range is absent.
struct Range {
    double low, high;
    bool holds(double v) const { return v >= low && v <= high; }
};
inline constexpr Range DepthRange{-10, 11000};      // metres (the deepest sea, a gauge above the surface)
inline constexpr Range TimeRange{0, 72 * 3600};     // seconds into the dive
inline constexpr Range KelvinRange{223.15, 373.15}; // -50 to 100 degrees Celsius
inline constexpr Range PascalRange{0, 1e8};         // a tank's pressure, up to 1000 bar
inline constexpr Range VisibilityRange{0, 1000};    // metres
// The number of a UDDF text when it is one and lies in the range.
std::optional<double> plausible(const QString& text, Range range);

inline double kelvinFromCelsius(double c) { return c + 273.15; }
inline double celsiusFromKelvin(double k) { return k - 273.15; }
inline double pascalFromBar(double bar) { return bar * 100000.0; }
inline double barFromPascal(double pa) { return pa / 100000.0; }

// One decimal and a decimal point, never "-0.0": 12 -> "12.0", 7.25 -> "7.3".
QString oneDecimal(double value);
// At most one decimal, none when whole: 200 -> "200", 196.54 -> "196.5".
QString atMostOneDecimal(double value);

// ---- dates ---------------------------------------------------------------------------------

// A date typed in the logbook: day, month and year separated by '/', '.' or '-'
// ("12/07/2024", "1/7/24", "01.07.1998"), or with a four-digit year first as in an ISO date
// ("2024-07-12", "2024/7/1"), blanks around it allowed. A two-digit year is
// 2000-2049 for 00-49 and 1950-1999 for 50-99. Nothing for any other text or an impossible
// date (31/02/2024).
std::optional<QDate> logbookDate(const QString& text);
// xs:dateTime without a time zone: "2024-07-12T00:00:00".
QString uddfDateTime(const QDateTime& when);

// The date and time as a UDDF file writes them, read leniently and without converting time
// zones: "2024-07-12T10:30:00+02:00", "2024-07-12 10:30", "2024-07-12T10:30:00+25:00",
// "2024-07-12"; the offset (whatever it says) and fractions of a second are ignored.
struct WrittenDateTime {
    QDate date;
    std::optional<QTime> time;
};
std::optional<WrittenDateTime> parseUddfDateTime(const QString& text);
// dd/mm/yyyy
QString logbookDateText(const QDate& date);

// A dive name that is a date-and-time stem, as the import names dives: "2023-11-01_0750", or
// that with the suffix that tells apart the dives of one minute ("2023-11-01_0750_2").
struct DiveStem {
    QString stem;   // "2023-11-01_0750"
    QDateTime when; // 2023-11-01 07:50
    int suffix = 1; // 1 without a suffix, else 2, 3 ...
};
// Nothing for any other name: "gaiola1", "2023-11-01", "2023-11-01_2575", "2023-11-01_0750_1".
std::optional<DiveStem> diveStem(QStringView diveName);

// ---- profile -------------------------------------------------------------------------------

inline constexpr int CellCount = logbook::ProfileCellCount;
inline constexpr int CellSeconds = 60 * logbook::ProfileCellMinutes; // cell k holds the depth at 180 * (k + 1) seconds

// The waypoints of the thirty cells: one at 0 s and 0 m, then one at 180 * (k + 1) s for each
// cell k whose text is a depth (fieldNumber). Cells that hold no depth give no waypoint.
QList<Sample> samplesFromCells(const QStringList& cells);

// A sampled profile folded into what the logbook keeps of it as its samples come, in any
// order and without keeping them: the thirty cells, the safety stop, the greatest depth and
// the last time. Memory does not grow with the samples.
class ProfileFold {
public:
    // A sample whose time and depth are plausible (TimeRange, DepthRange).
    void add(Sample sample);

    bool isEmpty() const { return m_count == 0; }
    // The depth at minutes 3, 6, ..., 90 interpolated linearly between the samples taken in
    // time order (the surface at 0 s when the first sample comes later), with one decimal;
    // empty after the last sample.
    QStringList cells() const;
    // True when the samples go on past minute 90.
    bool longer() const { return m_count > 0 && m_last > double(CellSeconds * CellCount); }
    // The time of the last sample, in seconds.
    double lastSeconds() const { return m_last; }
    std::optional<double> greatestDepth() const;
    // True when the profile spends at least three minutes between 3 and 6 m (inclusive) after
    // its deepest point (its first sample at the greatest depth), the depth taken linearly
    // between samples. The samples are taken in the order written; one that goes back in time
    // is passed over.
    bool madeSafetyStop() const { return m_count > 0 && m_inBand >= 180 - 1e-6; }

private:
    struct Neighbour {
        Sample sample;
        bool set = false;
    };
    // For cell k: the latest sample before its time and the earliest at or after it.
    Neighbour m_before[CellCount];
    Neighbour m_atOrAfter[CellCount];
    qint64 m_count = 0;
    double m_last = 0;
    double m_deepest = 0;
    // The safety stop, over the samples in the order written.
    Sample m_previous;
    double m_deepestInOrder = 0;
    double m_inBand = 0;
};

// The greatest depth of the samples; nothing without samples.
std::optional<double> greatestDepth(const QList<Sample>& samples);

// Splits a profile line (without its line end) into the thirty cells whose zoned print line
// it is, so that writing the cells again gives the same bytes; nothing when no thirty cells
// give this line (a hand-made file, fewer zones, a second line).
std::optional<QStringList> splitZonedLine(const QString& line);

// ---- texts ---------------------------------------------------------------------------------

// The control characters XML 1.0 cannot carry at all (all below U+0020 but tab, LF and CR)
// travel as the matching Unicode control pictures U+2400..U+241F, which Windows-1252 cannot
// hold and so never occur in a logbook text; the way back restores them.
QString toXmlSafe(const QString& text);
QString fromXmlSafe(const QString& text);

// A text from another program made fit for a logbook field: line ends and tabs become
// blanks, other control characters are dropped, characters Windows-1252 cannot hold become
// '?'.
QString toLogbookText(const QString& text);

} // namespace uddf
