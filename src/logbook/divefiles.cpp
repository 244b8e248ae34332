#include "logbook/divefiles.h"

#include "logbook/textfile.h"

#include <QCollator>
#include <QFile>
#include <QRegularExpression>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace logbook {

namespace {

QStringList sized(QStringList texts, int count) {
    if (texts.size() > count) texts.resize(count);
    while (texts.size() < count)
        texts.append(QString());
    return texts;
}

// Fails before anything is written when a text cannot be written in Windows-1252.
void checkEncodable(const QString& fileName, const QStringList& texts) {
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (firstUnencodable(texts[i]) >= 0) throw Failure(Unencodable, fileName, int(i));
}

} // namespace

QString dataFileName(const QString& diveName) {
    return diveName + QStringLiteral(".dat");
}
QString profileFileName(const QString& diveName) {
    return diveName + QStringLiteral(".grf");
}

QString profileNameFor(const QString& dataFile) {
    static const QString Extension = QStringLiteral("grf");
    const qsizetype kept = qMax<qsizetype>(0, dataFile.size() - Extension.size());
    return dataFile.left(kept) + Extension.right(dataFile.size() - kept);
}

void saveDive(const QString& diveName, const QStringList& fields, const QStringList& cells) {
    const QString dataName = dataFileName(diveName);
    const QString profileName = profileFileName(diveName);
    const QStringList data = sized(fields, DiveFieldCount);
    const QStringList profile = sized(cells, ProfileCellCount);
    checkEncodable(dataName, data);
    checkEncodable(profileName, profile);

    OutFile dataFile(dataName);
    dataFile.writeQuotedLine(data);
    dataFile.commit();

    OutFile profileFile(profileName);
    profileFile.writeZonedLine(profile);
    profileFile.commit();
}

QStringList readDiveData(const QString& dataFile) {
    InFile file(dataFile);
    QStringList texts;
    for (const Value& v : file.readItems(DiveFieldCount))
        texts.append(v.toText());
    return texts;
}

void writeHandOff(const QString& dataFile) {
    OutFile file(HandOffFile);
    file.writeQuotedLine({dataFile});
    file.commit();
}

QString readHandOff() {
    InFile file(HandOffFile);
    return file.readItem().toText();
}

QStringList listFiles(const QString& pattern) {
    // One pass over the directory: the entry type comes with the name, so a
    // logbook of thousands of dives is listed without a status call per file.
    // Links and file systems that do not give the type are asked.
    const QRegularExpression match = QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive);
    QStringList names;
    if (DIR* dir = ::opendir(".")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue; // hidden files are not dives
            if (entry->d_type != DT_REG) {
                if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) continue;
                struct stat st;
                if (::stat(entry->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
            }
            QString name = QFile::decodeName(entry->d_name);
            if (match.match(name).hasMatch()) names.append(std::move(name));
        }
        ::closedir(dir);
    }

    // As a user expects: letters whatever their case, numbers by value
    // (dive2 before dive10). A fixed locale: the C locale would compare plain
    // code units and ignore the numeric mode. Sort keys are made once per name.
    QCollator collator{QLocale(QLocale::Italian, QLocale::Italy)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const QString& name : std::as_const(names)) keys.push_back(collator.sortKey(name));
    std::vector<qsizetype> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : names[a] < names[b]; // names equal to the collator: a fixed order
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (qsizetype i : order) sorted.append(names[i]);
    return sorted;
}

} // namespace logbook
