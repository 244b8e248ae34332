#include "uddf/present.h"

#include "uddf/convert.h"
#include "uddf/export.h"

#include "logbook/divefiles.h"
#include "logbook/failure.h"
#include "logbook/textfile.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

namespace uddf {

namespace {

// True when no cell holds anything but blanks.
bool isEmptyProfile(const QStringList& cells) {
    return std::all_of(cells.cbegin(), cells.cend(), [](const QString& c) { return c.trimmed().isEmpty(); });
}

} // namespace

PresentDives::PresentDives() {
    const QStringList names = logbook::listFiles(logbook::DataFilePattern);
    m_known.reserve(std::size_t(names.size()));
    QHash<QString, QList<std::pair<int, qsizetype>>> stems; // stem -> suffix, place
    for (const QString& dat : names) {
        if (const auto stem = diveStem(diveNameOf(dat)))
            stems[stem->stem].append({stem->suffix, qsizetype(m_known.size())});
        Known k;
        k.dataFile = dat;
        m_known.push_back(std::move(k));
    }
    for (auto it = stems.begin(); it != stems.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<qsizetype>& places = m_stems[it.key()];
        for (const auto& [suffix, place] : std::as_const(*it)) places.append(place);
    }
}

PresentDives::Digest PresentDives::digest(const QStringList& texts, qsizetype count) {
    // Each text with its length in front, so that no two lists of texts give the same bytes.
    QCryptographicHash hash(QCryptographicHash::Blake2b_160);
    for (qsizetype i = 0; i < count; ++i) {
        const QString text = i < texts.size() ? texts[i] : QString();
        const quint64 size = quint64(text.size());
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    }
    const QByteArrayView result = hash.resultView();
    Digest d;
    std::memcpy(&d.high, result.data(), sizeof d.high);
    std::memcpy(&d.low, result.data() + sizeof d.high, sizeof d.low);
    return d;
}

void PresentDives::readTexts(Known& k) {
    if (k.textsRead || k.unreadable) return;
    ++m_dataFilesRead;
    try {
        logbook::InFile data(k.dataFile);
        QStringList texts;
        for (const logbook::Value& v : data.readItems(logbook::DiveFieldCount)) texts.append(v.toText());
        k.texts = digest(texts, logbook::DiveFieldCount);
        k.textsRead = true;
        m_byTexts.insert(k.texts, qsizetype(&k - m_known.data()));
    } catch (const logbook::Failure&) {
        // A data file that does not read as its texts holds no dive an import could find there.
        k.unreadable = true;
    }
}

void PresentDives::readCells(Known& k) {
    if (k.cellsRead) return;
    ++m_profilesRead;
    QStringList cells;
    try {
        // As the export reads it: a profile that is missing or cannot be read is an empty one.
        cells = cellsOfProfile(logbook::InFile(logbook::profileFileFor(k.dataFile)).bytes());
    } catch (const logbook::Failure&) {
    }
    k.cells = digest(cells, CellCount);
    k.cellsRead = true;
}

void PresentDives::readAllTexts() {
    if (m_allTextsRead) return;
    for (Known& k : m_known) readTexts(k);
    m_allTextsRead = true;
}

std::optional<PresentDive> PresentDives::take(const QString& name, const QStringList& fields, const QStringList& cells,
                                              qint64 line) {
    const Digest texts = digest(fields, logbook::DiveFieldCount);
    const Digest profile = digest(cells, CellCount);
    const auto found = [&](qsizetype i, Sameness how) {
        m_known[std::size_t(i)].taken = true;
        return PresentDive{line, m_known[std::size_t(i)].dataFile, how};
    };

    // The dives of its date and time with its profile: one with its texts too is the one;
    // else any, unless the profile is empty.
    QList<qsizetype> sameTime;
    if (const std::optional<DiveStem> stem = diveStem(name)) {
        const bool emptyProfile = isEmptyProfile(cells);
        for (const qsizetype i : m_stems.value(stem->stem)) {
            Known& k = m_known[std::size_t(i)];
            readTexts(k);
            if (k.taken || k.unreadable) continue;
            readCells(k);
            if (k.cells != profile) continue;
            if (k.texts == texts) return found(i, Sameness::TextsAndProfile);
            if (!emptyProfile) sameTime.append(i);
        }
    }
    // The dives with its texts and profile under any name.
    readAllTexts();
    QList<qsizetype> sameTexts = m_byTexts.values(texts);
    std::sort(sameTexts.begin(), sameTexts.end()); // in the listing's order
    for (const qsizetype i : std::as_const(sameTexts)) {
        Known& k = m_known[std::size_t(i)];
        if (k.taken) continue;
        readCells(k);
        if (k.cells == profile) return found(i, Sameness::TextsAndProfile);
    }
    if (!sameTime.isEmpty()) return found(sameTime.first(), Sameness::DateTimeAndProfile);
    return std::nullopt;
}

} // namespace uddf
