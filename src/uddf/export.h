#pragma once
// A logbook as UDDF 3.2: every dive pair of the working directory and the diver's two files
// in one document that validates against the UDDF 3.2.2 schema. What the schema has no
// element for, and every text exactly as typed, travels in the notes: first a plain
// paragraph with the comment that other programs show, then one labelled paragraph
// ("Abissol Book datim: 12/07/2024") per text.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

namespace uddf {

// The start of every labelled paragraph.
inline const QString LabelPrefix = QStringLiteral("Abissol Book ");
// The keys of the eleven texts of a data file, in file order (the logbook's, fields.h), and
// of the profile cells ("mt(0)" .. "mt(29)").
QStringList diveFieldKeys();
QString cellKey(int k);
// The keys of the personal-data file (14) and the equipment file (9), in file order.
QStringList personalKeys();
QStringList equipmentKeys();

// One dive pair as the logbook holds it.
struct LogbookDive {
    QString dataFile;   // "name.dat"
    QStringList fields; // the eleven texts
    QStringList cells;  // the thirty profile cells
    QDateTime modified; // of the data file: the stand-in for a date that neither the Date text nor the name gives
                        // (readDive() reads it only for such a dive)
};

// The diver's files; a list is empty when its file could not be read at all.
struct DiverFiles {
    QStringList personal;  // fourteen texts
    QStringList equipment; // nine texts
};

// A data file that does not read as exactly eleven texts: what() says which and why.
struct Unreadable {
    QString what;
};

// Reads a dive pair of the working directory. A missing or unreadable profile gives empty
// cells, and the problem is added to *problems. Throws logbook::Failure when the data file
// cannot be read, Unreadable when it does not hold exactly eleven texts.
LogbookDive readDive(const QString& dataFile, QStringList* problems);
// Every "*.dat" of the working directory in the viewer's order. Dives whose data file cannot
// be read as eleven texts are left out, each named in *leftOut; problems that leave a dive
// in (an empty profile) go to *problems.
QList<LogbookDive> readDives(QStringList* problems, QStringList* leftOut = nullptr);
DiverFiles readDiverFiles();

// The profile cells of a profile file's bytes: the thirty cells of its zoned line, or, for a
// file the program did not write, the values its item reader gives, in order (at most
// thirty).
QStringList cellsOfProfile(const QByteArray& bytes);

// The dive name of a data file: "mare" of "mare.dat" and of "MARE.DAT".
QString diveNameOf(const QString& dataFile);

// When a dive took place, as the export writes it: the date and time its name carries
// (diveStem()) when that is the day its Date text gives, or its Date text is no date; else
// the Date text's day at midnight; for a Date text that is no date and a name that carries
// none, the data file's modification time.
QDateTime exportedDateTime(const LogbookDive& dive);

// The dives in the order an import names them back as they were: where a name is taken, the
// import gives the next suffix (_2, _3 ...) in the order the dives come, so the dives of one
// date-and-time stem come by their suffix ("_2" before "_10", the name without a suffix
// first), each stem's dives in the places they had; every other dive stays where it was.
QList<LogbookDive> inImportOrder(QList<LogbookDive> dives);

// Writes the UDDF document, the dives in import order (inImportOrder()); false when the
// device fails.
bool writeUddf(QIODevice* device, const QList<LogbookDive>& dives, const DiverFiles& diver);
QByteArray toUddf(const QList<LogbookDive>& dives, const DiverFiles& diver);

// Why a file could not be written, in the words of the command line ("no space left on the
// device"): what the system said when it refused.
struct WriteFailure {
    QString fileName;
    QString reason;
};
// Writes the UDDF document into fileName, replacing it whole or not at all: into a temporary
// file beside it, which is synced and then renamed over it (the folder synced too). A link is
// followed to the file it leads to. The file keeps the permissions it had (a new one gets the
// usual ones). Nothing on success.
std::optional<WriteFailure> writeUddfFile(const QString& fileName, const QList<LogbookDive>& dives,
                                          const DiverFiles& diver);

} // namespace uddf
