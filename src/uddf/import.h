#pragma once
// UDDF 3.x into a logbook, read leniently as real files are: any 3.x version, elements in
// any order, unknown elements skipped, a number field holding text kept as text, time zone
// offsets ignored. Never validated against the schema. Each dive becomes a new dive pair
// named after its date and time; no file is ever replaced, and a file adds either all its
// dives or none.

#include "uddf/importresult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace uddf {

// A dive read from UDDF, as the logbook will hold it.
struct ImportedDive {
    QStringList fields; // the eleven texts
    QStringList cells;  // the thirty profile cells
    QString name;       // the dive name it asks for ("2024-07-12_1030"), before any suffix
};

// The diver's two files as a file's owner gives them; a list is empty when the file gives
// nothing for it.
struct ImportedDiver {
    QStringList personal;  // fourteen texts, for datiper.dot
    QStringList equipment; // nine texts, for attrezza.dot
};

struct ParsedFile {
    QList<ImportedDive> dives;
    ImportedDiver diver;
    std::optional<ImportFailure> failure; // set when the file cannot be imported (no dives then)
};

// Reads a UDDF document. A document that is not well-formed XML or holds no dive gives a
// failure and no dives.
ParsedFile parseUddf(const QByteArray& bytes);

// The dive name for stem that no file of the working directory has yet: stem, then stem_2,
// stem_3, ... (neither stem.dat nor stem.grf may exist, in any letter case: the logbook
// finds PROVA.GRF for prova.grf).
QString freeDiveName(const QString& stem);

// Reads the file and adds its dives to the working directory, all or none: when a dive
// cannot be written, the dives already written from this file are removed again. The
// owner's personal data and equipment become datiper.dot and attrezza.dot where the logbook
// has no such file yet (an existing one is never replaced). shownName names the file in the
// result.
FileImport importFile(const QString& path, const QString& shownName);
FileImport importBytes(const QByteArray& bytes, const QString& shownName);
// Each file in turn, as importFile(); shownNames (when given) name them, else the paths do.
QList<FileImport> importFiles(const QStringList& paths, const QStringList& shownNames = {});

} // namespace uddf
