#pragma once
// Each test runs in a fresh temporary folder made the working directory, as
// the program works on the files of its working directory.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testing {

// The folder is made and entered on construction and removed on destruction,
// the previous working directory coming back. A folder that cannot be made
// ends the test program (qFatal): nothing a test checks would mean anything.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Every entry of the working folder, hidden ones included, sorted by
    // name: shows stray temporary files.
    static QStringList entries();

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

// Writes the whole file; false when it cannot be written in full.
[[nodiscard]] bool writeBytes(const QString& name, const QByteArray& bytes);

// The whole file; empty when it cannot be read.
QByteArray readBytes(const QString& name);

// Every entry of a folder, hidden ones included, and its bytes (empty for a folder): two
// snapshots are equal when the folder holds the same files with the same bytes.
using Snapshot = QMap<QString, QByteArray>;
Snapshot snapshot(const QString& folder);

// Replaces folder by a copy of itself made by `how`: "cp -a", or "tar" (the folder archived
// and unpacked); each file of the copy has a new inode. False when the copy fails.
[[nodiscard]] bool copyFolder(const QString& folder, const QString& how);

// A profile file alone (no data file beside it), as the entry window writes
// one: the depth texts as one zoned line.
void writeProfile(const QString& diveName, const QStringList& depths);

// A UDDF document as another logbook or a dive computer's program writes one:
// one dive for each date and time given ("2025-08-01T09:30:00"), at one dive
// site, 22 m deep for half an hour; with `owner`, the diver Mario Rossi too.
QByteArray uddfDocument(const QStringList& diveTimes, bool owner = false);

} // namespace testing
