#pragma once
// What the benchmark programs share: the median of a run's figures and the
// baseline of plainly reading files whole.

#include <QFile>
#include <QList>
#include <QStringList>
#include <algorithm>

namespace bench {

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
