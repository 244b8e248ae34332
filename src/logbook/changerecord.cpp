/*
 * Writes and reads the text record that says which files a change replaces, adds or removes. A
 * record is a header line with its version, one line per step with fields parted by blanks, and an
 * end line with the number of steps and a checksum of all that precedes it. readRecord() first
 * proves the text whole by that end line, then checks each step and refuses the entire record if
 * one is wrong. Version 2 knows files by size and checksum, version 1 by inode. The random names
 * of temporary files are made and recognised here too.
 */
#include "logbook/changerecord.h"

#include "logbook/change.h"

#include <QList>
#include <QRandomGenerator>

#include <unordered_set>

#include <zlib.h>

namespace logbook {

namespace journal {

// The name is random but not checked for being free; Folder::create() does that by opening it
// exclusively. hasSuffix() accepts exactly these 36 characters, so the two must change together.
QByteArray freshName(QByteArrayView prefix) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = prefix.toByteArray();
    for (qsizetype i = 0; i < SuffixLength; ++i) name += Letters[QRandomGenerator::global()->bounded(36)];
    return name;
}

bool hasSuffix(QByteArrayView name, QByteArrayView prefix) {
    // The length must match exactly, so a longer file name that merely begins with the prefix is
    // not taken for the program's own.
    if (!name.startsWith(prefix) || name.size() != prefix.size() + SuffixLength) return false;
    for (const char c : name.sliced(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool isRecordName(QByteArrayView name) { return hasSuffix(name, RecordPrefix); }

// Continues an earlier checksum: checksum(checksum(a), b) equals the checksum of a and b joined,
// which lets a file be read in chunks.
quint32 checksum(quint32 crc, QByteArrayView more) {
    uLong c = crc;
    // zlib takes a length of uInt: more than 1 GiB goes in pieces.
    const char* data = more.data();
    qsizetype left = more.size();
    // Empty input skips the loop and returns crc unchanged; crc32() given a null pointer would
    // return its start value and lose what came before.
    while (left > 0) {
        // For 2.5 GiB the pieces are 1, 1 and 0.5 GiB.
        const uInt n = uInt(qMin<qsizetype>(left, qsizetype(1) << 30));
        c = ::crc32(c, reinterpret_cast<const Bytef*>(data), n);
        data += n;
        left -= n;
    }
    return quint32(c);
}

quint32 checksum(QByteArrayView bytes) { return checksum(quint32(::crc32(0L, Z_NULL, 0)), bytes); }

// Must agree with Folder::identity(), which reaches the same size and checksum chunk by chunk; a
// record's identities are compared with those of files on the disk.
Identity Identity::of(QByteArrayView bytes, Kind kind) {
    Identity id;
    id.size = quint64(bytes.size());
    id.crc = checksum(bytes);
    id.kind = kind;
    return id;
}

namespace {

constexpr QByteArrayView Header1("abissol-book change 1\n");
constexpr QByteArrayView Header2("abissol-book change 2\n");

// A lone "-" stands for no name. Percent encoding turns blanks and line ends inside a name into
// codes such as %20, so that splitting a line at blanks is unambiguous.
QByteArray encodedName(const QByteArray& name) { return name.isEmpty() ? "-" : name.toPercentEncoding(); }

// name as encodedName() gives it, appended.
void appendName(QByteArray* out, QByteArrayView name) {
    if (name.isEmpty()) {
        out->append('-');
        return;
    }
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : name) {
        // Unsigned, because a plain char may be negative above 127 and the shift would then give
        // an index outside Hex. The byte 0xE8 becomes "%E8".
        const uchar u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~') {
            out->append(c);
        } else {
            out->append('%');
            out->append(Hex[u >> 4]);
            out->append(Hex[u & 15]);
        }
    }
}

// Zero means that there is no inode, and is written "-"; the reader refuses a literal "0".
QByteArray number(quint64 n) { return n == 0 ? QByteArray("-") : QByteArray::number(n); }

// Padded to a fixed width, since the reader insists on eight digits: 0x1a2b is written "00001a2b".
QByteArray hex8(quint32 n) { return QByteArray::number(n, 16).rightJustified(8, '0'); }

// A file of 1200 bytes with checksum 0x1a2b is written "f1200:00001a2b", and a link with the same
// values begins with "l".
void appendIdentity(QByteArray* out, const Identity& id) {
    if (id.kind == Identity::Kind::None) {
        out->append('-');
        return;
    }
    out->append(id.kind == Identity::Kind::File ? 'f' : 'l');
    out->append(QByteArray::number(id.size));
    out->append(':');
    out->append(hex8(id.crc));
}

bool endsWith(const QByteArray& name, const char* extension) {
    const qsizetype n = qsizetype(qstrlen(extension));
    // Strictly longer than the extension, so a bare ".dat" does not pass, while "X.DAT" does.
    return name.size() > n && name.right(n).compare(extension, Qt::CaseInsensitive) == 0;
}

bool isOneOf(const QByteArray& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name.compare(n, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A name this program gives the files of a step of that kind.
bool isStepName(StepKind kind, const QByteArray& name) {
    // A decoded field may contain anything: "..%2Fx.dat" becomes "../x.dat", which would reach
    // outside the folder. A slash, a zero byte or a leading dot therefore rules the name out.
    if (name.isEmpty() || name.contains('\0') || name.contains('/') || name.startsWith('.')) return false;
    const bool dive = endsWith(name, ".dat") || endsWith(name, ".grf");
    // The kinds differ in what they may touch: "filstamp" can only be replaced, and the two .dot
    // files can be replaced or added but never removed.
    switch (kind) {
    case StepKind::Replace: return dive || isOneOf(name, {"attrezza.dot", "datiper.dot", "filstamp"});
    case StepKind::Add: return dive || isOneOf(name, {"attrezza.dot", "datiper.dot"});
    case StepKind::New:
    case StepKind::Remove: return dive;
    }
    return false;
}

} // namespace

// This header, the lines of appendStepLine() and then recordEnd() make the same bytes as
// recordBytes(), so a record can also be written piece by piece with a running checksum.
QByteArrayView recordHeader() { return Header2; }

// readRecord() goes by position and number of fields: six for replace, four for the other kinds. A
// field added or moved here has to change there, under a new version.
void appendStepLine(QByteArray* out, const StepLine& s) {
    switch (s.kind) {
    case StepKind::Replace:
        out->append("replace ");
        appendName(out, s.temp);
        out->append(' ');
        appendName(out, s.name);
        out->append(' ');
        appendName(out, s.kept);
        out->append(' ');
        appendIdentity(out, s.fresh);
        out->append(' ');
        appendIdentity(out, s.old);
        break;
    case StepKind::New:
    case StepKind::Add:
        out->append(s.kind == StepKind::New ? "new " : "add ");
        appendName(out, s.temp);
        out->append(' ');
        appendName(out, s.name);
        out->append(' ');
        appendIdentity(out, s.fresh);
        break;
    case StepKind::Remove:
        out->append("remove ");
        appendName(out, s.name);
        out->append(' ');
        appendIdentity(out, s.old);
        out->append(s.trash ? " trash" : " delete");
        break;
    }
    out->append('\n');
}

// crcBefore covers the header and every step line with its line end, but not the end line itself.
// Two steps with checksum 0x1a2b give "end 2 00001a2b".
QByteArray recordEnd(std::size_t steps, quint32 crcBefore) {
    return "end " + QByteArray::number(qulonglong(steps)) + ' ' + hex8(crcBefore) + '\n';
}

QByteArray recordBytes(const std::vector<RecordStep>& steps) {
    QByteArray out = Header2.toByteArray();
    // An estimate that only saves reallocations; longer names still fit.
    out.reserve(qsizetype(steps.size()) * 80 + 64);
    for (const RecordStep& s : steps) appendStepLine(&out, {s.kind, s.temp, s.name, s.kept, s.fresh, s.old, s.trash});
    out += recordEnd(steps.size(), checksum(out));
    return out;
}

// The older form records inodes in place of contents, so its replace line has seven fields and not
// six.
QByteArray recordBytesVersion1(const std::vector<RecordStep>& steps) {
    QByteArray out = Header1.toByteArray();
    for (const RecordStep& s : steps) {
        switch (s.kind) {
        case StepKind::Replace:
            out += "replace " + encodedName(s.temp) + ' ' + number(s.tempInode) + ' ' + encodedName(s.name) + ' ' +
                   encodedName(s.kept) + ' ' + number(s.keptInode) + ' ' + number(s.oldInode) + '\n';
            break;
        case StepKind::New:
        case StepKind::Add:
            out += (s.kind == StepKind::New ? "new " : "add ") + encodedName(s.temp) + ' ' + number(s.tempInode) + ' ' +
                   encodedName(s.name) + '\n';
            break;
        case StepKind::Remove:
            out += "remove " + encodedName(s.name) + ' ' + number(s.oldInode) + (s.trash ? " trash\n" : " delete\n");
            break;
        }
    }
    out += recordEnd(steps.size(), checksum(out));
    return out;
}

// Tells apart a text that is not a whole record, which returns with the initial reading, from one
// that is whole but has something wrong in it, which is Refused.
ParsedRecord readRecord(const QByteArray& bytes) {
    ParsedRecord result;
    const int version = bytes.startsWith(Header2) ? 2 : bytes.startsWith(Header1) ? 1 : 0;
    if (version == 0 || !bytes.endsWith('\n')) return result;
    // The last match is taken, from before the closing line end. endAt is the position of the line
    // end before "end", which belongs to the checksummed part; hence endAt + 1 below. In a record
    // without steps it is the header's own line end.
    const qsizetype endAt = bytes.lastIndexOf("\nend ", bytes.size() - 2);
    if (endAt < 0) return result;
    const QList<QByteArray> end = bytes.mid(endAt + 1).trimmed().split(' ');
    bool ok = false;
    if (end.size() != 3 || end[2].size() != 8) return result;
    const quint32 crc = end[2].toUInt(&ok, 16);
    if (!ok || crc != checksum(QByteArrayView(bytes).first(endAt + 1))) return result;
    const qulonglong count = end[1].toULongLong(&ok);
    if (!ok) return result;
    const qsizetype headerSize = version == 2 ? Header2.size() : Header1.size();
    const QList<QByteArray> lines = bytes.mid(headerSize, endAt + 1 - headerSize).split('\n');
    // Every step line ends in a line end, so splitting n steps gives n + 1 pieces, the last one
    // empty.
    if (qulonglong(lines.size()) != count + 1 || !lines.last().isEmpty()) return result; // one empty after the last

    // Whole: from here on, what is wrong with it refuses it.
    result.reading = Reading::Refused;
    result.record.version = version;
    std::vector<RecordStep>& steps = result.record.steps;
    // The count has been matched with the lines really present, so it cannot ask for more memory
    // than the text warrants.
    steps.reserve(std::size_t(count));
    // The lambdas report a bad field by clearing the shared ok, which lets a step read all its
    // fields and be judged once at the end.
    const auto inode = [&ok](const QByteArray& field) -> quint64 {
        if (field == "-") return 0;
        bool good = false;
        const quint64 n = field.toULongLong(&good);
        ok = ok && good && n != 0;
        return n;
    };
    const auto name = [](const QByteArray& field) {
        return field == "-" ? QByteArray() : QByteArray::fromPercentEncoding(field);
    };
    const auto identityOf = [&ok](const QByteArray& field) {
        Identity id;
        if (field == "-") return id;
        const qsizetype colon = field.indexOf(':');
        bool size = false, crc = false;
        // In "f1200:00001a2b" the colon is at 5, leaving "1200" as the size and eight digits after
        // it. A colon at 1 would mean a size without digits.
        if ((field.startsWith('f') || field.startsWith('l')) && colon > 1 && field.size() - colon - 1 == 8) {
            id.kind = field.startsWith('f') ? Identity::Kind::File : Identity::Kind::Link;
            id.size = field.mid(1, colon - 1).toULongLong(&size);
            id.crc = field.mid(colon + 1).toUInt(&crc, 16);
        }
        ok = ok && size && crc;
        return id;
    };
    std::unordered_set<QByteArray> named; // (Qt's hashes end the process when they cannot grow)
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        RecordStep s;
        // Reset for each line, as the lambdas only ever clear it.
        ok = true;
        if (version == 2 && f[0] == "replace" && f.size() == 6) {
            s.kind = StepKind::Replace;
            s.temp = name(f[1]);
            s.name = name(f[2]);
            s.kept = name(f[3]);
            s.fresh = identityOf(f[4]);
            s.old = identityOf(f[5]);
            // A kept name and an old identity come together or not at all: replacing a file that
            // was not there leaves nothing to keep.
            ok = ok && s.fresh.kind == Identity::Kind::File && s.kept.isEmpty() == (s.old.kind == Identity::Kind::None);
        } else if (version == 2 && (f[0] == "new" || f[0] == "add") && f.size() == 4) {
            s.kind = f[0] == "new" ? StepKind::New : StepKind::Add;
            s.temp = name(f[1]);
            s.name = name(f[2]);
            s.fresh = identityOf(f[3]);
            ok = ok && s.fresh.kind == Identity::Kind::File;
        } else if (version == 2 && f[0] == "remove" && f.size() == 4 && (f[3] == "trash" || f[3] == "delete")) {
            s.kind = StepKind::Remove;
            s.name = name(f[1]);
            s.old = identityOf(f[2]);
            s.trash = f[3] == "trash";
            // A removal has to say what it removes; without an old identity nothing could tell the
            // file meant from a later one of that name.
            ok = ok && s.old.kind != Identity::Kind::None;
        } else if (version == 1 && f[0] == "replace" && f.size() == 7) {
            s.kind = StepKind::Replace;
            s.temp = name(f[1]);
            s.tempInode = inode(f[2]);
            s.name = name(f[3]);
            s.kept = name(f[4]);
            s.keptInode = inode(f[5]);
            s.oldInode = inode(f[6]);
        } else if (version == 1 && (f[0] == "new" || f[0] == "add") && f.size() == 4) {
            s.kind = f[0] == "new" ? StepKind::New : StepKind::Add;
            s.temp = name(f[1]);
            s.tempInode = inode(f[2]);
            s.name = name(f[3]);
        } else if (version == 1 && f[0] == "remove" && f.size() == 4 && (f[3] == "trash" || f[3] == "delete")) {
            s.kind = StepKind::Remove;
            s.name = name(f[1]);
            s.oldInode = inode(f[2]);
            s.trash = f[3] == "trash";
        } else {
            return result;
        }
        if (!ok || !isStepName(s.kind, s.name)) return result;
        // Only the program's own names stand for its temporary and kept files. A new file of
        // version 2 may have none: it was made without a name.
        const bool unnamed = version == 2 && (s.kind == StepKind::New || s.kind == StepKind::Add) && s.temp.isEmpty();
        // Both sides must agree: every other kind needs a temporary name of the program's form,
        // and a removal must have none.
        if (!unnamed && (s.kind != StepKind::Remove) != hasSuffix(s.temp, NewPrefix)) return result;
        if (!s.kept.isEmpty() && (s.kind != StepKind::Replace || !hasSuffix(s.kept, OldPrefix))) return result;
        for (const QByteArray* n : {&s.name, &s.temp, &s.kept}) {
            if (n->isEmpty()) continue;
            // Step names are compared without regard to ASCII case, so "A.dat" and "a.DAT" in two
            // steps refuse the record, as they may be one file on some file systems. Temporary and
            // kept names are compared as they stand.
            const QByteArray key = n == &s.name ? n->toLower() : *n;
            if (!named.insert(key).second) return result;
        }
        steps.push_back(std::move(s));
    }
    // Reached only when every step has passed; on an earlier return result.record may hold some of
    // the steps and must not be acted on.
    result.reading = Reading::Whole;
    return result;
}

// For callers to whom a refused record and an incomplete one are the same: both give nothing.
std::optional<Record> parseRecord(const QByteArray& bytes) {
    ParsedRecord r = readRecord(bytes);
    if (r.reading != Reading::Whole) return std::nullopt;
    return std::move(r.record);
}

// Checks neither header nor checksum, so it also works on a damaged record. A name cut short fails
// the length test in hasSuffix() and is left out; one mentioned twice is listed twice.
QList<QByteArray> namesMentioned(const QByteArray& bytes) {
    QList<QByteArray> names;
    for (const QByteArray& line : bytes.split('\n'))
        for (const QByteArray& field : line.split(' ')) {
            const QByteArray n = QByteArray::fromPercentEncoding(field);
            if (hasSuffix(n, NewPrefix) || hasSuffix(n, OldPrefix)) names.append(n);
        }
    return names;
}

} // namespace journal

// Covers new, kept and record files alike; Folder::entries() filters by it when asked for a
// change's own files.
bool isChangeFileName(QByteArrayView name) {
    using namespace journal;
    return hasSuffix(name, NewPrefix) || hasSuffix(name, OldPrefix) || hasSuffix(name, RecordPrefix);
}

} // namespace logbook
