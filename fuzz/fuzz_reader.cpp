// Feeds arbitrary bytes to the item reader: it must never crash, never loop, keep its values
// consistent, and read back exactly what the line writers write.

#include "logbook/failure.h"
#include "logbook/textfile.h"
#include "logbook/value.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace logbook;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void checkValue(const Value& v) {
    const QString text = v.toText();
    switch (v.kind()) {
    case Value::Kind::Empty:
        require(text.isEmpty() && v.toNumber() == 0);
        break;
    case Value::Kind::Number:
        require(hasNumberSyntax(text) || text == u"inf" || text == u"-inf");
        break;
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
void readAll(const QByteArray& bytes) {
    InFile in = InFile::fromBytes(bytes);
    qsizetype reads = 0;
    try {
        while (!in.atEnd()) {
            checkValue(in.readItem());
            require(++reads <= bytes.size());
        }
    } catch (const Failure& f) {
        require(f.code() == PastEnd);
    }
}

void readEleven(const QByteArray& bytes) {
    InFile in = InFile::fromBytes(bytes);
    try {
        const QList<Value> values = in.readItems(11);
        require(values.size() == 11);
        for (const Value& v : values)
            checkValue(v);
    } catch (const Failure& f) {
        require(f.code() == PastEnd);
    }
}

// The input split at LF into texts as a text box could hold them (no line end, no byte 26):
// the quoted record line of them reads back as the same texts.
void quotedRoundTrip(const QByteArray& bytes) {
    QList<QByteArray> texts;
    for (QByteArray t : bytes.split('\n')) {
        t.replace('\r', QByteArray()).replace('\x1a', QByteArray());
        texts.append(t);
    }
    InFile in = InFile::fromBytes(quotedLine(texts));
    const QList<Value> values = in.readItems(int(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        require(values[i].isText() && values[i].toText() == decode1252(texts[i]));
    require(in.atEnd());
    bool ok = false;
    for (const QByteArray& t : texts)
        require(encode1252(decode1252(t), &ok) == t && ok);
}

// Texts without blanks, commas, quotes and line ends: each non-empty one of a zoned line
// reads back as one value, a text as it was or a number from number syntax, in order.
void zonedRoundTrip(const QByteArray& bytes) {
    QList<QByteArray> texts;
    for (QByteArray t : bytes.split('\n')) {
        for (const char c : {' ', '\t', ',', '"', '\r', '\x1a'})
            t.replace(c, QByteArray());
        texts.append(t);
    }
    InFile in = InFile::fromBytes(zonedLine(texts));
    bool any = false;
    for (const QByteArray& t : texts) {
        if (t.isEmpty()) continue;
        any = true;
        const Value v = in.readItem();
        if (v.isNumber())
            require(hasNumberSyntax(decode1252(t)));
        else
            require(v.isText() && v.toText() == decode1252(t));
    }
    // The last item takes the blanks of the empty zones behind it and the line end along;
    // a line of empty zones only is blanks, not the end.
    require(in.atEnd() == any);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    readAll(bytes);
    readEleven(bytes);
    quotedRoundTrip(bytes);
    zonedRoundTrip(bytes);
    return 0;
}
