#include "logbook/divefiles.h"

#include "logbook/change.h"
#include "logbook/plainorder.h"
#include "logbook/textfile.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook {

QString dataFileName(const QString& diveName) { return diveName + QStringLiteral(".dat"); }
QString profileFileName(const QString& diveName) { return diveName + QStringLiteral(".grf"); }

QString profileNameFor(const QString& dataFile) {
    static const QString Extension = QStringLiteral("grf");
    const qsizetype kept = qMax<qsizetype>(0, dataFile.size() - Extension.size());
    return dataFile.left(kept) + Extension.right(dataFile.size() - kept);
}

void checkDiveName(const QString& diveName) {
    if (diveName.isEmpty()) throw Failure(BadFileName, dataFileName(diveName));
    for (const QChar c : diveName) {
        if (c == u'/' || c == u'\\' || c.unicode() == 0)
            throw Failure(NameHasFolder, dataFileName(diveName), c.unicode());
    }
    if (firstLineBreak(diveName) >= 0) throw Failure(LineEndInText, dataFileName(diveName));
    if (diveName.startsWith(u'.')) throw Failure(NameStartsWithDot, dataFileName(diveName));
    for (qsizetype i = 0; i < diveName.size(); ++i) {
        const QChar c = diveName[i];
        if (c.isHighSurrogate() && i + 1 < diveName.size() && diveName[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            throw Failure(BadFileName, dataFileName(diveName));
    }
    if (QFile::encodeName(diveName).size() > MaxDiveNameBytes) throw Failure(NameTooLong, dataFileName(diveName));
}

void saveDive(const QString& typedName, const QStringList& fields, const QStringList& cells) {
    const QString diveName = composed(typedName);
    checkDiveName(diveName);
    const QString dataName = dataFileName(diveName);
    const QString profileName = profileFileName(diveName);
    // Both files' bytes before either is touched: a text that cannot be stored writes nothing.
    const QByteArray data = quotedRecord(dataName, sized(fields, DiveFieldCount));
    const QByteArray profile = zonedRecord(profileName, sized(cells, ProfileCellCount));
    FolderLock lock(QStringLiteral("."), dataName);
    Change change(lock);
    change.replace(dataName, data);
    change.replace(profileName, profile);
    change.commit();
}

int addDive(Change& change, const QString& stem, const QStringList& fields, const QStringList& cells) {
    const QString base = composed(stem);
    checkDiveName(base);
    const QByteArray data = quotedRecord(dataFileName(base), sized(fields, DiveFieldCount));
    const QByteArray profile = zonedRecord(profileFileName(base), sized(cells, ProfileCellCount));
    return change.addNew(base, {{QStringLiteral(".dat"), data}, {QStringLiteral(".grf"), profile}});
}

void deleteDive(const QString& dataFile) {
    FolderLock lock(QStringLiteral("."), dataFile);
    Change change(lock);
    change.remove(dataFile, Removal::ToTrash);
    // A dive without its profile file (or with a folder in its place) still loses its data
    // file, and the profile's failure is told afterwards.
    std::optional<Failure> profileFailure;
    try {
        change.remove(profileFileFor(dataFile), Removal::ToTrash);
    } catch (const Failure& failure) {
        profileFailure = failure;
    }
    change.commit();
    if (profileFailure) throw *profileFailure;
}

QStringList readDiveData(const QString& dataFile) {
    InFile file(dataFile);
    QStringList texts;
    for (const Value& v : file.readItems(DiveFieldCount)) texts.append(v.toText());
    return texts;
}

void writeHandOff(const QString& dataFile) {
    OutFile file(HandOffFile);
    file.writeQuotedLine({dataFile});
    file.commit();
}

QString readHandOff() {
    InFile file(existingName(HandOffFile));
    return file.readItem().toText();
}

QString profileFileFor(const QString& dataFile) { return existingName(profileNameFor(dataFile)); }

QStringList listFiles(const QString& pattern) {
    // One pass over the directory: the entry type comes with the name, so a
    // logbook of thousands of dives is listed without a status call per file.
    // Links and file systems that do not give the type are asked.
    // Files copied from Windows often have upper-case names ("PROVA.DAT").
    const QRegularExpression match = QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    QStringList names;
    bool leftovers = false; // of a change that a crash cut short
    if (DIR* dir = ::opendir(".")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (isChangeFileName(entry->d_name)) leftovers = true;
            if (!isUsableName(QByteArray(entry->d_name))) continue;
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
    // Ended first (unless another program is changing the folder right now), then listed
    // again: the dives are then the old or the new whole pairs.
    if (leftovers) {
        const Recovery done = recover();
        if (done.forward + done.back + done.strays > 0) return listFiles(pattern);
    }

    // As a user expects: letters whatever their case, numbers by value
    // (dive2 before dive10). A fixed locale: the C locale would compare plain
    // code units and ignore the numeric mode. Sort keys are made once per name.
    // Plain ASCII names, as nearly every logbook has, are put in the same
    // order without loading the collation library (logbook/plainorder.h).
    if (sortPlainNames(names)) return names;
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
