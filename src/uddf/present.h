#pragma once
// The dives an import finds already in the logbook, so that a file read again (a dive
// computer's cumulative export, the logbook's own export) adds only what is new. A dive of the
// file is already there when the logbook has a dive
//   - of the same date-and-time stem (its name, "2024-07-12_1030" or with a suffix) and the
//     same thirty profile cells, the profile not empty, whatever its texts say now (the diver
//     may have filled in the site since), or
//   - with the same eleven texts and the same thirty cells, under any name (a dive saved by
//     hand, "gaiola1.dat"; a Date text that is no date, exported at another time each time).
// Each dive of the logbook stands for one dive of the file at most. Two dives of one minute
// with different profiles, or two dives without a profile and with different texts, stay two.

#include "uddf/importresult.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace uddf {

class PresentDives {
public:
    // Lists the working folder's data files; reads none yet.
    PresentDives();

    // The logbook's dive that a dive of the file is, and how it is the same; nothing when the
    // logbook has none (left). A dive found is taken: it is not found again.
    //
    // The logbook's dives are read when first needed, each once: the dives of a stem when a
    // dive of that stem comes; the texts of all the others only when a dive is not found
    // among its stem's with the same texts. So reading a file again into the logbook it came
    // from reads only its stems' dives, and any file reads each of the logbook's data files
    // once at most and a profile only where the name or the texts match: a hash table, not a
    // walk over the logbook for each dive.
    std::optional<PresentDive> take(const QString& name, const QStringList& fields, const QStringList& cells,
                                    qint64 line);

    // What was read, for the benchmark: data files and profile files.
    qsizetype dataFilesRead() const { return m_dataFilesRead; }
    qsizetype profilesRead() const { return m_profilesRead; }

private:
    // 128 bits of a cryptographic hash of texts: equal digests are equal texts.
    struct Digest {
        quint64 high = 0, low = 0;
        friend bool operator==(const Digest&, const Digest&) = default;
        friend size_t qHash(const Digest& d, size_t seed = 0) { return size_t(d.low) ^ seed; }
    };
    struct Known {
        QString dataFile;
        Digest texts, cells;
        bool textsRead = false, cellsRead = false, unreadable = false, taken = false;
    };
    static Digest digest(const QStringList& texts, qsizetype count);
    void readTexts(Known& k);
    void readCells(Known& k);
    void readAllTexts();

    std::vector<Known> m_known;               // every data file listed, in the listing's order
    QHash<QString, QList<qsizetype>> m_stems; // the dives of each date-and-time stem, by suffix
    QMultiHash<Digest, qsizetype> m_byTexts;  // the dives whose texts were read, by their digest
    bool m_allTextsRead = false;
    qsizetype m_dataFilesRead = 0, m_profilesRead = 0;
};

} // namespace uddf
