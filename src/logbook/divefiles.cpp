#include "logbook/divefiles.h"

#include "logbook/textfile.h"

#include <QCollator>
#include <QDir>
#include <QLocale>
#include <algorithm>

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
    QStringList names = QDir(QStringLiteral("."))
                            .entryList({pattern}, QDir::Files | QDir::CaseSensitive, QDir::NoSort);
    // A fixed locale: the C locale would compare plain code units and ignore the numeric mode.
    QCollator collator{QLocale(QLocale::Italian, QLocale::Italy)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b; // names equal to the collator: a fixed order
    });
    return names;
}

} // namespace logbook
