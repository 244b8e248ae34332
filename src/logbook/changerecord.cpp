#include "logbook/changerecord.h"

#include "logbook/change.h"

#include <QList>
#include <QRandomGenerator>

#include <zlib.h>

namespace logbook {

namespace journal {

QByteArray freshName(QByteArrayView prefix) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = prefix.toByteArray();
    for (qsizetype i = 0; i < SuffixLength; ++i) name += Letters[QRandomGenerator::global()->bounded(36)];
    return name;
}

bool hasSuffix(QByteArrayView name, QByteArrayView prefix) {
    if (!name.startsWith(prefix) || name.size() != prefix.size() + SuffixLength) return false;
    for (const char c : name.sliced(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool isRecordName(QByteArrayView name) { return hasSuffix(name, RecordPrefix); }

quint32 checksum(QByteArrayView bytes) {
    uLong c = ::crc32(0L, Z_NULL, 0);
    // zlib takes a length of uInt: a record of more than 4 GiB goes in pieces.
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const uInt n = uInt(qMin<qsizetype>(left, qsizetype(1) << 30));
        c = ::crc32(c, reinterpret_cast<const Bytef*>(data), n);
        data += n;
        left -= n;
    }
    return quint32(c);
}

namespace {

constexpr QByteArrayView RecordHeader("abissol-book change 1\n");

QByteArray encodedName(const QByteArray& name) { return name.toPercentEncoding(); }

QByteArray number(quint64 n) { return n == 0 ? QByteArray("-") : QByteArray::number(n); }

} // namespace

QByteArray recordBytes(const std::vector<RecordStep>& steps) {
    QByteArray out = RecordHeader.toByteArray();
    for (const RecordStep& s : steps) {
        switch (s.kind) {
        case StepKind::Replace:
            out += "replace " + encodedName(s.temp) + ' ' + number(s.tempInode) + ' ' + encodedName(s.name) + ' ' +
                   (s.kept.isEmpty() ? QByteArray("-") : encodedName(s.kept)) + ' ' + number(s.keptInode) + ' ' +
                   number(s.oldInode) + '\n';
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
    out += "end " + QByteArray::number(qulonglong(steps.size())) + ' ' +
           QByteArray::number(checksum(out), 16).rightJustified(8, '0') + '\n';
    return out;
}

std::optional<std::vector<RecordStep>> parseRecord(const QByteArray& bytes) {
    if (!bytes.startsWith(RecordHeader) || !bytes.endsWith('\n')) return std::nullopt;
    const qsizetype endAt = bytes.lastIndexOf("\nend ", bytes.size() - 2);
    if (endAt < 0) return std::nullopt;
    const QList<QByteArray> end = bytes.mid(endAt + 1).trimmed().split(' ');
    bool ok = false;
    if (end.size() != 3 || end[2].size() != 8 || end[2].toUInt(&ok, 16) != checksum(bytes.left(endAt + 1)) || !ok)
        return std::nullopt;
    const qulonglong count = end[1].toULongLong(&ok);
    if (!ok) return std::nullopt;

    std::vector<RecordStep> steps;
    const QList<QByteArray> lines = bytes.mid(RecordHeader.size(), endAt + 1 - RecordHeader.size()).split('\n');
    const auto inode = [&ok](const QByteArray& field) -> quint64 {
        if (field == "-") return 0;
        bool good = false;
        const quint64 n = field.toULongLong(&good);
        ok = ok && good && n != 0;
        return n;
    };
    const auto name = [&ok](const QByteArray& field) {
        const QByteArray n = QByteArray::fromPercentEncoding(field);
        ok = ok && !n.isEmpty() && !n.contains('/') && n != "." && n != "..";
        return n;
    };
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> f = line.split(' ');
        RecordStep s;
        ok = true;
        if (f[0] == "replace" && f.size() == 7) {
            s.kind = StepKind::Replace;
            s.temp = name(f[1]);
            s.tempInode = inode(f[2]);
            s.name = name(f[3]);
            if (f[4] != "-") s.kept = name(f[4]);
            s.keptInode = inode(f[5]);
            s.oldInode = inode(f[6]);
        } else if ((f[0] == "new" || f[0] == "add") && f.size() == 4) {
            s.kind = f[0] == "new" ? StepKind::New : StepKind::Add;
            s.temp = name(f[1]);
            s.tempInode = inode(f[2]);
            s.name = name(f[3]);
        } else if (f[0] == "remove" && f.size() == 4 && (f[3] == "trash" || f[3] == "delete")) {
            s.kind = StepKind::Remove;
            s.name = name(f[1]);
            s.oldInode = inode(f[2]);
            s.trash = f[3] == "trash";
        } else {
            return std::nullopt;
        }
        if (!ok) return std::nullopt;
        // Only the program's own names stand for its temporary and kept files.
        if (!s.temp.isEmpty() && !hasSuffix(s.temp, NewPrefix)) return std::nullopt;
        if (!s.kept.isEmpty() && !hasSuffix(s.kept, OldPrefix)) return std::nullopt;
        steps.push_back(std::move(s));
    }
    if (steps.size() != count) return std::nullopt;
    return steps;
}

} // namespace journal

bool isChangeFileName(QByteArrayView name) {
    using namespace journal;
    return hasSuffix(name, NewPrefix) || hasSuffix(name, OldPrefix) || hasSuffix(name, RecordPrefix);
}

} // namespace logbook
