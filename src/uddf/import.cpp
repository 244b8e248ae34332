#include "uddf/import.h"

#include "uddf/convert.h"
#include "uddf/export.h"
#include "uddf/present.h"
#include "uddf/reader.h"
#include "uddf/xmlinput.h"

#include "logbook/change.h"
#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "logbook/failure.h"
#include "logbook/fields.h"
#include "logbook/textfile.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace uddf {

namespace {

using enum logbook::DiveField;

// The dives on their way from the reading thread to the writing one; a few at a time, so that
// memory does not grow with the file. A thread that waits is woken only once half the queue
// is there for it (dives to write, or room to read into), so the two hand over dives in
// batches instead of waking each other for every dive.
class DiveQueue {
public:
    bool push(ImportedDive&& dive) {
        std::unique_lock lock(m_mutex);
        if (m_dives.size() >= Capacity && !m_cancelled) {
            m_readerWaits = true;
            m_room.wait(lock, [this] { return m_dives.size() <= Capacity / 2 || m_cancelled; });
            m_readerWaits = false;
        }
        if (m_cancelled) return false;
        m_dives.push_back(std::move(dive));
        if (m_writerWaits && m_dives.size() >= Capacity / 2) m_ready.notify_one();
        return true;
    }
    std::optional<ImportedDive> pop() {
        std::unique_lock lock(m_mutex);
        if (m_dives.empty() && !m_finished) {
            m_writerWaits = true;
            m_ready.wait(lock, [this] { return m_dives.size() >= Capacity / 2 || m_finished; });
            m_writerWaits = false;
        }
        if (m_dives.empty()) return std::nullopt;
        ImportedDive dive = std::move(m_dives.front());
        m_dives.pop_front();
        if (m_readerWaits && m_dives.size() <= Capacity / 2) m_room.notify_one();
        return dive;
    }
    void finish() {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_ready.notify_all();
    }
    void cancel() {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_room.notify_all();
    }

private:
    static constexpr std::size_t Capacity = 64;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<ImportedDive> m_dives;
    bool m_finished = false, m_cancelled = false;
    bool m_readerWaits = false, m_writerWaits = false;
};

} // namespace

namespace {

// Reads the document in a thread of its own while this one writes the dives it gives into
// one change of the folder, under the folder's lock: the lock is held from the reading of the
// dives the logbook has (for names and for the dives already there) to the last file put in
// place, so no other writer takes a name or adds a dive in between, and a crash leaves all of
// the file's dives or none. Any failure drops the change: nothing of the file stays.
FileImport importFrom(XmlInput& input, const QString& shownName) {
    FileImport result;
    result.shownName = shownName;
    DiveQueue queue;
    std::atomic<bool> stop{false};
    ParsedFile parsed;
    std::thread reader([&] {
        try {
            parsed = readUddf(
                input, [&queue](ImportedDive&& d) { return queue.push(std::move(d)); }, &stop);
        } catch (const std::bad_alloc&) {
            parsed.failure = ImportFailure{FailureKind::CannotOpen, 0, QStringLiteral("out of memory"), {}, 0};
        }
        queue.finish();
    });
    bool joined = false;
    const auto join = [&] {
        if (joined) return;
        stop = true;
        queue.cancel();
        reader.join();
        joined = true;
    };
    const auto failed = [&](const ImportFailure& failure) {
        join();
        FileImport f;
        f.shownName = shownName;
        f.failure = failure;
        return f;
    };

    try {
        logbook::FolderLock lock(QStringLiteral("."), {}, ImportLockWait);
        PresentDives present;
        logbook::Change change(lock);
        QList<std::pair<qint64, int>> added; // line, entry
        while (std::optional<ImportedDive> dive = queue.pop()) {
            if (std::optional<PresentDive> there = present.take(dive->name, dive->fields, dive->cells, dive->line))
                result.alreadyThere.append(std::move(*there));
            else
                added.append({dive->line, logbook::addDive(change, dive->name, dive->fields, dive->cells)});
        }
        reader.join();
        joined = true;
        if (parsed.failure) return failed(*parsed.failure);

        // The diver's files only where the logbook has none, in any letter case.
        int personal = -1, equipment = -1;
        if (!parsed.diver.personal.isEmpty())
            personal =
                change.add(logbook::PersonalFile, logbook::quotedRecord(logbook::PersonalFile, parsed.diver.personal));
        if (!parsed.diver.equipment.isEmpty())
            equipment = change.add(logbook::EquipmentFile,
                                   logbook::quotedRecord(logbook::EquipmentFile, parsed.diver.equipment));
        change.commit();

        // In the file's order: dives held back for their site came last.
        const auto byLine = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(added.begin(), added.end(), byLine);
        std::stable_sort(result.alreadyThere.begin(), result.alreadyThere.end(),
                         [](const PresentDive& a, const PresentDive& b) { return a.line < b.line; });
        for (const auto& [line, entry] : std::as_const(added))
            result.added.append(logbook::dataFileName(change.nameOf(entry)));
        if (personal >= 0 && change.added(personal)) result.diverFiles.append(logbook::PersonalFile);
        if (equipment >= 0 && change.added(equipment)) result.diverFiles.append(logbook::EquipmentFile);
        result.skipped = parsed.skipped;
    } catch (const logbook::Failure& f) {
        // A reading that failed first is the failure to tell.
        join();
        if (parsed.failure) return failed(*parsed.failure);
        return failed(
            ImportFailure{f.code() == logbook::LogbookBusy ? FailureKind::LogbookBusy : FailureKind::CannotWrite,
                          0,
                          {},
                          f.fileName(),
                          f.code()});
    }
    return result;
}

} // namespace

FileImport importBytes(const QByteArray& bytes, const QString& shownName) {
    XmlInput input(bytes);
    return importFrom(input, shownName);
}

FileImport importFile(const QByteArray& path, const QString& shownName) {
    ImportFailure failure;
    const int fd = openUddf(path, &failure);
    if (fd < 0) {
        FileImport result;
        result.shownName = shownName;
        result.failure = failure;
        return result;
    }
    FileImport result;
    {
        XmlInput input(fd);
        result = importFrom(input, shownName);
    }
    ::close(fd);
    return result;
}

FileImport importFile(const QString& path, const QString& shownName) {
    return importFile(QFile::encodeName(path), shownName);
}

QList<FileImport> importFiles(const QList<QByteArray>& paths, const QStringList& shownNames) {
    QList<FileImport> results;
    for (qsizetype i = 0; i < paths.size(); ++i)
        results.append(importFile(paths[i], i < shownNames.size() ? shownNames[i] : QFile::decodeName(paths[i])));
    return results;
}

QList<QByteArray> argumentBytes(const QStringList& words, int argc, const char* const* argv) {
    QList<QByteArray> bytes;
    int next = 1;
    for (const QString& word : words) {
        int i = next;
        while (i < argc && QString::fromLocal8Bit(argv[i]) != word) ++i;
        if (i < argc) {
            bytes.append(QByteArray(argv[i]));
            next = i + 1;
        } else {
            bytes.append(QFile::encodeName(word)); // not given as such: as Qt has it
        }
    }
    return bytes;
}

QByteArray absolutePath(const QByteArray& path) {
    if (path.startsWith('/')) return path;
    QByteArray folder(PATH_MAX, Qt::Uninitialized);
    if (!::getcwd(folder.data(), size_t(folder.size()))) return path;
    folder.truncate(qstrlen(folder.constData()));
    return folder.endsWith('/') ? folder + path : folder + '/' + path;
}

} // namespace uddf