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
#include <new>
#include <stdexcept>
#include <system_error>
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

// The writing side of an import: each dive the reading gives is found in the logbook already
// or added to the change.
struct Writing {
    logbook::Change& change;
    FileImport& result;
    PresentDives present;
    QList<std::pair<qint64, int>> added; // line, entry

    void take(ImportedDive&& dive) {
        if (std::optional<PresentDive> there = present.take(dive.name, dive.fields, dive.cells, dive.line))
            result.alreadyThere.append(std::move(*there));
        else
            added.append({dive.line, logbook::addDive(change, dive.name, dive.fields, dive.cells)});
    }
};

// Below this size a document is read in the thread that writes its dives: starting a thread
// takes longer than the few dives such a file holds (about a hundred).
constexpr qint64 OneThreadBelow = 256 * 1024;

// Reads the document in a thread of its own while this one writes the dives it gives (at
// 10,000 dives the import takes 0.78 times as long as in one thread). An exception on either
// side stops both and is thrown here once the reading has ended; a reading that failed first
// is the failure to tell. A small document, and any where no thread can be started (the
// user's or the system's limit of processes), is read and written in turns in this thread.
ParsedFile readAndWrite(XmlInput& input, Writing& writing) {
    const auto inTurns = [&] {
        return readUddf(input, [&writing](ImportedDive&& d) {
            writing.take(std::move(d));
            return true;
        });
    };
    if (input.size() < OneThreadBelow) return inTurns();
    DiveQueue queue;
    std::atomic<bool> stop{false};
    ParsedFile parsed;
    std::exception_ptr readingFailed;
    std::thread reader;
    try {
        reader = std::thread([&] {
            try {
                parsed = readUddf(
                    input, [&queue](ImportedDive&& d) { return queue.push(std::move(d)); }, &stop);
            } catch (...) {
                readingFailed = std::current_exception();
            }
            queue.finish();
        });
    } catch (const std::system_error&) {
        return inTurns();
    }
    try {
        while (std::optional<ImportedDive> dive = queue.pop()) writing.take(std::move(*dive));
    } catch (...) {
        stop = true;
        queue.cancel();
        reader.join();
        if (parsed.failure) return parsed;
        throw;
    }
    reader.join();
    if (readingFailed) std::rethrow_exception(readingFailed);
    return parsed;
}

FileImport failedImport(const QString& shownName, const ImportFailure& failure) {
    FileImport f;
    f.shownName = shownName;
    f.failure = failure;
    return f;
}

// Reads the document and writes the dives it gives into one change of the folder, under the
// folder's lock: the lock is held from the reading of the dives the logbook has (for names and
// for the dives already there) to the last file put in place, so no other writer takes a name
// or adds a dive in between, and a crash leaves all of the file's dives or none. Any failure
// drops the change: nothing of the file stays. A memory allocation that fails, on either
// side, is one such failure.
FileImport importFrom(XmlInput& input, const QString& shownName) {
    FileImport result;
    result.shownName = shownName;
    try {
        logbook::FolderLock lock(QStringLiteral("."), {}, ImportLockWait);
        logbook::Change change(lock);
        Writing writing{change, result, PresentDives(), {}};
        const ParsedFile parsed = readAndWrite(input, writing);
        if (parsed.failure) return failedImport(shownName, *parsed.failure);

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
        QList<std::pair<qint64, int>>& added = writing.added;
        const auto byLine = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(added.begin(), added.end(), byLine);
        std::stable_sort(result.alreadyThere.begin(), result.alreadyThere.end(),
                         [](const PresentDive& a, const PresentDive& b) { return a.line < b.line; });
        result.added.reserve(added.size());
        for (const auto& [line, entry] : std::as_const(added))
            result.added.append(logbook::dataFileName(change.nameOf(entry)));
        if (personal >= 0 && change.added(personal)) result.diverFiles.append(logbook::PersonalFile);
        if (equipment >= 0 && change.added(equipment)) result.diverFiles.append(logbook::EquipmentFile);
        result.skipped = parsed.skipped;
    } catch (const logbook::Failure& f) {
        return failedImport(shownName, ImportFailure{f.code() == logbook::LogbookBusy ? FailureKind::LogbookBusy
                                                                                      : FailureKind::CannotWrite,
                                                     0,
                                                     {},
                                                     f.fileName(),
                                                     f.code()});
    } catch (const std::bad_alloc&) {
        return failedImport(shownName, ImportFailure{FailureKind::OutOfMemory, 0, {}, {}, 0});
    } catch (const std::length_error&) { // a container asked for more than it can hold
        return failedImport(shownName, ImportFailure{FailureKind::OutOfMemory, 0, {}, {}, 0});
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