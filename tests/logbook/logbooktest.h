#pragma once
// Small helpers shared by the logbook tests: a fresh working folder per test function,
// whole-file bytes, and readable values in failure messages.

#include "logbook/failure.h"
#include "logbook/value.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace logbook {
// QCOMPARE prints values this way.
inline char* toString(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Empty:
        return qstrdup("empty");
    case Value::Kind::Text:
        return qstrdup(("text \"" + v.toText() + "\"").toUtf8().constData());
    case Value::Kind::Number:
        return qstrdup(("number " + v.toText()).toUtf8().constData());
    }
    return qstrdup("?");
}
} // namespace logbook

Q_DECLARE_METATYPE(logbook::Value)

inline logbook::Value T(const QString& t) {
    return logbook::Value::text(t);
}
inline logbook::Value N(double d) {
    return logbook::Value::number(d);
}
inline logbook::Value E() {
    return logbook::Value::empty();
}

// Makes a new temporary folder the working directory; the old one comes back on leave().
class WorkDir {
public:
    void enter() {
        m_old = QDir::currentPath();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }
    void leave() {
        QDir::setCurrent(m_old);
        m_dir.reset();
    }
    // Every entry of the folder, hidden ones included: shows stray temporary files.
    static QStringList entries() {
        return QDir(QStringLiteral("."))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

private:
    QString m_old;
    std::unique_ptr<QTemporaryDir> m_dir;
};

inline QByteArray fileBytes(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

inline bool putBytes(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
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
