#pragma once
// Small helpers shared by the logbook tests: whole-file bytes and readable
// values in failure messages. Each test function runs in a fresh
// testing::WorkFolder.

#include "logbook/failure.h"
#include "logbook/value.h"
#include "testfolder.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <optional>

namespace logbook {
// QCOMPARE prints values this way.
inline char* toString(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Empty: return qstrdup("empty");
    case Value::Kind::Text: return qstrdup(("text \"" + v.toText() + "\"").toUtf8().constData());
    case Value::Kind::Number: return qstrdup(("number " + v.toText()).toUtf8().constData());
    }
    return qstrdup("?");
}
} // namespace logbook

Q_DECLARE_METATYPE(logbook::Value)

inline logbook::Value T(const QString& t) { return logbook::Value::text(t); }
inline logbook::Value N(double d) { return logbook::Value::number(d); }
inline logbook::Value E() { return logbook::Value::empty(); }

inline QByteArray fileBytes(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

// The code of the Failure that f throws, or 0 when it throws none.
template <typename F> int failureCode(F&& f) {
    try {
        f();
    } catch (const logbook::Failure& failure) {
        return failure.code();
    }
    return 0;
}
