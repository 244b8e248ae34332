#pragma once
// What the benchmark programs share: their run count, the median of a run's
// figures and the baseline of plainly reading files whole.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>
#include <algorithm>

namespace bench {

// How many runs of each measurement: the first argument when given (at least 1), else
// `fallback`.
inline int runsFromArguments(int argc, char** argv, int fallback) {
    return argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : fallback;
}

// The median of the figures; -1 when there are none.
inline double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

// Opens every named file and reads it whole, parsing nothing; the bytes read.
inline qint64 plainRead(const QStringList& names) {
    qint64 bytes = 0;
    for (const QString& name : names) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly)) bytes += f.readAll().size();
    }
    return bytes;
}

} // namespace bench
