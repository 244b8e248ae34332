#pragma once
// XML read in pieces from a file or from memory, each piece looked at before the XML reader
// gets it, so that no document can make the import hold, expand or wait without bound.
//
// QXmlStreamReader keeps a whole text, tag or comment in memory before it reports it, and
// expands entity references into it. So, before a piece goes to the reader, a small scanner
// follows the markup and refuses the document when one text or piece of markup grows beyond
// MaxTokenBytes, when entity references would add more than MaxEntityChars in all, or when
// its document type declares attribute defaults or uses parameter entities (which expand
// where no count sees them; no UDDF file declares either). The reader itself refuses a single
// entity that expands beyond its own limit. Elements are counted as they open: deeper than
// MaxDepth refuses the document. A file is read only when it is a regular file, and only up
// to MaxInputBytes.

#include "uddf/importresult.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <memory>
#include <optional>

namespace uddf {

class XmlInput {
public:
    // A document in memory; `piece` (when given) is the size of every piece the reader gets,
    // to try the reading at any boundary (the fuzzer does).
    explicit XmlInput(QByteArray bytes, qsizetype piece = 0);
    // The document of an open descriptor (not closed here), read up to its end.
    explicit XmlInput(int fd);
    ~XmlInput();
    XmlInput(const XmlInput&) = delete;
    XmlInput& operator=(const XmlInput&) = delete;

    // The next token, as QXmlStreamReader::readNext() gives it; Invalid once the document
    // breaks a limit, cannot be read or is not well-formed, and failure() then says why.
    QXmlStreamReader::TokenType readNext();
    const QXmlStreamReader& xml() const { return m_xml; }
    const std::optional<ImportFailure>& failure() const { return m_failure; }
    // Elements open around the current token (a StartElement counts itself).
    int depth() const { return m_depth; }

private:
    class Scanner;

    bool feed(); // false when the source is exhausted or failed
    void fail(FailureKind kind, qint64 line, const QString& details = {});

    QXmlStreamReader m_xml;
    std::unique_ptr<Scanner> m_scanner;
    QByteArray m_memory;
    qsizetype m_memoryPos = 0;
    qsizetype m_piece = 0;
    int m_fd = -1;
    QByteArray m_pending; // read, not yet looked at
    QByteArray m_carry;   // looked at, not yet given to the reader: the start of a unit
    qint64 m_bytesRead = 0;
    bool m_sourceDone = false;
    int m_depth = 0;
    std::optional<ImportFailure> m_failure;
};

// Opens a UDDF file to read as an import does: without waiting on a pipe or a device (the
// file is opened non-blocking and must be a regular file), and refusing one larger than
// MaxInputBytes. The descriptor, or -1 with *failure set.
int openUddf(const QString& path, ImportFailure* failure);

} // namespace uddf
