#pragma once
// The depth-band pass behind the analysis window: every depth of every profile
// file sorted into one of eleven depth bands, 3 minutes for each, and what the
// window derives from the band minutes (bar ends, label offsets, air, hours).
// Pure: files in, numbers out; no widgets.

#include <QString>
#include <QStringList>
#include <array>

#include "logbook/divefiles.h"
#include "logbook/value.h"

namespace analysis {

inline constexpr int BandCount = 11;
inline constexpr int MinutesPerValue = logbook::ProfileCellMinutes; // one profile sample every three minutes
inline const QString ProfilePattern = logbook::ProfileFilePattern;

// Band k (1 ... 11) holds the depths from its lower limit up to, not including,
// the next band's lower limit; the last band, 55 to 60 metres, includes 60.
// Band 1 holds every depth above 0, as its caption "0-10" says: a safety stop
// at 3 metres is time under water. 0 (the surface), negative depths and
// depths over 60 belong to no band.
struct DepthBand {
    double lower;       // included, but for band 1: 0 is the surface
    double upper;       // the next band's lower limit, or 60 for the last band
    bool upperIncluded; // only the last band
    const char* chartCaption;
    const char* tableCaption;
    int litresPerMinute; // 20 litres a minute at the surface times the band's pressure
};

const std::array<DepthBand, BandCount>& depthBands();

// The band (1 ... 11) a depth in metres falls into, or 0 for none.
int bandOf(double depth);
// A number read from a profile: its band; a text or an empty value: 0.
int bandOf(const logbook::Value& value);

struct BandMinutes {
    std::array<qint64, BandCount> minutes{}; // index 0 is band 1
    int profileCount = 0;                    // files analysed, unreadable ones included

    qint64 band(int k) const { return minutes[std::size_t(k - 1)]; }
    qint64 total() const;
    // The largest band minutes (0 when every band is empty).
    qint64 maximum() const;
    friend bool operator==(const BandMinutes&, const BandMinutes&) = default;
};

// Adds the values of the profile file `fileName` to `into`, 3 minutes to the
// band of each. A file that cannot be opened, or whose reading fails before its
// end (a line of blanks only, a file removed meanwhile), contributes the values
// read before the failure; it never stops the pass. Does not touch profileCount.
void addProfile(const QString& fileName, BandMinutes& into);

// The whole pass over the given profile files: band minutes from every value,
// profile count = number of files.
BandMinutes analyseProfiles(const QStringList& profileFiles);

// The bar of a band on the analysis chart: its right end, 800 units for no
// minutes, 5500 (the chart's right edge) for the largest band; every bar has
// no width when all bands are empty.
inline constexpr double ChartLeft = 800, ChartRight = 5500;
double barEnd(qint64 minutes, qint64 maximum);
// How far left of its bar's end the minutes label starts: 0 for one digit,
// then 300, 400, 500 ... (100 more for each further digit).
double labelOffset(qint64 minutes);
// Litres of air the minutes of band k (1 ... 11) use.
qint64 airLitres(int band, qint64 minutes);
// Total time under water in hours, with its fraction.
double totalHours(const BandMinutes& result);

} // namespace analysis
