// Feeds arbitrary bytes to every reader of the logbook, in memory and through real files in a
// working folder of its own: the item reader, the dive data reader, the profile reader (as the
// viewer, the print window and the analysis read a profile), the hand-off reader, both diver
// readers and the sample reader. None may crash, hang or leak, a file must read as its bytes
// read in memory, and what the writers write must read back: any list of storable texts in the
// record shapes the program writes (11, 9, 14 and 1 texts) reads back equal, and any list of
// thirty depth texts reads back as the same values.

#include "fuzzfolder.h"

#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "logbook/failure.h"
#include "logbook/textfile.h"
#include "logbook/value.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace logbook;
using namespace fuzzing;

namespace {

void checkValue(const Value& v) {
    const QString text = v.toText();
    switch (v.kind()) {
    case Value::Kind::Empty: require(text.isEmpty() && v.toNumber() == 0); break;
    case Value::Kind::Number: require(hasNumberSyntax(text) || text == u"inf" || text == u"-inf"); break;
    case Value::Kind::Text:
        if (v.hasNumberSyntax()) {
            (void)v.toNumber();
        } else {
            try {
                (void)v.toNumber();
                require(false);
            } catch (const Failure& f) {
                require(f.code() == TypeMismatch);
            }
        }
        break;
    }
    (void)writtenNumber(v.hasNumberSyntax() ? v.toNumber() : 0);
}

// Reads items until the end test is true or a read fails; every read makes progress.
QList<Value> readAll(InFile& in, qsizetype size) {
    QList<Value> values;
    try {
        while (!in.atEnd()) {
            values.append(in.readItem());
            checkValue(values.last());
            require(values.size() <= size);
        }
    } catch (const Failure& f) {
        require(f.code() == PastEnd);
    }
    return values;
}

// n items, or nothing when the data holds fewer (the reader fails with PastEnd).
QList<Value> readFirst(InFile& in, int n) {
    try {
        const QList<Value> values = in.readItems(n);
        require(values.size() == n);
        for (const Value& v : values) checkValue(v);
        return values;
    } catch (const Failure& f) {
        require(f.code() == PastEnd);
        return {};
    }
}

QStringList texts(const QList<Value>& values) {
    QStringList t;
    for (const Value& v : values) t.append(v.toText());
    return t;
}

// ---------------------------------------------------------------------------------------------
// The files as the program's windows read them

void putFile(const char* name, const QByteArray& bytes) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    require(fd >= 0);
    require(::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size()));
    require(::close(fd) == 0);
}

void removeAll() {
    for (const char* name :
         {"f.dat", "f.grf", "F.GRF", "filstamp", "attrezza.dot", "datiper.dot", "napoli.num", "rt.dat", "rt.grf"})
        ::unlink(name);
}

// The values of a profile read one at a time until the end test, as the viewer draws them;
// only a text among the depths stops the reading, with TypeMismatch.
QList<Value> readProfile(const QString& name) {
    InFile in(name);
    QList<Value> values;
    try {
        while (!in.atEnd()) {
            values.append(in.readItem());
            (void)values.last().toNumber();
        }
    } catch (const Failure& f) {
        require(f.code() == PastEnd || f.code() == TypeMismatch);
    }
    return values;
}

void readAsFiles(const QByteArray& bytes) {
    removeAll();
    putFile("f.dat", bytes);
    // A profile copied from Windows, now and then: found by its name in another letter case.
    const bool upper = !bytes.isEmpty() && (bytes.back() & 1);
    putFile(upper ? "F.GRF" : "f.grf", bytes);
    putFile("filstamp", bytes);
    putFile("attrezza.dot", bytes);
    putFile("datiper.dot", bytes);
    putFile("napoli.num", bytes);

    InFile memory = InFile::fromBytes(bytes);
    const QList<Value> eleven = readFirst(memory, DiveFieldCount);
    try {
        require(readDiveData(QStringLiteral("f.dat")) == texts(eleven) && !eleven.isEmpty());
    } catch (const Failure& f) {
        require(f.code() == PastEnd && eleven.isEmpty());
    }

    const QString profile = profileFileFor(QStringLiteral("f.dat"));
    require(profile == QLatin1String(upper ? "F.GRF" : "f.grf"));
    InFile profileInMemory = InFile::fromBytes(bytes);
    const QList<Value> all = readAll(profileInMemory, bytes.size());
    const QList<Value> drawn = readProfile(profile);
    require(drawn.size() <= all.size() && drawn == all.mid(0, drawn.size()));

    // The sample the main window draws, read the same way.
    require(readProfile(existingName(SampleProfile)) == drawn);

    InFile handOffInMemory = InFile::fromBytes(bytes);
    const QList<Value> one = readFirst(handOffInMemory, 1);
    try {
        const QString named = readHandOff();
        require(!one.isEmpty() && named == one.first().toText());
        // The print window reads the dive it names; a name with a folder in it is not
        // followed out of the fuzzer's own folder.
        if (!named.contains(u'/')) {
            try {
                (void)readDiveData(named);
            } catch (const Failure&) {
            }
        }
    } catch (const Failure& f) {
        require(f.code() == PastEnd && one.isEmpty());
    }

    // Both diver files: their full count of texts, complete exactly when the first ones read.
    const struct {
        QStringList (*read)(bool*);
        int count;
    } diverFiles[] = {{readEquipment, EquipmentFieldCount}, {readPersonal, PersonalFieldCount}};
    for (const auto& file : diverFiles) {
        bool complete = false;
        const QStringList read = file.read(&complete);
        require(read.size() == file.count);
        InFile inMemory = InFile::fromBytes(bytes);
        const QList<Value> first = readFirst(inMemory, file.count);
        require(complete == !first.isEmpty() && (!complete || read == texts(first)));
    }
}

// ---------------------------------------------------------------------------------------------
// What the writers write reads back

// count texts as text boxes hold them: the input cut at byte 31 into pieces, each read as
// Windows-1252 without the characters no box keeps (logbook::isLineBreak()).
QStringList storableTexts(const QByteArray& bytes, int count) {
    QStringList out;
    for (const QByteArray& piece : bytes.split('\x1f')) {
        if (out.size() == count) break;
        QByteArray kept;
        for (const char c : piece)
            if (!logbook::isLineBreak(char16_t(uchar(c)))) kept += c;
        out.append(decode1252(kept));
    }
    while (out.size() < count) out.append(QString());
    return out;
}

void quotedRoundTrips(const QByteArray& bytes) {
    const QStringList data = storableTexts(bytes, DiveFieldCount);
    saveDive(QStringLiteral("rt"), data, {});
    require(readDiveData(QStringLiteral("rt.dat")) == data);

    bool complete = false;
    const QStringList equipment = storableTexts(bytes, EquipmentFieldCount);
    writeEquipment(equipment);
    require(readEquipment(&complete) == equipment && complete);
    const QStringList personal = storableTexts(bytes, PersonalFieldCount);
    writePersonal(personal);
    require(readPersonal(&complete) == personal && complete);

    const QString dataFile = storableTexts(bytes, 1).first();
    writeHandOff(dataFile);
    require(readHandOff() == dataFile);
}

// Thirty depth texts: each piece of the input kept to the characters of number syntax, a
// cell left empty when what is left is not a number. Read back one at a time they are the
// same numbers, in order, the empty cells giving none.
void zonedRoundTrip(const QByteArray& bytes) {
    QStringList cells;
    QList<Value> expected;
    for (const QByteArray& piece : bytes.split('\x1f')) {
        if (cells.size() == ProfileCellCount) break;
        QString depth;
        for (const char c : piece)
            if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') depth += QLatin1Char(c);
        if (!hasNumberSyntax(depth)) depth.clear();
        cells.append(depth);
        if (!depth.isEmpty()) expected.append(Value::number(*parseNumber(depth)));
    }
    saveDive(QStringLiteral("rt"), {}, cells);
    InFile in(QStringLiteral("rt.grf"));
    QList<Value> read;
    try {
        while (!in.atEnd()) read.append(in.readItem());
    } catch (const Failure& f) {
        // A line of empty zones is blanks only: not the end, and no value.
        require(f.code() == PastEnd && expected.isEmpty());
    }
    require(read == expected);
}

// The in-memory line forms, for texts no text box could hold as well.
void inMemoryRoundTrips(const QByteArray& bytes) {
    QList<QByteArray> quoted;
    for (QByteArray t : bytes.split('\n')) {
        t.replace('\r', QByteArray()).replace('\x1a', QByteArray());
        quoted.append(t);
    }
    InFile in = InFile::fromBytes(quotedLine(quoted));
    const QList<Value> values = in.readItems(int(quoted.size()));
    for (qsizetype i = 0; i < quoted.size(); ++i)
        require(values[i].isText() && values[i].toText() == decode1252(quoted[i]));
    require(in.atEnd());
    bool ok = false;
    for (const QByteArray& t : quoted) require(encode1252(decode1252(t), &ok) == t && ok);

    QList<QByteArray> zoned;
    for (QByteArray t : bytes.split('\n')) {
        for (const char c : {' ', '\t', ',', '"', '\r', '\x1a'}) t.replace(c, QByteArray());
        zoned.append(t);
    }
    InFile z = InFile::fromBytes(zonedLine(zoned));
    bool any = false;
    for (const QByteArray& t : zoned) {
        if (t.isEmpty()) continue;
        any = true;
        const Value v = z.readItem();
        if (v.isNumber())
            require(hasNumberSyntax(decode1252(t)));
        else
            require(v.isText() && v.toText() == decode1252(t));
    }
    require(z.atEnd() == any);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeFolder(QStringLiteral("abissol-fuzz"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const InFolder here;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    readAsFiles(bytes);
    quotedRoundTrips(bytes);
    zonedRoundTrip(bytes);
    inMemoryRoundTrips(bytes);
    return 0;
}
