#pragma once
// The dive files: a dive's data file (eleven quoted texts) and profile file (thirty zoned
// depth texts), the print hand-off file and the listing of the working directory.

#include <QString>
#include <QStringList>

#include "logbook/fields.h"

namespace logbook {

// The texts of a data file are the DiveFields (fields.h), DiveFieldCount of them.
inline constexpr int ProfileCellCount = 30;
// A profile holds one depth every three minutes: cell k is the depth at minute 3 * (k + 1).
inline constexpr int ProfileCellMinutes = 3;
// The longest dive name, in bytes of its file name (UTF-8: an accented letter takes two), that
// always saves: a name takes ".dat" and the temporary file beside it another ".XXXXXX", within
// the 255 bytes of a name on Linux file systems. The printed sheet's ".pdf.part" fits as well.
inline constexpr int MaxDiveNameBytes = 255 - 4 - 7;
inline const QString HandOffFile = QStringLiteral("filstamp");
inline const QString SampleProfile = QStringLiteral("napoli.num");

QString dataFileName(const QString& diveName);    // diveName + ".dat"
QString profileFileName(const QString& diveName); // diveName + ".grf"
// The listFiles() patterns of the two files of every dive.
inline const QString DataFilePattern = QStringLiteral("*.dat");
inline const QString ProfileFilePattern = QStringLiteral("*.grf");
// The data file name with its last three characters replaced by "grf"; the name keeps its
// length, so a name shorter than three characters takes the last characters of "grf"
// ("ab" -> "rf", "" -> "").
QString profileNameFor(const QString& dataFile);

// Throws Failure when diveName cannot be a dive's name: BadFileName when empty, NameHasFolder
// for '/', '\\' or NUL (field() holds the character: a dive lies in the working folder),
// LineEndInText for CR, LF or byte 26, NameStartsWithDot (the files would be hidden),
// NameTooLong beyond MaxDiveNameBytes, BadFileName for a broken UTF-16 pair.
void checkDiveName(const QString& diveName);

// Saves a dive all or nothing: both files are written in full beside their places first,
// and only then put in place, the data file first; when the profile file cannot be put in
// place, the data file gets its old bytes back (or goes again, when it is new), so the old
// dive stays whole. Missing fields or cells are written empty, extra ones are not written.
// The dive name is checked (checkDiveName()) and composed (composed()) first. A text that
// cannot be stored fails with Failure(Unencodable or LineEndInText) before either file is
// touched (its fileName() tells which file, field() which text). Failure(RestoreFailed) on the
// data file says that its old bytes could not be put back after the profile failed.
void saveDive(const QString& diveName, const QStringList& fields, const QStringList& cells);
// The eleven texts of a data file (a number read is given in its shortest form); throws
// Failure (FileNotFound, PastEnd for a short file, ...).
QStringList readDiveData(const QString& dataFile);

// "filstamp" as one quoted text: the data file name of the dive to print.
void writeHandOff(const QString& dataFile);
// The name held in "filstamp" (or in "FILSTAMP" ...: existingName()); throws
// Failure(FileNotFound) when it is missing.
QString readHandOff();

// The profile file of a listed data file as it is found: profileNameFor(dataFile), or a name
// that differs from it only in letter case ("PROVA.GRF" beside "prova.dat"; existingName()).
QString profileFileFor(const QString& dataFile);

// The names of the regular files of the working directory that match pattern ("*.dat",
// "*.grf"; in any letter case, "PROVA.DAT" too; names that start with a dot as well), in the
// order a user expects: Italian collation, letter case ignored, digits by their value ("dive2"
// before "dive10"). A name that is not valid in the file name encoding is left out
// (isUsableName()): it could be neither loaded nor deleted.
QStringList listFiles(const QString& pattern);

} // namespace logbook
