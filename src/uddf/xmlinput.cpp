#include "uddf/xmlinput.h"

#include "logbook/failure.h"

#include <QFile>
#include <QHash>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace uddf {

namespace {

// The pieces the reader gets. The reader reads a comment, a processing instruction or a
// CDATA section from its start again each time it gets more of it, so while one is long the
// pieces grow with it: the times it is read again stay few.
constexpr qsizetype PieceBytes = 64 * 1024;

bool isNameStart(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(char32_t c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

} // namespace

// Follows the markup of the bytes as they come, without parsing more of it than it takes to
// know how long the current text or piece of markup is and which entities are referenced.
// It is not a judge of well-formedness (the reader is): on any input its counts are at least
// what the reader will hold.
class XmlInput::Scanner {
public:
    enum class Stop { None, DoctypeEnd, TooLong, TooMuchExpansion, DoctypeRefused, CDataEndInText };
    struct Result {
        qsizetype bytes = 0; // looked at; all of them unless stopped
        Stop stop = Stop::None;
    };

    Result scan(const char* data, qsizetype size) {
        Result r;
        qsizetype i = 0;
        if (m_unitBytes == 0) chooseUnit(data, size);
        if (m_unitBytes == 1 && m_partialSize == 0) return scanBytes(data, size);
        for (; i < size; ++i) {
            m_partial[m_partialSize++] = static_cast<unsigned char>(data[i]);
            if (m_partialSize < m_unitBytes) continue;
            char32_t c = 0;
            if (m_unitBytes == 1) {
                c = m_partial[0];
            } else if (m_unitBytes == 2) {
                c = m_bigEndian ? (m_partial[0] << 8 | m_partial[1]) : (m_partial[1] << 8 | m_partial[0]);
            } else {
                c = m_bigEndian
                        ? (char32_t(m_partial[0]) << 24 | m_partial[1] << 16 | m_partial[2] << 8 | m_partial[3])
                        : (char32_t(m_partial[3]) << 24 | m_partial[2] << 16 | m_partial[1] << 8 | m_partial[0]);
            }
            m_partialSize = 0;
            const Stop stop = unit(c);
            if (stop != Stop::None) {
                r.bytes = i + 1;
                r.stop = stop;
                return r;
            }
        }
        r.bytes = size;
        return r;
    }

    // scan() for a document of one byte a unit: the runs of bytes that change nothing but a
    // length (most of any document) are counted at once.
    Result scanBytes(const char* data, qsizetype size) {
        Result r;
        qsizetype i = 0;
        while (i < size) {
            qsizetype j = i;
            qint64* length = nullptr;
            switch (m_state) {
            case State::Text:
                while (j < size && data[j] != '<' && data[j] != '&' && data[j] != '\n' && data[j] != ']' &&
                       data[j] != '>')
                    ++j;
                if (j > i) m_brackets = 0;
                length = &m_text;
                break;
            case State::Tag:
                while (j < size && data[j] != '"' && data[j] != '\'' && data[j] != '>' && data[j] != '\n') ++j;
                length = &m_markup;
                break;
            case State::TagQuote:
                while (j < size && data[j] != char(m_quote) && data[j] != '&' && data[j] != '\n') ++j;
                length = &m_markup;
                break;
            default: break;
            }
            if (j > i) {
                const Stop s = grow(length, j - i);
                i = j;
                if (s != Stop::None) {
                    r.bytes = i;
                    r.stop = s;
                    return r;
                }
                continue;
            }
            const Stop s = unit(static_cast<unsigned char>(data[i]));
            ++i;
            if (s != Stop::None) {
                r.bytes = i;
                r.stop = s;
                return r;
            }
        }
        r.bytes = size;
        return r;
    }

    // The sizes the declared entities expand to, once the reader has read the declarations.
    void setEntities(const QXmlStreamEntityDeclarations& declarations) {
        QHash<QString, QString> values;
        for (const QXmlStreamEntityDeclaration& d : declarations) {
            const QString name = d.name().toString();
            const QString value = d.value().toString();
            // A parameter entity and a general one may share a name: take the longer.
            if (!values.contains(name) || values.value(name).size() < value.size()) values.insert(name, value);
        }
        m_sizes.clear();
        for (auto it = values.cbegin(); it != values.cend(); ++it) expandedSize(it.key(), values);
    }

    qint64 line() const { return m_line; }
    // The bytes of the text or piece of markup that the next bytes continue.
    qint64 current() const { return qMax(m_text, m_markup); }
    // The bytes of one unit of the document's encoding (1 for UTF-8; 0 before the first bytes).
    int unitBytes() const { return m_unitBytes; }

private:
    enum class State {
        Text,
        Ref,
        Lt,
        Bang,
        Tag,
        TagQuote,
        Comment,
        CData,
        PI,
        Doctype,
        DoctypeQuote,
        Subset,
        SubsetQuote,
        SubsetLt,
        SubsetBang,
        SubsetDecl,
        SubsetDeclQuote,
        SubsetComment,
        SubsetPI,
        Percent,
    };

    // The longest an entity may expand to in the reader (QXmlStreamReader's default limit),
    // and one more for "beyond it": the reader refuses such a reference itself.
    static constexpr qint64 ReaderEntityLimit = 4096;

    // The encoding's unit, from the first bytes of the document (XmlInput gives at least four
    // unless the document is shorter).
    void chooseUnit(const char* data, qsizetype size) {
        const auto b = [&](int k) { return k < size ? int(static_cast<unsigned char>(data[k])) : 0x100; };
        m_unitBytes = 1;
        if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0xFE && b(3) == 0xFF) {
            m_unitBytes = 4;
            m_bigEndian = true;
        } else if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0x00 && b(3) == 0x00) {
            m_unitBytes = 4;
            m_bigEndian = false;
        } else if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0x00 && b(3) == 0x3C) {
            m_unitBytes = 4;
            m_bigEndian = true;
        } else if (b(0) == 0x3C && b(1) == 0x00 && b(2) == 0x00 && b(3) == 0x00) {
            m_unitBytes = 4;
            m_bigEndian = false;
        } else if ((b(0) == 0xFE && b(1) == 0xFF) || (b(0) == 0x00 && b(1) == 0x3C)) {
            m_unitBytes = 2;
            m_bigEndian = true;
        } else if ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0x3C && b(1) == 0x00)) {
            m_unitBytes = 2;
            m_bigEndian = false;
        }
    }

    // The expanded size of a declared entity, at most ReaderEntityLimit + 1; without recursion
    // (entities may refer to entities, to any depth).
    qint64 expandedSize(const QString& root, const QHash<QString, QString>& values) {
        struct Frame {
            QString name;
            qsizetype pos;
            qint64 size;
        };
        QList<Frame> stack{{root, 0, 0}};
        QHash<QString, bool> open;
        open.insert(root, true);
        while (!stack.isEmpty()) {
            Frame& f = stack.last();
            const QString& v = values[f.name];
            bool descended = false;
            while (f.pos < v.size() && f.size <= ReaderEntityLimit) {
                const qsizetype amp = v.indexOf(u'&', f.pos);
                if (amp < 0) {
                    f.size += v.size() - f.pos;
                    f.pos = v.size();
                    break;
                }
                f.size += amp - f.pos;
                const qsizetype semi = v.indexOf(u';', amp + 1);
                if (semi < 0 || v[amp + 1] == u'#') {
                    f.size += semi < 0 ? v.size() - amp : semi + 1 - amp;
                    f.pos = semi < 0 ? v.size() : semi + 1;
                    continue;
                }
                const QString name = v.mid(amp + 1, semi - amp - 1);
                f.pos = semi + 1;
                if (!values.contains(name)) {
                    f.size += 1; // predefined, or not declared (which the reader refuses)
                } else if (const auto known = m_sizes.constFind(name); known != m_sizes.cend()) {
                    f.size += *known;
                } else if (open.value(name)) {
                    f.size = ReaderEntityLimit + 1; // refers to itself: the reader refuses it
                } else {
                    open.insert(name, true);
                    stack.append({name, 0, 0});
                    descended = true;
                    break;
                }
            }
            if (descended) continue;
            const Frame done = stack.takeLast();
            const qint64 size = qMin(done.size, ReaderEntityLimit + 1);
            m_sizes.insert(done.name, size);
            open.insert(done.name, false);
            if (!stack.isEmpty()) stack.last().size += size;
        }
        return m_sizes.value(root);
    }

    Stop grow(qint64* length, qint64 by) {
        *length += by;
        return *length > MaxTokenBytes ? Stop::TooLong : Stop::None;
    }

    // An entity reference ends: what it adds to the text or the attribute it stands in.
    Stop reference(qint64* length) {
        if (m_name.startsWith(u'#') || m_name == u"lt" || m_name == u"gt" || m_name == u"amp" || m_name == u"apos" ||
            m_name == u"quot")
            return Stop::None;
        const qint64 size = m_sizes.value(m_name, 0);
        m_expansion += size;
        if (m_expansion > MaxEntityChars) return Stop::TooMuchExpansion;
        return grow(length, size);
    }

    // Looks at one unit of the document.
    Stop unit(char32_t c) {
        if (c == '\n') ++m_line;
        const qint64 w = m_unitBytes;
        switch (m_state) {
        case State::Text:
            // "]]>" may not stand in text. The reader says so when it gets the three at once,
            // but not when a piece ends between them: the scanner sees them wherever they fall.
            if (c == '>' && m_brackets >= 2) return Stop::CDataEndInText;
            m_brackets = c == ']' ? m_brackets + 1 : 0;
            if (c == '<') {
                m_state = State::Lt;
                m_markup = w;
                return Stop::None;
            }
            if (c == '&') {
                m_refReturn = State::Text;
                m_state = State::Ref;
                m_name.clear();
            }
            return grow(&m_text, w);
        case State::Ref: {
            qint64* length = m_refReturn == State::Text ? &m_text : &m_markup;
            if (c == ';') {
                m_state = m_refReturn;
                const Stop s = reference(length);
                if (s != Stop::None) return s;
                return grow(length, w);
            }
            if ((isNameChar(c) || (c == '#' && m_name.isEmpty())) && m_name.size() < 256) {
                m_name.append(QChar(char16_t(c < 0x10000 ? c : 0xFFFD)));
                return grow(length, w);
            }
            // Not a reference after all (the reader will say so): take the unit as it comes.
            m_state = m_refReturn;
            return unit(c);
        }
        case State::Lt:
            if (c == '!') {
                m_state = State::Bang;
                m_keyword.clear();
            } else if (c == '?') {
                m_state = State::PI;
                m_last = 0;
            } else {
                // A start or end tag: the text before it is over.
                m_state = State::Tag;
                m_text = 0;
            }
            return grow(&m_markup, w);
        case State::Bang:
            m_keyword.append(QChar(char16_t(c < 0x10000 ? c : 0xFFFD)));
            if (m_keyword == u"--") {
                m_state = State::Comment;
                m_last = m_last2 = 0;
            } else if (m_keyword == u"[CDATA[") {
                m_state = State::CData;
                m_last = m_last2 = 0;
            } else if (m_keyword == u"DOCTYPE") {
                m_state = State::Doctype;
            } else if (!QStringLiteral("--").startsWith(m_keyword) &&
                       !QStringLiteral("[CDATA[").startsWith(m_keyword) &&
                       !QStringLiteral("DOCTYPE").startsWith(m_keyword)) {
                m_state = State::Tag; // something the reader will refuse
            }
            return grow(&m_markup, w);
        case State::Tag:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::TagQuote;
            } else if (c == '>') {
                m_state = State::Text;
            }
            return grow(&m_markup, w);
        case State::TagQuote:
            if (c == m_quote) {
                m_state = State::Tag;
            } else if (c == '&') {
                m_refReturn = State::TagQuote;
                m_state = State::Ref;
                m_name.clear();
            }
            return grow(&m_markup, w);
        case State::Comment:
            if (c == '>' && m_last == '-' && m_last2 == '-') m_state = State::Text;
            m_last2 = m_last;
            m_last = c;
            return grow(&m_markup, w);
        case State::CData:
            if (c == '>' && m_last == ']' && m_last2 == ']') m_state = State::Text;
            m_last2 = m_last;
            m_last = c;
            // Character data: the reader may join it with the text around it.
            if (const Stop s = grow(&m_text, w); s != Stop::None) return s;
            return grow(&m_markup, w);
        case State::PI:
            if (c == '>' && m_last == '?') m_state = State::Text;
            m_last = c;
            return grow(&m_markup, w);
        case State::Doctype:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::DoctypeQuote;
            } else if (c == '[') {
                m_state = State::Subset;
            } else if (c == '>') {
                m_state = State::Text;
                if (const Stop s = grow(&m_markup, w); s != Stop::None) return s;
                return Stop::DoctypeEnd;
            }
            return grow(&m_markup, w);
        case State::DoctypeQuote:
            if (c == m_quote) m_state = State::Doctype;
            return grow(&m_markup, w);
        case State::Subset:
            if (c == ']') {
                m_state = State::Doctype;
            } else if (c == '<') {
                m_state = State::SubsetLt;
            } else if (c == '%') {
                m_percentReturn = State::Subset;
                m_state = State::Percent;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::SubsetQuote;
            }
            return grow(&m_markup, w);
        case State::SubsetQuote:
            if (c == m_quote) m_state = State::Subset;
            return grow(&m_markup, w);
        case State::SubsetLt:
            if (c == '!') {
                m_state = State::SubsetBang;
                m_keyword.clear();
            } else if (c == '?') {
                m_state = State::SubsetPI;
                m_last = 0;
            } else {
                m_state = State::SubsetDecl;
            }
            return grow(&m_markup, w);
        case State::SubsetBang:
            if (m_keyword.isEmpty() && c == '-') {
                m_keyword = QStringLiteral("-");
            } else if (m_keyword == u"-" && c == '-') {
                m_state = State::SubsetComment;
                m_last = m_last2 = 0;
            } else if (c >= 'A' && c <= 'Z' && m_keyword.size() < 16) {
                m_keyword.append(QChar(char16_t(c)));
            } else {
                // Attribute defaults would be applied to elements (and expand entities) where no
                // count sees them.
                if (m_keyword == u"ATTLIST") return Stop::DoctypeRefused;
                m_state = State::SubsetDecl;
                return unit(c);
            }
            return grow(&m_markup, w);
        case State::SubsetDecl:
            if (c == '>') {
                m_state = State::Subset;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::SubsetDeclQuote;
            } else if (c == '%') {
                m_percentReturn = State::SubsetDecl;
                m_state = State::Percent;
            }
            return grow(&m_markup, w);
        case State::SubsetDeclQuote:
            if (c == m_quote) {
                m_state = State::SubsetDecl;
            } else if (c == '%') {
                m_percentReturn = State::SubsetDeclQuote;
                m_state = State::Percent;
            }
            return grow(&m_markup, w);
        case State::SubsetComment:
            if (c == '>' && m_last == '-' && m_last2 == '-') m_state = State::Subset;
            m_last2 = m_last;
            m_last = c;
            return grow(&m_markup, w);
        case State::SubsetPI:
            if (c == '>' && m_last == '?') m_state = State::Subset;
            m_last = c;
            return grow(&m_markup, w);
        case State::Percent:
            // A parameter entity reference: its declarations would be read again at each use.
            if (isNameStart(c)) return Stop::DoctypeRefused;
            m_state = m_percentReturn;
            return unit(c);
        }
        return Stop::None;
    }

    State m_state = State::Text;
    State m_refReturn = State::Text;
    State m_percentReturn = State::Subset;
    int m_unitBytes = 0;
    bool m_bigEndian = false;
    unsigned char m_partial[4] = {};
    int m_partialSize = 0;
    char32_t m_quote = 0, m_last = 0, m_last2 = 0;
    int m_brackets = 0; // the ']' just before, in text
    QString m_name, m_keyword;
    qint64 m_text = 0;   // the current text, in bytes, with what its references add
    qint64 m_markup = 0; // the current tag, comment, declaration ...
    qint64 m_expansion = 0;
    qint64 m_line = 1;
    QHash<QString, qint64> m_sizes;
};

XmlInput::XmlInput(QByteArray bytes, qsizetype piece)
    : m_scanner(std::make_unique<Scanner>()), m_memory(std::move(bytes)), m_piece(piece) {}

XmlInput::XmlInput(int fd) : m_scanner(std::make_unique<Scanner>()), m_fd(fd) {}

XmlInput::~XmlInput() = default;

void XmlInput::fail(FailureKind kind, qint64 line, const QString& details) {
    if (!m_failure) m_failure = ImportFailure{kind, line, details, {}, 0};
}

bool XmlInput::feed() {
    if (m_pending.isEmpty()) {
        const qsizetype piece =
            m_piece > 0 ? m_piece : qBound<qsizetype>(PieceBytes, m_scanner->current(), MaxTokenBytes);
        if (m_fd >= 0) {
            // The first piece holds the four bytes that tell the encoding, unless the file is shorter.
            m_pending.resize(piece);
            qsizetype have = 0;
            for (;;) {
                const ssize_t got = ::read(m_fd, m_pending.data() + have, size_t(piece - have));
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) {
                    m_failure = ImportFailure{FailureKind::CannotOpen,
                                              0,
                                              QString::fromLocal8Bit(std::strerror(errno)),
                                              {},
                                              logbook::DeviceIO};
                    return false;
                }
                have += got;
                if (got == 0 || m_bytesRead > 0 || have >= 4) break;
            }
            m_pending.truncate(have);
        } else {
            // The first piece holds the four bytes that tell the encoding here too.
            m_pending = m_memory.mid(m_memoryPos, m_memoryPos == 0 ? qMax<qsizetype>(piece, 4) : piece);
            m_memoryPos += m_pending.size();
        }
        if (m_pending.isEmpty()) {
            m_sourceDone = true;
            // What is left of a unit the document ends in: the reader tells it is cut.
            if (!m_carry.isEmpty()) m_xml.addData(std::exchange(m_carry, QByteArray()));
            return false;
        }
        m_bytesRead += m_pending.size();
        if (m_bytesRead > MaxInputBytes) { // a file that grew while it was read
            fail(FailureKind::TooLarge, 0);
            return false;
        }
    }
    const Scanner::Result r = m_scanner->scan(m_pending.constData(), m_pending.size());
    switch (r.stop) {
    case Scanner::Stop::TooLong: fail(FailureKind::TextTooLong, m_scanner->line()); return false;
    case Scanner::Stop::TooMuchExpansion: fail(FailureKind::TooMuchExpansion, m_scanner->line()); return false;
    case Scanner::Stop::DoctypeRefused: fail(FailureKind::DoctypeNotRead, m_scanner->line()); return false;
    case Scanner::Stop::CDataEndInText:
        fail(FailureKind::NotWellFormed, m_scanner->line(), QStringLiteral("Sequence ']]>' not allowed in content."));
        return false;
    case Scanner::Stop::DoctypeEnd:
    case Scanner::Stop::None: break;
    }
    // Up to the end of a document type declaration the reader reads alone first, so that the
    // scanner knows the entities' sizes before it looks at the references that follow. The
    // reader gets whole units only: it cannot take a unit of UTF-16 in two pieces.
    QByteArray piece = m_carry + m_pending.left(r.bytes);
    m_pending.remove(0, r.bytes);
    const int unit = qMax(1, m_scanner->unitBytes());
    const qsizetype whole = piece.size() - piece.size() % unit;
    m_carry = piece.mid(whole);
    piece.truncate(whole);
    m_xml.addData(piece);
    return true;
}

QXmlStreamReader::TokenType XmlInput::readNext() {
    for (;;) {
        if (m_failure) return QXmlStreamReader::Invalid;
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_sourceDone) {
                feed();
                continue;
            }
            fail(FailureKind::NotWellFormed, m_xml.lineNumber(), m_xml.errorString());
            return token;
        }
        if (token == QXmlStreamReader::DTD) m_scanner->setEntities(m_xml.entityDeclarations());
        if (token == QXmlStreamReader::StartElement && ++m_depth > MaxDepth) {
            fail(FailureKind::TooDeep, m_xml.lineNumber());
            return QXmlStreamReader::Invalid;
        }
        if (token == QXmlStreamReader::EndElement) --m_depth;
        return token;
    }
}

int openUddf(const QString& path, ImportFailure* failure) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        int code = logbook::DeviceIO;
        switch (error) {
        case ENOENT: code = logbook::FileNotFound; break;
        case ENOTDIR: code = logbook::PathNotFound; break;
        case EACCES:
        case EPERM: code = logbook::PermissionDenied; break;
        case ENAMETOOLONG: code = logbook::BadFileName; break;
        case ELOOP: code = logbook::PathFileAccess; break;
        default: break;
        }
        *failure = ImportFailure{FailureKind::CannotOpen, 0, QString::fromLocal8Bit(std::strerror(error)), {}, code};
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *failure = ImportFailure{
            FailureKind::CannotOpen, 0, QString::fromLocal8Bit(std::strerror(errno)), {}, logbook::DeviceIO};
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        logbook::FileKind kind = logbook::FileKind::Other;
        if (S_ISFIFO(st.st_mode))
            kind = logbook::FileKind::Pipe;
        else if (S_ISCHR(st.st_mode))
            kind = logbook::FileKind::CharacterDevice;
        else if (S_ISBLK(st.st_mode))
            kind = logbook::FileKind::BlockDevice;
        else if (S_ISSOCK(st.st_mode))
            kind = logbook::FileKind::Socket;
        *failure = ImportFailure{FailureKind::NotAFile, 0, {}, {}, S_ISDIR(st.st_mode) ? 0 : int(kind)};
        ::close(fd);
        return -1;
    }
    if (st.st_size > MaxInputBytes) {
        *failure = ImportFailure{FailureKind::TooLarge, 0, {}, {}, 0};
        ::close(fd);
        return -1;
    }
    // A regular file never blocks; reads go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace uddf
