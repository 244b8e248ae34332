#pragma once
// Each test runs in a fresh temporary folder made the working directory, as
// the program works on the files of its working directory.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace testing {

class WorkFolder {
public:
    WorkFolder() : m_previous(QDir::currentPath()) {
        QVERIFY2(m_dir.isValid(), "cannot make a temporary folder");
        QDir::setCurrent(m_dir.path());
    }
    ~WorkFolder() { QDir::setCurrent(m_previous); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

inline void writeBytes(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline QByteArray readBytes(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

} // namespace testing
