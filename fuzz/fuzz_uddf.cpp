// Feeds arbitrary bytes to the UDDF import, as a file read whole and in pieces of every size,
// and imports them into an empty logbook folder of the fuzzer's own. Nothing may crash, hang,
// leak or overflow (the sanitizers, float-cast-overflow among them), and:
//   - the reading in pieces gives what the reading whole gives (the same dives, or a failure);
//   - a file that fails writes nothing: the folder stays empty;
//   - a file that is imported adds each dive the parser gave, and each added pair reads back,
//     with the program's own readers, to exactly the parser's texts and cells (and the
//     diver's files to its texts);
//   - exported again and read back, the dives give the same texts and cells, and the diver
//     the same texts.

#include "fuzzfolder.h"

#include "uddf/export.h"
#include "uddf/import.h"
#include "uddf/xmlinput.h"

#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "logbook/failure.h"
#include "logbook/textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace uddf;
using namespace fuzzing;

namespace {

bool sameDives(const QList<ImportedDive>& a, const QList<ImportedDive>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].fields != b[i].fields || a[i].cells != b[i].cells || a[i].name != b[i].name || a[i].line != b[i].line)
            return false;
    return true;
}

// The same dives, or a failure both ways: which of two faults of a file is told first may
// depend on where the pieces end.
bool sameParse(const ParsedFile& a, const ParsedFile& b) {
    if (a.failure.has_value() != b.failure.has_value()) return false;
    if (a.failure) return true;
    return sameDives(a.dives, b.dives) && a.diver.personal == b.diver.personal &&
           a.diver.equipment == b.diver.equipment && a.skipped.size() == b.skipped.size();
}

// Every text a parse gives can be stored as the logbook stores it.
void storable(const QStringList& texts, qsizetype count) {
    require(texts.size() == count);
    for (const QString& t : texts) require(logbook::firstUnencodable(t) < 0 && logbook::firstLineBreak(t) < 0);
}

void checkParse(const ParsedFile& parsed) {
    if (parsed.failure) {
        require(parsed.dives.isEmpty() && !failureWords(*parsed.failure).isEmpty() && parsed.failure->line >= 0);
        return;
    }
    for (const ImportedDive& d : parsed.dives) {
        storable(d.fields, logbook::DiveFieldCount);
        storable(d.cells, logbook::ProfileCellCount);
        require(!d.name.isEmpty() && d.line > 0);
    }
    if (!parsed.diver.personal.isEmpty()) storable(parsed.diver.personal, logbook::PersonalFieldCount);
    if (!parsed.diver.equipment.isEmpty()) storable(parsed.diver.equipment, logbook::EquipmentFieldCount);
}

void checkImport(const QByteArray& bytes, const ParsedFile& parsed) {
    empty();
    const FileImport result = importBytes(bytes, QStringLiteral("fuzz.uddf"));
    if (parsed.failure) {
        require(result.failed() && result.failure->kind == parsed.failure->kind);
        require(entries().isEmpty());
        return;
    }
    require(!result.failed());
    // An empty logbook has none of the dives already.
    require(result.alreadyThere.isEmpty() && result.added.size() == parsed.dives.size());
    require(result.skipped.size() == parsed.skipped.size());
    for (qsizetype i = 0; i < parsed.dives.size(); ++i) {
        const QString& dat = result.added[i];
        const ImportedDive& dive = parsed.dives[i];
        require(logbook::readDiveData(dat) == dive.fields);
        const QString grf = logbook::profileNameFor(dat);
        require(logbook::InFile(grf).bytes() == logbook::zonedRecord(grf, dive.cells));
        require(cellsOfProfile(logbook::InFile(grf).bytes()).size() == logbook::ProfileCellCount);
    }
    bool complete = false;
    require(result.diverFiles.contains(logbook::PersonalFile) == !parsed.diver.personal.isEmpty());
    if (!parsed.diver.personal.isEmpty())
        require(logbook::readPersonal(&complete) == parsed.diver.personal && complete);
    require(result.diverFiles.contains(logbook::EquipmentFile) == !parsed.diver.equipment.isEmpty());
    if (!parsed.diver.equipment.isEmpty())
        require(logbook::readEquipment(&complete) == parsed.diver.equipment && complete);
    // Only the files it names.
    require(entries().size() == 2 * result.added.size() + result.diverFiles.size());
}

void checkExportRoundTrip(const ParsedFile& parsed) {
    if (parsed.failure) return;
    QList<LogbookDive> dives;
    for (const ImportedDive& d : parsed.dives)
        dives.append({QStringLiteral("x.dat"), d.fields, d.cells, QDateTime(QDate(2020, 1, 2), QTime(3, 4))});
    const DiverFiles diver{parsed.diver.personal, parsed.diver.equipment};
    const ParsedFile again = parseUddf(toUddf(dives, diver));
    if (dives.isEmpty()) {
        require(again.failure && again.failure->kind == FailureKind::NoDive);
        return;
    }
    require(!again.failure && again.dives.size() == dives.size());
    for (qsizetype i = 0; i < dives.size(); ++i)
        require(again.dives[i].fields == dives[i].fields && again.dives[i].cells == dives[i].cells);
    if (!diver.personal.isEmpty()) require(again.diver.personal == diver.personal);
    if (!diver.equipment.isEmpty()) require(again.diver.equipment == diver.equipment);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeFolder(QStringLiteral("abissol-fuzz-uddf"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const InFolder here(true);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ParsedFile parsed = parseUddf(bytes);
    checkParse(parsed);
    // In pieces of 1 to 16 bytes, as the last byte chooses.
    {
        XmlInput pieces(bytes, 1 + (size > 0 ? data[size - 1] % 16 : 0));
        require(sameParse(parseUddf(pieces), parsed));
    }
    checkImport(bytes, parsed);
    checkExportRoundTrip(parsed);
    return 0;
}
