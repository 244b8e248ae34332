#pragma once
// What an import of UDDF files did, file by file, as facts a caller puts into its own words:
// abissol-uddf prints them in English (the texts at the end of this header), the program
// tells the diver in Italian. Every reason is a kind plus what the kind needs (a line, a file name, a code),
// never only a sentence.
//
// A file adds all its dives or none. A file that was imported may still leave some of its
// dives out: those already in the logbook (alreadyThere) and those that are no dive at all
// (skipped, each with its reason). A file that failed (failure set) added nothing, and its
// lists of dives are empty.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace uddf {

// What an import reads at most, far above any real logbook (a dive computer's export of
// thousands of dives with a sample every second stays below a gigabyte and uses no entities):
// a file beyond one of them is refused whole.
inline constexpr qint64 MaxInputBytes = qint64(4) << 30; // the file's size
inline constexpr int MaxDepth = 256;                     // elements inside elements
inline constexpr qint64 MaxTokenBytes = 16 << 20;        // one text, tag, comment (no logbook file holds more)
inline constexpr qint64 MaxEntityChars = 8 << 20;        // bytes that entity references may add freely
inline constexpr int MaxEntityAmplification = 100;       // beyond them, at most this many times the document's own
// The dive sites kept while the dives that name them may still come: how many, and their ids,
// names and locations in characters, in all.
inline constexpr qint64 MaxSites = 100000;
inline constexpr qint64 MaxSiteChars = 16 << 20;

// Why a dive of an imported file was left out.
enum class SkipReason {
    // A <dive> with no waypoint, no date and no depth, such as the "previous dive" that some
    // rebreathers' exports write holding only a surface interval.
    Placeholder,
};

// Why nothing of a file was imported.
enum class FailureKind {
    CannotOpen,       // the file cannot be opened or read: code (logbook::Code), details (the system's words)
    NotAFile,         // a folder (code 0), a pipe, a device or a socket (code: logbook::FileKind)
    TooLarge,         // larger than MaxInputBytes
    NotWellFormed,    // not well-formed XML: line, details (expat's words)
    TooDeep,          // elements nested deeper than MaxDepth: line
    TextTooLong,      // one text or piece of markup longer than MaxTokenBytes: line
    TooMuchExpansion, // entity references add more than MaxEntityChars, MaxEntityAmplification times the document: line
    DoctypeNotRead,   // the document type declares attribute defaults or parameter entities: line
    TooManySites,     // more than MaxSites dive sites, or more than MaxSiteChars of their texts: line
    NotUddf,          // the root element is not <uddf>: line, details (the root's name)
    NoDive,           // a UDDF document without any <dive>: line (of the root element)
    CannotWrite,      // the logbook refused a file: fileName, code (logbook::Code)
    LogbookBusy,      // another writer kept the logbook folder locked for too long
    OutOfMemory,      // memory could not be had, on the reading or the writing side
};

struct ImportFailure {
    FailureKind kind = FailureKind::CannotOpen;
    qint64 line = 0;  // the line of the UDDF file it concerns; 0 for none
    QString details;  // see FailureKind; English, may be empty
    QString fileName; // CannotWrite: the logbook file that was refused
    int code = 0;     // CannotOpen, CannotWrite: the logbook::Code; NotAFile: see there
};

// How a dive of the file is one the logbook has (uddf/present.h).
enum class Sameness {
    TextsAndProfile,    // the same eleven texts and thirty profile cells, under any name
    DateTimeAndProfile, // the same date and time (the stem of the name) and profile; other texts
};

// A dive of the file that is in the logbook already.
struct PresentDive {
    qint64 line = 0;  // where its <dive> starts in the UDDF file
    QString dataFile; // the logbook's data file that holds it ("2024-07-12_1030.dat")
    Sameness sameness = Sameness::TextsAndProfile;
};

struct SkippedDive {
    qint64 line = 0; // where its <dive> starts in the UDDF file
    SkipReason reason = SkipReason::Placeholder;
};

// One UDDF file's import.
struct FileImport {
    QString shownName;                    // the file as the user named it
    QStringList added;                    // the data files written, in the file's order
    QStringList diverFiles;               // datiper.dot, attrezza.dot when this file wrote them
    QList<PresentDive> alreadyThere;      // in the file's order
    QList<SkippedDive> skipped;           // in the file's order
    std::optional<ImportFailure> failure; // set: nothing of this file was written

    bool failed() const { return failure.has_value(); }
};

// The counts over several files, for one line or one message box.
struct ImportSummary {
    int files = 0;        // files given
    int failedFiles = 0;  // files of which nothing was imported
    int added = 0;        // dives added
    int alreadyThere = 0; // dives left out because the logbook has them
    int skipped = 0;      // dives left out because they are no dive
};

ImportSummary summarize(const QList<FileImport>& files);

// ---- in English, as abissol-uddf prints them ------------------------------------------------

// What kind and details say: "not well-formed XML (Premature end of document)".
QString failureWords(const ImportFailure& failure);
// "FILE:LINE: <failureWords>; nothing imported from it" (no LINE when there is none).
QString failureText(const FileImport& file);
// One line per dive and diver file: "added NAME.dat from FILE" for each dive added, then
// "already there NAME.dat from FILE (<samenessWords>)" for each dive the logbook has, "skipped a dive from
// FILE:LINE: <reason>" for each dive left out, and "added datiper.dot from FILE" and the like.
// Nothing for a file that failed.
QStringList resultLines(const FileImport& file);
// How a dive is the same as the logbook's: "same texts and profile", "same date, time and
// profile".
QString samenessWords(Sameness sameness);
// "3 dives added, 2 already there, 1 skipped" and, when files failed, "; 1 file not imported".
QString summaryText(const ImportSummary& summary);

} // namespace uddf
