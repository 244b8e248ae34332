#include "analysis/depthbands.h"

#include <algorithm>

#include "logbook/failure.h"
#include "logbook/textfile.h"

namespace analysis {

namespace {

// Air factor of a band: 1 + the middle of its caption range / 10 (1.25 for the
// first band); 20 litres a minute times the factor is a whole number.
const std::array<DepthBand, BandCount> Bands{{
    {0, 10, false, "  0-10", "   0-10", 25},
    {10, 15, false, "10-15", "  10-15", 45},
    {15, 20, false, "15-20", "  15-20", 55},
    {20, 25, false, "20-25", "  20-25", 65},
    {25, 30, false, "25-30", "  25-30", 75},
    {30, 35, false, "30-35", "  30-35", 85},
    {35, 40, false, "35-40", "  35-40", 95},
    {40, 45, false, "40-45", "  40-45", 105},
    {45, 50, false, "45-50", "  45-50", 115},
    {50, 55, false, "50-55", "  50-55", 125},
    {55, 60, true, "55-60", "  55-60", 135},
}};

} // namespace

const std::array<DepthBand, BandCount>& depthBands() { return Bands; }

int bandOf(double depth) {
    // Written so that NaN fails every comparison and lands nowhere. The
    // surface, band 1's lower limit, is not under water.
    if (!(depth > Bands.front().lower && depth <= Bands.back().upper)) return 0;
    for (int k = 0; k < BandCount; ++k) {
        const DepthBand& b = Bands[std::size_t(k)];
        if (depth < b.upper || (b.upperIncluded && depth == b.upper)) return k + 1;
    }
    return 0;
}

int bandOf(const logbook::Value& value) { return value.isNumber() ? bandOf(value.toNumber()) : 0; }

qint64 BandMinutes::total() const {
    qint64 sum = 0;
    for (qint64 m : minutes) sum += m;
    return sum;
}

qint64 BandMinutes::maximum() const { return *std::max_element(minutes.begin(), minutes.end()); }

void addProfile(const QString& fileName, BandMinutes& into) {
    // The reader holds the whole file in memory and has closed it before the
    // first value is read, so no path out of here leaves a file open.
    try {
        logbook::InFile profile(fileName);
        while (!profile.atEnd()) {
            const int band = bandOf(profile.readItem());
            if (band > 0) into.minutes[std::size_t(band - 1)] += MinutesPerValue;
        }
    } catch (const logbook::Failure&) {
        // What was read before the failure counts; the pass goes on.
    }
}

BandMinutes analyseProfiles(const QStringList& profileFiles) {
    BandMinutes result;
    for (const QString& name : profileFiles) addProfile(name, result);
    result.profileCount = int(profileFiles.size());
    return result;
}

double barEnd(qint64 minutes, qint64 maximum) {
    if (maximum <= 0) return ChartLeft;
    return ChartLeft + (ChartRight - ChartLeft) * double(minutes) / double(maximum);
}

double labelOffset(qint64 minutes) {
    const qsizetype digits = QString::number(minutes).size();
    return digits <= 1 ? 0.0 : 100.0 * double(digits + 1);
}

qint64 airLitres(int band, qint64 minutes) {
    if (band < 1 || band > BandCount) return 0;
    return minutes * Bands[std::size_t(band - 1)].litresPerMinute;
}

double totalHours(const BandMinutes& result) { return double(result.total()) / 60.0; }

} // namespace analysis
