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
    QString dataFile;     // "name.dat"
    QStringList fields;   // the eleven texts
    QStringList cells;    // the thirty profile cells
    QDateTime modified;   // of the data file: the stand-in for a text that is no date
};

// The diver's files; a list is empty when its file could not be read at all.
struct DiverFiles {
    QStringList personal;  // fourteen texts
    QStringList equipment; // nine texts
};

// Reads a dive pair of the working directory. A data file that cannot be read whole gives
// the texts read (the rest empty); a missing or unreadable profile gives empty cells; each
// such problem is added to *problems. Throws logbook::Failure when the data file cannot be
// opened at all.
LogbookDive readDive(const QString& dataFile, QStringList* problems);
// Every "*.dat" of the working directory in the viewer's order; dives that cannot be read
// at all are left out and named in *problems.
QList<LogbookDive> readDives(QStringList* problems);
DiverFiles readDiverFiles();

// The profile cells of a profile file's bytes: the thirty cells of its zoned line, or, for a
// file the program did not write, the values its item reader gives, in order (at most
// thirty).
QStringList cellsOfProfile(const QByteArray& bytes);

// Writes the UDDF document; false when the device fails.
bool writeUddf(QIODevice* device, const QList<LogbookDive>& dives, const DiverFiles& diver);
QByteArray toUddf(const QList<LogbookDive>& dives, const DiverFiles& diver);

} // namespace uddf
