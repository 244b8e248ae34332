#pragma once
// UDDF files made to crash, hang or swell an import, generated on the spot: the table that
// tst_uddf checks (each refused, or imported within bounds) and bench_uddf_hostile measures
// (time and peak memory of abissol-uddf on each).

#include <QByteArray>
#include <QList>
#include <QString>

namespace hostile {

enum class Kind {
    Bytes,   // a regular file holding bytes()
    Fifo,    // a FIFO nobody writes to
    FedPipe, // standard input, a pipe that is fed and never closed (/dev/stdin)
    Device,  // /dev/zero
    Sparse,  // a regular file larger than the import reads, all holes
    Folder,  // a folder
};

struct Fixture {
    QString name; // what it is, as a row of the table
    Kind kind = Kind::Bytes;
    QByteArray (*bytes)() = nullptr;
    int status = 1;  // abissol-uddf's exit status on it alone: 1 refused, 0 imported
    QString says;    // refused: the reason as the message gives it ("elements nested more")
    qint64 line = 0; // refused: the line the message names (0: none)
    int dives = 0;   // imported: the dive pairs it adds
    // imported: run in the logbook folder afterwards; what is wrong, or nothing
    QString (*check)() = nullptr;
};

const QList<Fixture>& fixtures();

// Makes the fixture at path (a file, a FIFO, a sparse file, a folder) and returns the name to
// give abissol-uddf: path, or "/dev/zero", "/dev/stdin". False when it cannot be made here
// (*why says why).
bool make(const Fixture& fixture, const QString& path, QString* argument, QString* why);

// A small good file of two dives, to put after a hostile one on the command line.
QByteArray goodFile();

} // namespace hostile
