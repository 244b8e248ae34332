#pragma once
// The dive files: a dive's data file (eleven quoted texts) and profile file (thirty zoned
// depth texts), the print hand-off file and the listing of the working directory.

#include <QString>
#include <QStringList>
#include <optional>

#include "logbook/fields.h"

namespace logbook {

class Change;

// The texts of a data file are the DiveFields (fields.h), DiveFieldCount of them.
inline constexpr int ProfileCellCount = 30;
// A profile holds one depth every three minutes: cell k is the depth at minute 3 * (k + 1).
inline constexpr int ProfileCellMinutes = 3;
// The longest dive name, in bytes of its file name (UTF-8: an accented letter takes two): with
// ".dat" it stays within the 255 bytes of a name on Linux file systems, and so does the printed
// sheet's ".pdf.part". The temporary files of a save have short names of their own
// (logbook/change.h), so every name up to this one saves.
inline constexpr int MaxDiveNameBytes = 244;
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

// Saves a dive as one change of the folder (logbook/change.h), under its lock: both files
// are written in full beside their places first and only then put in place, so that after a
// failure, or a crash at any moment, the folder holds the old whole dive or the new whole
// dive. A dive name that exists already is replaced. Missing fields or cells are written
// empty, extra ones are not written. The dive name is checked (checkDiveName()) and composed
// (composed()) first. A text that cannot be stored fails with Failure(Unencodable or
// LineEndInText) before either file is touched (its fileName() tells which file, field()
// which text). Failure(RestoreFailed) on a file says that its old bytes could not be put back
// after the other file failed (the next recovery ends the change); Failure(SyncFailed), that
// the new dive is in place but maybe not on the disk; Failure(LogbookBusy), that another
// program was changing the folder.
void saveDive(const QString& diveName, const QStringList& fields, const QStringList& cells);
// A new dive in a change (for an import): its two files under the first free name from stem
// (stem, stem_2, stem_3, ...; no name that exists in any letter case is ever replaced). The
// texts are checked as saveDive() checks them, against the names stem.dat and stem.grf.
// change.nameOf() of the entry returned gives the dive name taken.
int addDive(Change& change, const QString& stem, const QStringList& fields, const QStringList& cells);
// Deletes a dive as one change: its data file and its profile file (profileFileFor()) go to
// the Trash, or are deleted where the Trash cannot take them. A missing data file throws
// Failure(FileNotFound) and changes nothing; a missing profile file (or a folder in its place)
// still lets the data file go, and its failure is thrown afterwards.
void deleteDive(const QString& dataFile);
// The eleven texts of a data file (a number read is given in its shortest form); throws
// Failure (FileNotFound, PastEnd for a short file, ...).
QStringList readDiveData(const QString& dataFile);

// "filstamp" as one quoted text: the data file name of the dive to print (handOffText()); a
// name it cannot hold throws Failure(Unencodable, dataFile, 0) and writes nothing.
void writeHandOff(const QString& dataFile);
// The text "filstamp" holds for a data file name, in Windows-1252: the name itself where the
// code page holds it; else the name's bytes taken as Windows-1252 ("Şile.dat", a name that is
// not UTF-8), by which readHandOff() finds the file again. Nothing where the text would name
// another file (one whose name is that text is there too) or holds a line end.
std::optional<QString> handOffText(const QString& dataFile);
// The data file named in "filstamp" (or in "FILSTAMP" ...: existingName()): the file of the
// name it holds, else the file its bytes name; throws Failure(FileNotFound) when "filstamp" is
// missing.
QString readHandOff();

// The profile file of a data file as it is found: profileNameFor(dataFile) when there is an
// entry of that name, else a name that differs from it only in letter case ("PROVA.GRF" beside
// "prova.dat", as copied from Windows) that is no other dive's: a profile whose name repeats
// another listed data file's letter for letter up to the extension is that dive's ("MARE.GRF"
// of "MARE.DAT" is never the profile of "mare.dat"). Of several, the one with the fewest
// letters in another case, then the first in code-unit order; with none, profileNameFor().
// The viewer's load and delete, the printed sheet and the export all find a profile here.
QString profileFileFor(const QString& dataFile);

// The names of the regular files of the working directory that match pattern ("*.dat",
// "*.grf"; in any letter case, "PROVA.DAT" too; names that start with a dot as well), in the
// order a user expects: Italian collation, letter case ignored, digits by their value ("dive2"
// before "dive10"). A name that is not UTF-8 is listed too, its bytes kept (nameFromNative()):
// such a dive is loaded and deleted like any other, and shown with a stand-in character.
QStringList listFiles(const QString& pattern);

} // namespace logbook
