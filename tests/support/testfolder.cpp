#include "testfolder.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include "logbook/divefiles.h"
#include "logbook/textfile.h"

namespace testing {

WorkFolder::WorkFolder() : m_previous(QDir::currentPath()) {
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
        qFatal("cannot make and enter a temporary folder: %s", qPrintable(m_dir.errorString()));
}

WorkFolder::~WorkFolder() {
    QDir::setCurrent(m_previous);
}

QStringList WorkFolder::entries() {
    return QDir(QStringLiteral("."))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeBytes(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray readBytes(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeProfile(const QString& diveName, const QStringList& depths) {
    logbook::OutFile f(logbook::profileFileName(diveName));
    f.writeZonedLine(depths);
    f.commit();
}

} // namespace testing
