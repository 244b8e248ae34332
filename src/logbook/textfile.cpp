#include "logbook/textfile.h"

#include "logbook/change.h"
#include "logbook/fileops.h"

#include <QFile>

#include <dirent.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook {

// ---------------------------------------------------------------------------------------------
// Windows-1252

namespace {

// Bytes 80..9F; the five the code page leaves undefined map to the C1 control of that number.
constexpr std::array<char16_t, 32> High1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
};

// The byte for a UTF-16 unit, or -1.
int byteFor(char16_t c) {
    // ASCII and A0 to FF have the same number in both codes. Anything else must stand in the
    // table: U+2019 is at index 18, so its byte is 0x80 + 18 = 0x92. U+0080 is not there, because
    // byte 80 is the euro sign, and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < int(High1252.size()); ++i)
        if (High1252[i] == c) return 0x80 + i;
    return -1;
}

} // namespace

qsizetype firstUnencodable(QStringView text) {
    // The index counts UTF-16 units; a character outside the basic plane is reported at its high
    // surrogate.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (byteFor(text[i].unicode()) < 0) return i;
    return -1;
}

qsizetype firstLineBreak(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isLineBreak(text[i].unicode())) return i;
    return -1;
}

QString composed(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

QByteArray encode1252(QStringView text, bool* ok) {
    // One unit gives exactly one byte, so the size is known beforehand and the loop fills every
    // place left uninitialized.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    bool good = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byteFor(text[i].unicode());
        good = good && b >= 0;
        // The '?' only keeps the length right; the caller learns of the loss through ok alone.
        bytes[i] = char(b < 0 ? '?' : b);
    }
    if (ok) *ok = good;
    return bytes;
}

QString decode1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Unsigned first: with a signed char, bytes from 80 on would be negative and miss both the
        // range test and the table index.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? QChar(High1252[b - 0x80]) : QChar(b);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Names whatever their bytes

namespace {

// A byte of a name that is no part of a valid UTF-8 sequence stands as EscapeBase + byte.
constexpr char16_t EscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at bytes[i] (no overlong form, no surrogate, nothing
// beyond U+10FFFF), or 0.
int sequenceAt(QByteArrayView bytes, qsizetype i) {
    const auto at = [&bytes](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80) return 1;
    int n = 0;
    char32_t c = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + n > bytes.size()) return 0;
    for (int k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (at(i + k) & 0x3F);
    }
    return c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0 : n;
}

// Whether name[i] stands for a byte: a lone second half of a UTF-16 pair in the range the
// bytes 80 to FF take.
bool isForeignByte(QStringView name, qsizetype i) {
    const char16_t c = name[i].unicode();
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF && !(i > 0 && name[i - 1].isHighSurrogate());
}

// Whether every half of a UTF-16 pair is in its pair, but for the units that stand for bytes.
bool isWholeName(QStringView name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (name[i].isSurrogate() && !isForeignByte(name, i))
            return false;
    }
    return true;
}

} // namespace

QString nameFromNative(QByteArrayView native) {
    QString name;
    name.reserve(native.size());
    qsizetype from = 0; // the start of the valid run not yet decoded
    for (qsizetype i = 0; i < native.size();) {
        if (const int n = sequenceAt(native, i)) {
            i += n;
            continue;
        }
        name += QString::fromUtf8(native.sliced(from, i - from));
        name += QChar(char16_t(EscapeBase + static_cast<unsigned char>(native[i])));
        from = ++i;
    }
    if (from == 0) return QString::fromUtf8(native);
    name += QString::fromUtf8(native.sliced(from));
    return name;
}

bool hasForeignBytes(QStringView name) {
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isForeignByte(name, i)) return true;
    return false;
}

QString shownName(const QString& name) {
    if (!hasForeignBytes(name)) return name;
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (isForeignByte(name, i)) shown[i] = QChar::ReplacementCharacter;
    return shown;
}

QDateTime lastModified(const QString& fileName) {
    struct stat st;
    if (::stat(fileops::nativeName(fileName).constData(), &st) != 0) return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

// ---------------------------------------------------------------------------------------------
// Names and operating-system failures

namespace fileops {

QByteArray nativeName(const QString& name) {
    if (!hasForeignBytes(name)) return QFile::encodeName(name);
    QByteArray native;
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isForeignByte(name, i)) continue;
        native += QStringView(name).sliced(from, i - from).toUtf8();
        native += char(name[i].unicode() - EscapeBase);
        from = i + 1;
    }
    return native + QStringView(name).sliced(from).toUtf8();
}

QString directoryPart(const QString& name) {
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash < 0) return QStringLiteral(".");
    // For "/a.dat" the part before the slash is empty, which would not name the root folder.
    if (slash == 0) return QStringLiteral("/");
    return name.left(slash);
}

QString lastPart(const QString& name) { return name.mid(name.lastIndexOf(u'/') + 1); }

// A name with a base that starts with a dot (".prima.dat") is a file like any other.
void checkName(const QString& name) {
    if (name.isEmpty() || name.endsWith(u'/') || name.contains(QChar(0))) throw Failure(BadFileName, name);
    const QString last = lastPart(name);
    if (last.startsWith(u'.') && last.indexOf(u'.', 1) < 0) throw Failure(BadFileName, name);
    // Half of a UTF-16 pair names no file (but for those that stand for a name's bytes).
    if (!isWholeName(name)) throw Failure(BadFileName, name);
    if (nativeName(last).size() > NAME_MAX) throw Failure(BadFileName, name);
}

Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

int codeFor(int error, const QString& name, int fallback) {
    switch (error) {
    case ENOENT: {
        struct stat st;
        const bool dirThere = ::stat(nativeName(directoryPart(name)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        return dirThere ? FileNotFound : PathNotFound;
    }
    case ENOTDIR: return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DiskFull;
    case EIO: return DeviceIO;
    case EISDIR:
    case ELOOP:
    case EBUSY: return PathFileAccess;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL: return BadFileName;
    default: return fallback;
    }
}

void fail(int error, const QString& name, int fallback) { throw Failure(codeFor(error, name, fallback), name); }

namespace {

FileKind kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISCHR(mode)) return FileKind::CharacterDevice;
    if (S_ISBLK(mode)) return FileKind::BlockDevice;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

} // namespace

void failNotAFile(mode_t mode, const QString& name) {
    // A folder has a code of its own; for other kinds the Failure also carries the FileKind as a
    // number.
    if (S_ISDIR(mode)) throw Failure(PathFileAccess, name);
    throw Failure(NotAFile, name, int(kindOf(mode)));
}

bool mayWrite(int dir, const QByteArray& path) {
    // On false, errno still holds the reason, and OutFile's constructor passes it on to fail().
    return ::faccessat(dir < 0 ? AT_FDCWD : dir, path.constData(), W_OK, AT_EACCESS) == 0;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write() may take only a part: of 10 bytes it may accept 4, and the next turn offers the
        // other 6. A call interrupted by a signal is repeated. Empty bytes succeed without a call.
        const ssize_t w = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += w;
    }
    return true;
}

void rewriteInPlace(int dir, const QByteArray& path, const QByteArray& bytes, const QString& shownName) {
    // Never through a link, and only a regular file: opened for writing, not yet truncated,
    // then looked at.
    Descriptor d(::openat(dir < 0 ? AT_FDCWD : dir, path.constData(),
                          O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (d.fd < 0) fail(errno, shownName, PermissionDenied);
    struct stat st;
    if (::fstat(d.fd, &st) != 0) fail(errno, shownName, DeviceIO);
    if (!S_ISREG(st.st_mode)) failNotAFile(st.st_mode, shownName);
    if (::ftruncate(d.fd, 0) != 0) fail(errno, shownName, DeviceIO);
    if (!writeAll(d.fd, bytes)) fail(errno, shownName, DeviceIO);
    // A file system that allocates late (or a quota) refuses here, not at the write.
    if (::fsync(d.fd) != 0 && errno != EINVAL) fail(errno, shownName, DeviceIO);
    if (::close(d.release()) != 0) fail(errno, shownName, DeviceIO);
}

} // namespace fileops

using namespace fileops;

// ---------------------------------------------------------------------------------------------
// Writing

QByteArray quotedLine(const QList<QByteArray>& texts) {
    QByteArray line;
    // The texts a"b and an empty one give "a""b","" and the line end; an empty list gives the line
    // end alone.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0) line += ',';
        line += '"';
        for (const char c : texts[i]) {
            if (c == '"') line += '"'; // a quote inside a text is written doubled
            line += c;
        }
        line += '"';
    }
    line += "\r\n";
    return line;
}

QByteArray zonedLine(const QList<QByteArray>& texts) {
    constexpr qsizetype Zone = PrintZone;
    QByteArray line;
    qsizetype column = 1; // the column the next byte goes to
    for (qsizetype i = 0; i < texts.size(); ++i) {
        line += texts[i];
        column += texts[i].size();
        if (i + 1 < texts.size()) {
            // up to the first zone start after the text: column 14k + 1
            const qsizetype next = Zone * ((column - 1) / Zone + 1) + 1;
            // Bytes count as columns, since Windows-1252 has one per character. After "abc" the
            // column is 4 and the next zone starts at 15: 11 blanks. A text of 14 bytes ends with
            // the column at 15, already a zone start, yet moves on to 29, so at least one blank
            // parts two texts. The last text gets no blanks.
            line.append(next - column, ' ');
            column = next;
        }
    }
    line += "\r\n";
    return line;
}

namespace {

QList<QByteArray> encodeAll(const QString& fileName, const QStringList& texts) {
    QList<QByteArray> bytes;
    bytes.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Composed before the checks: an "e" with a separate combining accent would be refused as
        // unencodable, though its composed letter has a byte.
        const QString text = composed(texts[i]);
        if (firstLineBreak(text) >= 0) throw Failure(LineEndInText, fileName, int(i));
        bool ok = false;
        bytes.append(encode1252(text, &ok));
        if (!ok) throw Failure(Unencodable, fileName, int(i));
    }
    return bytes;
}

} // namespace

QByteArray quotedRecord(const QString& fileName, const QStringList& texts) {
    return quotedLine(encodeAll(fileName, texts));
}

QByteArray zonedRecord(const QString& fileName, const QStringList& texts) {
    return zonedLine(encodeAll(fileName, texts));
}

OutFile::OutFile(const QString& fileName) : m_name(fileName) {
    checkName(fileName);
    const QByteArray folder = nativeName(directoryPart(fileName));
    struct stat st;
    if (::stat(folder.constData(), &st) != 0) fail(errno, fileName, PathNotFound);
    if (!S_ISDIR(st.st_mode)) throw Failure(PathNotFound, fileName);
    const QByteArray native = nativeName(fileName);
    // A symbolic link at the name is replaced by the file (the folder must take it), never
    // written through.
    if (::lstat(native.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        if (!S_ISREG(st.st_mode)) failNotAFile(st.st_mode, fileName);
        if (!mayWrite(-1, native)) fail(errno, fileName, PermissionDenied);
    } else if (!mayWrite(-1, folder)) {
        fail(errno, fileName, PermissionDenied);
    }
}

OutFile::~OutFile() = default;
OutFile::OutFile(OutFile&&) noexcept = default;
OutFile& OutFile::operator=(OutFile&&) noexcept = default;

void OutFile::checkOpen() const {
    if (!m_open) throw Failure(BadHandle, m_name);
}

void OutFile::writeQuotedLine(const QStringList& texts) {
    checkOpen();
    // The record is complete before it is appended: a text that is refused throws first and leaves
    // the earlier lines as they were.
    m_bytes += quotedRecord(m_name, texts);
}

void OutFile::writeZonedLine(const QStringList& texts) {
    checkOpen();
    m_bytes += zonedRecord(m_name, texts);
}

void OutFile::commit() {
    checkOpen();
    // Closed before the first step that can throw, so a failed commit cannot be tried again with
    // the same object.
    m_open = false;
    // The lock is declared before the change and is therefore destroyed after it.
    FolderLock lock(directoryPart(m_name), m_name);
    Change change(lock);
    change.replace(lastPart(m_name), m_bytes);
    change.commit();
}

// ---------------------------------------------------------------------------------------------
// Reading

InFile::InFile(const QString& fileName) : m_name(fileName) {
    checkName(fileName);
    Descriptor d;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the pipe is then
    // refused below. O_NOCTTY keeps a terminal from becoming the controlling one.
    d.fd = ::open(nativeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (d.fd < 0) fail(errno, fileName, PathFileAccess);
    struct stat st;
    // Asked of the descriptor, not the name, so the file checked is the file read even if the name
    // is replaced meanwhile.
    if (::fstat(d.fd, &st) != 0) fail(errno, fileName, DeviceIO);
    if (!S_ISREG(st.st_mode)) failNotAFile(st.st_mode, fileName);
    // Compared before any arithmetic: a size near the largest off_t must not overflow.
    if (st.st_size > MaxBytes) throw Failure(FileTooLarge, fileName);

    // One byte more than the reader takes: a file that has grown since fstat() is seen.
    constexpr qsizetype Limit = MaxBytes + 1;
    QByteArray bytes;
    // The spare byte leaves room for the read that finds the end: a file of 100 bytes gets 101,
    // and the second read asks for one byte and returns 0. If the file has grown, that byte fills
    // and the buffer doubles to 202.
    bytes.resize(qMax<qsizetype>(1, qsizetype(st.st_size) + 1));
    qsizetype got = 0;
    while (got < Limit) {
        // Keeps the length asked for above zero; a read of zero bytes would return 0 and pass for
        // the end of the file.
        if (got == bytes.size()) bytes.resize(qMin(Limit, bytes.size() * 2));
        // Through a buffer of known size, so that the fortified read() checks every length.
        char chunk[65536];
        const ssize_t r = ::read(d.fd, chunk, size_t(qMin<qsizetype>(qsizetype(sizeof chunk), bytes.size() - got)));
        if (r < 0) {
            if (errno == EINTR) continue;
            fail(errno, fileName, DeviceIO);
        }
        if (r == 0) break;
        std::memcpy(bytes.data() + got, chunk, size_t(r));
        got += r;
    }
    if (got > MaxBytes) throw Failure(FileTooLarge, fileName);
    bytes.truncate(got);
    setBytes(std::move(bytes));
}

InFile InFile::fromBytes(QByteArray bytes, const QString& fileName) {
    InFile f;
    f.m_name = fileName;
    // Measured before the cut at byte 26, as for a file on disk: what follows that byte counts
    // towards the limit.
    if (bytes.size() > MaxBytes) throw Failure(FileTooLarge, fileName);
    f.setBytes(std::move(bytes));
    return f;
}

void InFile::setBytes(QByteArray bytes) {
    // Old editors end a text with byte 26; nothing from it on is part of the text.
    const qsizetype eot = bytes.indexOf('\x1a');
    if (eot >= 0) bytes.truncate(eot);
    m_bytes = std::move(bytes);
    m_pos = 0;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

} // namespace

Value InFile::readItem() {
    const char* const data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    qsizetype pos = m_pos;

    while (pos < size && (isBlank(data[pos]) || isLineEnd(data[pos]))) ++pos;
    if (pos >= size) {
        m_pos = pos;
        throw Failure(PastEnd, m_name);
    }

    Value value;
    if (data[pos] == '"') {
        // A quoted text ends at a quote followed (after blanks) by a comma, a line end or the
        // end of the data. A doubled quote stands for one quote; any other quote is kept as
        // part of the text, as older files hold them unescaped. Without a closing quote the
        // text ends with its line.
        QByteArray text;
        ++pos;
        while (pos < size) {
            const char c = data[pos];
            if (c == '"') {
                if (pos + 1 < size && data[pos + 1] == '"') {
                    text += '"';
                    pos += 2;
                    continue;
                }
                qsizetype after = pos + 1;
                while (after < size && isBlank(data[after])) ++after;
                if (after >= size || data[after] == ',' || isLineEnd(data[after])) {
                    ++pos;
                    break;
                }
                text += '"';
                ++pos;
                continue;
            }
            if (isLineEnd(c)) break;
            text += c;
            ++pos;
        }
        value = Value::text(decode1252(text));
    } else if (data[pos] == ',') {
        m_pos = pos + 1;
        return Value::empty();
    } else {
        const qsizetype start = pos;
        while (pos < size && data[pos] != ',' && !isBlank(data[pos]) && !isLineEnd(data[pos])) ++pos;
        const QString run = decode1252(QByteArrayView(data + start, pos - start));
        if (const auto number = parseNumber(run))
            value = Value::number(*number);
        else
            value = Value::text(run);
    }

    // Behind the item: blanks, then one comma or one line end.
    while (pos < size && isBlank(data[pos])) ++pos;
    if (pos < size) {
        if (data[pos] == ',' || data[pos] == '\n') {
            ++pos;
        } else if (data[pos] == '\r') {
            ++pos;
            if (pos < size && data[pos] == '\n') ++pos;
        }
    }
    m_pos = pos;
    return value;
}

QList<Value> InFile::readItems(int n) {
    QList<Value> values;
    values.reserve(qMax(n, 0));
    for (int i = 0; i < n; ++i) values.append(readItem());
    return values;
}

// ---------------------------------------------------------------------------------------------
// Deleting

void deleteFile(const QString& fileName) {
    // The name is checked while still whole; the change then gets only its last part, as the lock
    // already stands for the folder.
    checkName(fileName);
    FolderLock lock(directoryPart(fileName), fileName);
    Change change(lock);
    change.remove(lastPart(fileName), Removal::Delete);
    change.commit();
}

// ---------------------------------------------------------------------------------------------
// Finding and listing names

QString existingName(const QString& fileName) {
    if (fileName.isEmpty() || fileName.contains(QChar(0))) return fileName;
    struct stat st;
    if (::lstat(nativeName(fileName).constData(), &st) == 0) return fileName;
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const QString folder = directoryPart(fileName);
    const QString last = fileName.mid(slash + 1);
    // Of "PROVA.GRF" and "prova.GRF", the profile of "prova.dat" is the second: the name with
    // the fewest letters in another case, then the first in code-unit order.
    const auto differences = [&last](const QString& name) {
        qsizetype n = 0;
        for (qsizetype i = 0; i < name.size() && i < last.size(); ++i) n += name[i] != last[i];
        return n + qAbs(name.size() - last.size());
    };
    QString found;
    qsizetype foundDifferences = 0;
    if (DIR* dir = ::opendir(nativeName(folder).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = nameFromNative(entry->d_name);
            if (name.compare(last, Qt::CaseInsensitive) != 0) continue;
            const qsizetype d = differences(name);
            if (found.isEmpty() || d < foundDifferences || (d == foundDifferences && name < found)) {
                found = name;
                foundDifferences = d;
            }
        }
        ::closedir(dir);
    }
    if (found.isEmpty()) return fileName;
    return slash < 0 ? found : fileName.left(slash + 1) + found;
}

} // namespace logbook
