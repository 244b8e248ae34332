#pragma once
// The bytes of a UDDF document as an import reads them, piece by piece, from a file or from
// memory: a file only when it is a regular file, and only up to MaxInputBytes. The XML
// itself is read by expat (reader.cpp), which bounds what it holds.

#include "uddf/importresult.h"

#include <QByteArray>

#include <optional>

namespace uddf {

class XmlInput {
public:
    // A document in memory; `piece` (when given) is the size of every piece the reader gets,
    // to try the reading at any boundary (the tests and the fuzzer do).
    explicit XmlInput(QByteArray bytes, qsizetype piece = 0);
    // The document of an open descriptor (not closed here), read up to its end.
    explicit XmlInput(int fd);
    XmlInput(const XmlInput&) = delete;
    XmlInput& operator=(const XmlInput&) = delete;

    // Reads the next bytes of the document into `into`, at most `most` of them: how many, 0 at
    // its end, -1 when it cannot be read or has grown beyond MaxInputBytes (failure() says why).
    qsizetype read(char* into, qsizetype most);
    // Back to the document's start, to read it again; false when that cannot be done.
    bool rewind();
    // The document's size in bytes, as far as it is known before reading (a file's size).
    qint64 size() const { return m_size; }
    // The size of the pieces that were asked for; 0 when the reader chooses.
    qsizetype piece() const { return m_piece; }
    const std::optional<ImportFailure>& failure() const { return m_failure; }

private:
    QByteArray m_memory;
    qsizetype m_memoryPos = 0;
    qsizetype m_piece = 0;
    int m_fd = -1;
    qint64 m_bytesRead = 0;
    qint64 m_size = 0;
    std::optional<ImportFailure> m_failure;
};

// Opens a UDDF file to read as an import does: without waiting on a pipe or a device (the
// file is opened non-blocking and must be a regular file), and refusing one larger than
// MaxInputBytes. `path` is the name as the file system has it (its bytes, whatever their
// encoding). The descriptor, or -1 with *failure set.
int openUddf(const QByteArray& path, ImportFailure* failure);

} // namespace uddf
