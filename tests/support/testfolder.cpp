/*
 * Gives tests a private working directory and the means to fill, compare and replace folders.
 * WorkFolder changes the directory of the whole process, so relative names passed to the read and
 * write helpers resolve inside it while it lives. The UDDF and profile writers supply dive input,
 * and snapshot() and copyFolder() serve tests that compare a folder's contents or swap its files
 * for copies.
 */
#include "testfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtGlobal>

#include "logbook/divefiles.h"
#include "logbook/textfile.h"

namespace testing {

// m_previous is declared before m_dir and is therefore set first, while the old directory is still
// the current one.
WorkFolder::WorkFolder() : m_previous(QDir::currentPath()) {
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
        qFatal("cannot make and enter a temporary folder: %s", qPrintable(m_dir.errorString()));
}

// The process leaves the folder here, before m_dir's own destructor removes it.
WorkFolder::~WorkFolder() { QDir::setCurrent(m_previous); }

QStringList WorkFolder::entries() {
    return QDir(QStringLiteral("."))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeBytes(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    // The flush brings out an error that buffering would otherwise hide until the file closes,
    // when no result is returned.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray readBytes(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The original is removed only after the copy has succeeded, and the copy then takes its name. An
// unknown `how` leaves result at -1, so the folder stays as it was.
bool copyFolder(const QString& folder, const QString& how) {
    const QString absolute = QDir(folder).absolutePath();
    const QString copy = absolute + QStringLiteral(".copy");
    // A leftover copy must go first: cp would put the folder inside an existing target instead of
    // making the target.
    QDir(copy).removeRecursively();
    int result = -1;
    if (how == QLatin1String("cp -a")) {
        result = QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), absolute, copy});
    } else if (how == QLatin1String("tar")) {
        const QString archive = absolute + QStringLiteral(".tar");
        // Archiving "." from within the folder keeps its name out of the archive, so unpacking
        // puts the entries directly into the copy.
        result = QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-cf"), archive, QStringLiteral("-C"),
                                                           absolute, QStringLiteral(".")});
        if (result == 0 && QDir().mkdir(copy))
            result =
                QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C"), copy});
        QFile::remove(archive);
    }
    return result == 0 && QDir(absolute).removeRecursively() && QDir().rename(copy, absolute);
}

Snapshot snapshot(const QString& folder) {
    Snapshot s;
    const QDir dir(folder);
    // Subfolders are not descended into: one counts by its name, with empty bytes.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        s.insert(name, readBytes(dir.filePath(name)));
    return s;
}

void writeProfile(const QString& diveName, const QStringList& depths) {
    logbook::OutFile f(logbook::profileFileName(diveName));
    f.writeZonedLine(depths);
    f.commit();
}

QByteArray uddfDocument(const QStringList& diveTimes, bool owner) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" version=\"3.2.0\">\n"
                     "<generator><name>Computer</name></generator>\n";
    if (owner)
        xml += "<diver><owner id=\"o\"><personal><firstname>Mario</firstname><lastname>Rossi</lastname>"
               "</personal></owner></diver>\n";
    xml += "<divesite><site id=\"s\"><name>Secca delle Formiche</name></site></divesite>\n"
           "<profiledata><repetitiongroup id=\"g\">\n";
    // Two times give dives d0 and d1, both linked to site s and with the same four waypoints, so
    // they differ only in id and time.
    for (qsizetype i = 0; i < diveTimes.size(); ++i)
        xml += "<dive id=\"d" + QByteArray::number(i) + "\"><informationbeforedive><link ref=\"s\"/><datetime>" +
               diveTimes[i].toUtf8() +
               "</datetime></informationbeforedive><samples>"
               "<waypoint><depth>0</depth><divetime>0</divetime></waypoint>"
               "<waypoint><depth>22</depth><divetime>600</divetime></waypoint>"
               "<waypoint><depth>5</depth><divetime>1500</divetime></waypoint>"
               "<waypoint><depth>0</depth><divetime>1800</divetime></waypoint></samples>"
               "<informationafterdive><greatestdepth>22</greatestdepth></informationafterdive></dive>\n";
    return xml + "</repetitiongroup></profiledata></uddf>\n";
}

} // namespace testing
