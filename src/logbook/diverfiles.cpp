/*
 * Writes and reads two fixed-length records through one shared pair of helpers, so both files
 * follow the same rules. A failed write reaches the caller as an exception, while a failed read
 * becomes a flag.
 */
#include "logbook/diverfiles.h"

#include "logbook/textfile.h"

namespace logbook {

namespace {

void writeTexts(const QString& fileName, const QStringList& texts, int count) {
    OutFile file(fileName);
    file.writeQuotedLine(sized(texts, count));
    file.commit();
}

QStringList readTexts(const QString& fileName, int count, bool* complete) {
    // Declared outside the try so that texts read before a failure survive: four good items of
    // nine give those four, five empty ones and false.
    QStringList texts;
    bool all = true;
    try {
        InFile file(existingName(fileName)); // "ATTREZZA.DOT" too, as copied from Windows
        while (texts.size() < count) texts.append(file.readItem().toText());
    } catch (const Failure&) {
        all = false;
    }
    if (complete) *complete = all;
    return sized(texts, count);
}

} // namespace

void writeEquipment(const QStringList& nine) { writeTexts(EquipmentFile, nine, EquipmentFieldCount); }
void writePersonal(const QStringList& fourteen) { writeTexts(PersonalFile, fourteen, PersonalFieldCount); }

QStringList readEquipment(bool* complete) { return readTexts(EquipmentFile, EquipmentFieldCount, complete); }
QStringList readPersonal(bool* complete) { return readTexts(PersonalFile, PersonalFieldCount, complete); }

} // namespace logbook
