// Feeds arbitrary bytes to the reader of a change's intent record (logbook/changerecord.h), as
// recovery reads a record a crash (or anyone) left in a logbook folder. It must not crash, hang
// or leak; a record it takes, written out again, must read back to the same steps (the written
// form of those steps reads back to itself); and no name it gives back may leave the folder.

#include "fuzzfolder.h"

#include "logbook/changerecord.h"

#include <cstddef>
#include <cstdint>

using namespace logbook::journal;
using fuzzing::require;

namespace {

bool staysInFolder(const QByteArray& name) {
    return name.isEmpty() || (!name.contains('/') && !name.contains('\0') && name != "." && name != "..");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = parseRecord(bytes);
    if (!parsed) return 0;
    const std::vector<RecordStep>& steps = parsed->steps;
    for (const RecordStep& s : steps) {
        require(staysInFolder(s.name) && !s.name.isEmpty());
        require(staysInFolder(s.temp) && (s.temp.isEmpty() || hasSuffix(s.temp, NewPrefix)));
        require(staysInFolder(s.kept) && (s.kept.isEmpty() || hasSuffix(s.kept, OldPrefix)));
    }
    const auto write = parsed->version == 2 ? recordBytes : recordBytesVersion1;
    const QByteArray written = write(steps);
    const auto again = parseRecord(written);
    require(again.has_value() && again->version == parsed->version && again->steps.size() == steps.size());
    require(write(again->steps) == written);
    return 0;
}
