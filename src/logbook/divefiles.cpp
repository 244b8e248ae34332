#include "logbook/divefiles.h"

#include "logbook/plainorder.h"
#include "logbook/textfile.h"

#include <QCollator>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QRegularExpression>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook {

namespace {

// Fails before anything is written when a text cannot be stored.
void checkStorable(const QString& fileName, const QStringList& texts) {
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString text = composed(texts[i]);
        if (firstLineBreak(text) >= 0) throw Failure(LineEndInText, fileName, int(i));
        if (firstUnencodable(text) >= 0) throw Failure(Unencodable, fileName, int(i));
    }
}

// The old bytes of a data file about to be replaced, kept until the whole dive is in place:
// under a second name (a hard link, which takes no room on the disk) or, where the folder
// makes none, in memory.
class OldFile {
public:
    explicit OldFile(const QString& name) : m_name(name) {
        const QByteArray native = QFile::encodeName(name);
        struct stat st;
        m_existed = ::lstat(native.constData(), &st) == 0;
        if (!m_existed) return;
        // A link of a symbolic link would keep the link, not the bytes of the file it names,
        // which is what the save replaces.
        for (int attempt = 0; attempt < 16 && !S_ISLNK(st.st_mode); ++attempt) {
            // As long as the temporary name of a save: it fits wherever that does.
            const QString link = name + QStringLiteral(".%1").arg(
                                     QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
            if (::link(native.constData(), QFile::encodeName(link).constData()) == 0) {
                m_link = link;
                return;
            }
            if (errno != EEXIST) break;
        }
        QFile f(name);
        m_inMemory = f.open(QIODevice::ReadOnly);
        if (m_inMemory) m_bytes = f.readAll();
    }
    ~OldFile() {
        if (!m_link.isEmpty()) ::unlink(QFile::encodeName(m_link).constData());
    }
    OldFile(const OldFile&) = delete;
    OldFile& operator=(const OldFile&) = delete;

    // Puts the old bytes back (or removes the new file when there was none); false on failure.
    bool restore() {
        const QByteArray native = QFile::encodeName(m_name);
        if (!m_existed) return ::unlink(native.constData()) == 0 || errno == ENOENT;
        if (!m_link.isEmpty()) {
            if (::rename(QFile::encodeName(m_link).constData(), native.constData()) != 0) return false;
            m_link.clear();
            return true;
        }
        if (!m_inMemory) return false; // a file that may be written, not read
        // Where no link could be made, no temporary file can be either: in place then.
        QSaveFile file(m_name);
        file.setDirectWriteFallback(true);
        return file.open(QIODevice::WriteOnly) && file.write(m_bytes) == m_bytes.size() && file.commit();
    }

private:
    QString m_name;
    bool m_existed = false;
    QString m_link;
    bool m_inMemory = false;
    QByteArray m_bytes;
};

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
    if (QFile::encodeName(diveName).size() > MaxDiveNameBytes)
        throw Failure(NameTooLong, dataFileName(diveName));
}

void saveDive(const QString& typedName, const QStringList& fields, const QStringList& cells) {
    const QString diveName = composed(typedName);
    checkDiveName(diveName);
    const QString dataName = dataFileName(diveName);
    const QString profileName = profileFileName(diveName);
    const QStringList data = sized(fields, DiveFieldCount);
    const QStringList profile = sized(cells, ProfileCellCount);
    checkStorable(dataName, data);
    checkStorable(profileName, profile);

    // Both files complete beside their places before either is put in place.
    OutFile dataFile(dataName);
    OutFile profileFile(profileName);
    dataFile.writeQuotedLine(data);
    profileFile.writeZonedLine(profile);
    dataFile.prepare();
    profileFile.prepare();

    OldFile oldData(dataName);
    dataFile.commit(OutFile::FolderSync::Later);
    try {
        profileFile.commit(OutFile::FolderSync::Later);
    } catch (const Failure&) {
        if (!oldData.restore()) throw Failure(RestoreFailed, dataName);
        try {
            syncFolderOf(dataName);
        } catch (const Failure&) {
            // The failure that stopped the save is the one to tell.
        }
        throw;
    }
    // Both names in the one folder, synced once: a disk that fails here (SyncFailed) has the
    // new dive in place, maybe not on the disk.
    syncFolderOf(dataName);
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
    InFile file(existingName(HandOffFile));
    return file.readItem().toText();
}

QString profileFileFor(const QString& dataFile) {
    return existingName(profileNameFor(dataFile));
}

QStringList listFiles(const QString& pattern) {
    // One pass over the directory: the entry type comes with the name, so a
    // logbook of thousands of dives is listed without a status call per file.
    // Links and file systems that do not give the type are asked.
    // Files copied from Windows often have upper-case names ("PROVA.DAT").
    const QRegularExpression match = QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    QStringList names;
    if (DIR* dir = ::opendir(".")) {
        while (const dirent* entry = ::readdir(dir)) {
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
