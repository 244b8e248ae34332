#pragma once
// The dive files: a dive's data file (eleven quoted texts) and profile file (thirty zoned
// depth texts), the print hand-off file and the listing of the working directory.

#include <QString>
#include <QStringList>

namespace logbook {

inline constexpr int DiveFieldCount = 11, ProfileCellCount = 30;
inline const QString HandOffFile = QStringLiteral("filstamp");
inline const QString SampleProfile = QStringLiteral("napoli.num");

QString dataFileName(const QString& diveName);    // diveName + ".dat"
QString profileFileName(const QString& diveName); // diveName + ".grf"
// The data file name with its last three characters replaced by "grf"; the name keeps its
// length, so a name shorter than three characters takes the last characters of "grf"
// ("ab" -> "rf", "" -> "").
QString profileNameFor(const QString& dataFile);

// Writes the data file, then the profile file, each replaced atomically. Missing fields or
// cells are written empty, extra ones are not written. A text Windows-1252 cannot hold
// fails with Failure(Unencodable) before either file is touched (its fileName() tells which
// file, field() which text); when the profile file fails otherwise, the new data file stays.
void saveDive(const QString& diveName, const QStringList& fields, const QStringList& cells);
// The eleven texts of a data file (a number read is given in its shortest form); throws
// Failure (FileNotFound, PastEnd for a short file, ...).
QStringList readDiveData(const QString& dataFile);

// "filstamp" as one quoted text: the data file name of the dive to print.
void writeHandOff(const QString& dataFile);
// The name held in "filstamp"; throws Failure(FileNotFound) when it is missing.
QString readHandOff();

// The names of the regular files of the working directory that match pattern ("*.dat",
// "*.grf"; the letter case must match, hidden names are left out), in the order a user
// expects: Italian collation, letter case ignored, digits by their value ("dive2" before
// "dive10").
QStringList listFiles(const QString& pattern);

} // namespace logbook
