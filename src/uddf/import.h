#pragma once
// UDDF 3.x into a logbook, read leniently as real files are: any 3.x version, elements in
// any order, unknown elements skipped, a number field holding text kept as text (a number no
// dive can have, or no finite one, is absent), time zone offsets ignored. Never validated
// against the schema. Each dive becomes a new dive pair named after its date and time, unless
// the logbook has it already; no file is ever replaced, and a file adds either all its new
// dives or none.

#include "uddf/importresult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace uddf {

// A dive read from UDDF, as the logbook will hold it.
struct ImportedDive {
    QStringList fields; // the eleven texts
    QStringList cells;  // the thirty profile cells
    QString name;       // the dive name it asks for ("2024-07-12_1030"), before any suffix
    qint64 line = 0;    // where its <dive> starts
};

// The diver's two files as a file's owner gives them; a list is empty when the file gives
// nothing for it.
struct ImportedDiver {
    QStringList personal;  // fourteen texts, for datiper.dot
    QStringList equipment; // nine texts, for attrezza.dot
};

struct ParsedFile {
    QList<ImportedDive> dives;
    QList<SkippedDive> skipped; // dive elements that are no dive
    ImportedDiver diver;
    std::optional<ImportFailure> failure; // set when the file cannot be imported (nothing else then)
};

class XmlInput;

// Reads a UDDF document, as it comes from the input or from memory. A document that breaks one
// of the limits (importresult.h), is not well-formed XML or holds no dive gives a failure.
// Every text fits a logbook file the program reads (at most logbook::InFile::MaxBytes).
ParsedFile parseUddf(XmlInput& input);
ParsedFile parseUddf(const QByteArray& bytes);

// How long an import waits for another writer of the logbook (the program saving, another
// import) before it gives up on a file (FailureKind::LogbookBusy).
inline constexpr std::chrono::milliseconds ImportLockWait{60000};

// Reads the file and adds its new dives to the working directory as one change of the folder
// (logbook/change.h), made under the folder's lock: all of them or none, also when the
// process dies at any moment. The owner's personal data and equipment become datiper.dot and
// attrezza.dot where the logbook has no such file yet (an existing one is never replaced).
// shownName names the file in the result. `path` is the name as the file system has it, its
// bytes (a name that is not UTF-8 does not come back from a QString), or a QString of it.
FileImport importFile(const QByteArray& path, const QString& shownName);
FileImport importFile(const QString& path, const QString& shownName);
FileImport importBytes(const QByteArray& bytes, const QString& shownName);
// Each file in turn, as importFile(); shownNames (when given) name them, else the paths do.
QList<FileImport> importFiles(const QList<QByteArray>& paths, const QStringList& shownNames = {});

// The bytes of a program's command-line words as it was given them (argv, once Qt has taken
// its own options out): `words` are those of QCoreApplication::arguments() to find, in their
// order. A name that is not UTF-8 (a Windows-1252 "Localit\xe0.uddf") loses its bytes in
// the QString; the file is opened by these.
QList<QByteArray> argumentBytes(const QStringList& words, int argc, const char* const* argv);
// The name made absolute from the working folder, as bytes.
QByteArray absolutePath(const QByteArray& path);

} // namespace uddf
