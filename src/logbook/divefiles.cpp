#include "logbook/divefiles.h"

#include "logbook/change.h"
#include "logbook/fileops.h"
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
#include <cstring>
#include <dirent.h>
#include <strings.h>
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
    // Half of a UTF-16 pair names no file.
    if (!diveName.isValidUtf16()) throw Failure(BadFileName, dataFileName(diveName));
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

namespace {

bool entryExists(const QByteArray& native) {
    struct stat st;
    return ::lstat(native.constData(), &st) == 0;
}

} // namespace

std::optional<QString> handOffText(const QString& dataFile) {
    if (!hasForeignBytes(dataFile) && firstUnencodable(dataFile) < 0) return dataFile;
    const QByteArray bytes = fileops::nativeName(dataFile);
    const QString text = decode1252(bytes);
    if (firstLineBreak(text) >= 0 || entryExists(fileops::nativeName(text))) return std::nullopt;
    return text;
}

void writeHandOff(const QString& dataFile) {
    const std::optional<QString> text = handOffText(dataFile);
    if (!text) throw Failure(Unencodable, dataFile, 0);
    OutFile file(HandOffFile);
    file.writeQuotedLine({*text});
    file.commit();
}

QString readHandOff() {
    InFile file(existingName(HandOffFile));
    const QString text = file.readItem().toText();
    if (text.isEmpty() || text.contains(QChar(0)) || entryExists(fileops::nativeName(text))) return text;
    // A name the code page could not hold came as its bytes.
    bool ok = false;
    const QByteArray bytes = encode1252(text, &ok);
    return ok && entryExists(bytes) ? nameFromNative(bytes) : text;
}

namespace {

// Whether a directory entry is a regular file (through a link too): what the listings show.
bool isRegularEntry(const dirent* entry, const char* path) {
    if (entry->d_type == DT_REG) return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

QString profileFileFor(const QString& dataFile) {
    const QString own = profileNameFor(dataFile);
    if (own.isEmpty() || own.contains(QChar(0))) return own;
    struct stat st;
    if (::lstat(fileops::nativeName(own).constData(), &st) == 0) return own;

    // Only a name in another letter case is there. It stands in for the profile unless it is
    // another dive's: "MARE.GRF" is the profile of "MARE.DAT", also listed, and never that of
    // "mare.dat". A profile belongs to the data file whose name it repeats, letter for letter,
    // up to the extension (whose case is the copying system's).
    const qsizetype slash = own.lastIndexOf(u'/');
    const QString folder = fileops::directoryPart(own);
    const QString wanted = own.mid(slash + 1), data = dataFile.mid(dataFile.lastIndexOf(u'/') + 1);
    const auto stem = [](const QString& name) { return name.left(qMax<qsizetype>(0, name.size() - 3)); };
    const QString ownStem = stem(wanted);
    QStringList variants, otherStems; // names of the profile; stems of the other dives of that name
    if (DIR* dir = ::opendir(fileops::nativeName(folder).constData())) {
        const QByteArray prefix = slash < 0 ? QByteArray() : fileops::nativeName(folder) + '/';
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray raw(entry->d_name);
            const QString name = nameFromNative(raw);
            if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
                variants.append(name);
            } else if (name != data && name.compare(data, Qt::CaseInsensitive) == 0 &&
                       name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive) &&
                       isRegularEntry(entry, (prefix + raw).constData())) {
                otherStems.append(stem(name));
            }
        }
        ::closedir(dir);
    }
    // Of the others, the one with the fewest letters in another case ("prova.GRF" rather than
    // "PROVA.GRF" for "prova.dat"), then the first in code-unit order.
    const auto differences = [&wanted](const QString& name) {
        qsizetype n = 0;
        for (qsizetype i = 0; i < name.size() && i < wanted.size(); ++i) n += name[i] != wanted[i];
        return n + qAbs(name.size() - wanted.size());
    };
    QString found;
    qsizetype foundDifferences = 0;
    for (const QString& name : std::as_const(variants)) {
        const QString s = stem(name);
        if (s != ownStem && otherStems.contains(s)) continue; // another dive's own profile
        const qsizetype d = differences(name);
        if (found.isEmpty() || d < foundDifferences || (d == foundDifferences && name < found)) {
            found = name;
            foundDifferences = d;
        }
    }
    if (found.isEmpty()) return own;
    return slash < 0 ? found : own.left(slash + 1) + found;
}

namespace {

// The ending of a pattern that is "*" and plain ASCII letters, digits and signs ("*.dat"),
// which a name's bytes can be matched against as they come; nothing for any other pattern.
std::optional<QByteArray> literalEnding(const QString& pattern) {
    if (!pattern.startsWith(u'*')) return std::nullopt;
    const QString rest = pattern.mid(1);
    for (const QChar c : rest)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == u'*' || c == u'?' || c == u'[' || c == u'\\')
            return std::nullopt;
    return rest.toLatin1();
}

// The name of an entry as the listings give it (nameFromNative()): plain ASCII, as nearly
// every name is, at once.
QString listedName(const char* raw, std::size_t length) {
    const auto bytes = QByteArrayView(raw, qsizetype(length));
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    return nameFromNative(bytes);
}

} // namespace

QStringList listFiles(const QString& pattern) {
    // One pass over the directory: the entry type comes with the name, so a
    // logbook of thousands of dives is listed without a status call per file.
    // Links and file systems that do not give the type are asked.
    // Files copied from Windows often have upper-case names ("PROVA.DAT").
    // A pattern such as "*.dat" is matched on the name's bytes before the
    // name is made a text, so the other entries cost nothing more.
    const std::optional<QByteArray> ending = literalEnding(pattern);
    const QRegularExpression match =
        ending ? QRegularExpression() : QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    QStringList names;
    bool leftovers = false; // of a change that a crash cut short
    if (DIR* dir = ::opendir(".")) {
        while (const dirent* entry = ::readdir(dir)) {
            const char* raw = entry->d_name;
            const std::size_t length = std::strlen(raw);
            if (raw[0] == '.' && isChangeFileName(QByteArrayView(raw, qsizetype(length)))) leftovers = true;
            if (ending && (length < std::size_t(ending->size()) ||
                           ::strncasecmp(raw + length - ending->size(), ending->constData(), ending->size()) != 0))
                continue;
            if (!isRegularEntry(entry, raw)) continue;
            QString name = listedName(raw, length);
            if (!ending && !match.match(name).hasMatch()) continue;
            names.append(std::move(name));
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
