#pragma once
// The diver files: the equipment file (nine texts) and the personal-data file (fourteen
// texts), each one quoted record line.

#include <QString>
#include <QStringList>

#include "logbook/fields.h"

namespace logbook {

// Their texts are the EquipmentFields and the PersonalFields (fields.h).
inline const QString EquipmentFile = QStringLiteral("attrezza.dot");
inline const QString PersonalFile = QStringLiteral("datiper.dot");

// Replace the file with one quoted record line of the texts (missing ones written empty,
// extra ones not written); throw Failure.
void writeEquipment(const QStringList& nine);
void writePersonal(const QStringList& fourteen);

// Never throw: the texts read, in order, padded with empty texts to the full count when the
// file is missing, unreadable or short. *complete (when given) tells whether all were read.
QStringList readEquipment(bool* complete = nullptr);
QStringList readPersonal(bool* complete = nullptr);

} // namespace logbook
