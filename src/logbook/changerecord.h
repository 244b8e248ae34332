#pragma once
// The intent record of a change (see change.h): the names a change gives its own files, the
// record's steps, and the record written out and read back, checked by its CRC-32.
// Internal to the logbook library.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace logbook::journal {

// The hidden names a change makes: a prefix and SuffixLength characters of [a-z0-9].
constexpr QByteArrayView NewPrefix(".abissol-new-");
constexpr QByteArrayView OldPrefix(".abissol-old-");
constexpr QByteArrayView RecordPrefix(".abissol-change-");
constexpr qsizetype SuffixLength = 8;

// A name of the prefix not in use yet, as far as chance goes (the caller takes it exclusively).
QByteArray freshName(QByteArrayView prefix);
// True when name is the prefix and SuffixLength characters of [a-z0-9].
bool hasSuffix(QByteArrayView name, QByteArrayView prefix);
bool isRecordName(QByteArrayView name);

enum class StepKind { Replace, New, Add, Remove };

// One line of a record, as written and as read back.
struct RecordStep {
    StepKind kind = StepKind::Replace;
    QByteArray temp;
    quint64 tempInode = 0;
    QByteArray name;
    QByteArray kept;
    quint64 keptInode = 0;
    quint64 oldInode = 0; // Replace: the file replaced (0: there was none); Remove: the file
    bool trash = false;   // Remove
};

// The CRC-32 (IEEE 802.3, as zlib computes it) of a record's bytes before its end line.
quint32 checksum(QByteArrayView bytes);

// The whole record of the steps, its end line included.
QByteArray recordBytes(const std::vector<RecordStep>& steps);
// The steps of a whole record; nothing when it was cut or is not one.
std::optional<std::vector<RecordStep>> parseRecord(const QByteArray& bytes);

} // namespace logbook::journal
