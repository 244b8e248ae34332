#include "logbook/change.h"

#include "logbook/changefolder.h"
#include "logbook/changelock.h"
#include "logbook/changerecord.h"
#include "logbook/fileops.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook {

using namespace fileops;
using namespace journal;

namespace {

// Writes a record and syncs it: under the current record's name when `current` and the name
// is free, else under a fresh one. Its name, or a throw naming shownName.
QByteArray writeRecord(const Folder& folder, const std::vector<RecordStep>& steps, const QString& shownName,
                       bool current) {
    const QByteArray bytes = recordBytes(steps);
    // Recovery reads no more than this: a change that large is refused before it starts.
    if (bytes.size() > MaxRecordBytes) throw Failure(FileTooLarge, shownName);
    QByteArray name = CurrentRecord.toByteArray();
    Descriptor d(current ? folder.createNamed(name, 0600) : -1);
    if (d.fd < 0 && (!current || errno == EEXIST)) d.fd = folder.create(RecordPrefix, &name, 0600);
    if (d.fd < 0) fail(errno, shownName, PathFileAccess);
    if (!writeAll(d.fd, bytes) || (::fsync(d.fd) != 0 && errno != EINVAL)) {
        const int error = errno;
        folder.unlink(name);
        fail(error, shownName, DeviceIO);
    }
    return name;
}

} // namespace

struct Change::Step {
    RecordStep r; // what the record says of it
    int entry = -1;
    QString extension;      // New
    int fd = -1;            // the temporary file, open until it is synced (small changes)
    bool tempThere = false; // the temporary file has its name
    bool inPlace = false;   // rewritten in place (no temporary file)
    QByteArray bytes;       // in place: the new bytes
    QByteArray oldBytes;    // in place: the old ones
    bool oldRead = false;
    Removal how = Removal::Delete;
    bool placed = false;
    bool skipped = false; // an add() whose name was taken
};

namespace {

struct Entry {
    StepKind kind = StepKind::Replace;
    QString name;   // the file name, or for New the base name taken
    QString stem;   // New
    int suffix = 1; // New: 1 for the stem itself, n for stem_n
    std::vector<int> steps;
    bool added = true;
};

} // namespace

struct Change::State {
    FolderLock lock{FolderLock::Unheld{}};
    Folder folder;
    std::vector<Step> steps;
    std::vector<Entry> entries;
    std::optional<QSet<QString>> names; // case-folded names in use
    QHash<QString, int> nextSuffix;     // per stem: where the search for a free name goes on
    int temps = 0;
    bool committed = false;
    bool handedOver = false; // the record and its files stay for recovery
    QByteArray record;       // its name, once written

    void checkUsable() const {
        if (committed)
            throw Failure(BadHandle, entries.empty() ? QString() : folder.shown(nativeName(entries.front().name)));
    }
    void loadNames() {
        if (names) return;
        names.emplace();
        for (const QByteArray& n : folder.entries()) names->insert(QFile::decodeName(n).toCaseFolded());
    }
    QString checkedName(const QString& name) {
        const QString shown = folder.shown(nativeName(name));
        checkName(shown);
        if (name.contains(u'/')) throw Failure(BadFileName, shown);
        return shown;
    }
    void closeTemps() {
        for (Step& s : steps)
            if (s.fd >= 0) {
                ::close(s.fd);
                s.fd = -1;
            }
    }
    // The bytes of a new file under a temporary name beside its place.
    void writeTemp(Step& s, const QByteArray& bytes, mode_t mode, bool keepMode) {
        const QString shown = folder.shown(s.r.name);
        QByteArray temp;
        Descriptor d(folder.create(NewPrefix, &temp, mode));
        if (d.fd < 0) fail(errno, shown, PathFileAccess);
        if (keepMode) ::fchmod(d.fd, mode); // the replaced file's permissions, whatever the umask
        struct stat st;
        if (!writeAll(d.fd, bytes) || ::fstat(d.fd, &st) != 0) {
            const int error = errno;
            ::close(d.release());
            folder.unlink(temp);
            fail(error, shown, DeviceIO);
        }
        s.r.temp = temp;
        s.r.tempInode = st.st_ino;
        s.r.fresh = Identity::of(bytes);
        s.tempThere = true;
        if (++temps <= SyncEachUpTo)
            s.fd = d.release();
        else if (temps == SyncEachUpTo + 1)
            closeTemps(); // the whole file system is synced at once
    }
    int addEntry(Entry e) {
        entries.push_back(std::move(e));
        return int(entries.size()) - 1;
    }
    // The first free base name from stem, from *suffix on. Names are only ever taken during a
    // change, so the search for a stem goes on where its last one ended.
    QString freeBase(const QString& stem, const QStringList& extensions, int* suffix) {
        int& from = nextSuffix[stem];
        for (int n = qMax(*suffix, from);; ++n) {
            const QString base = n == 1 ? stem : QStringLiteral("%1_%2").arg(stem).arg(n);
            bool taken = false;
            for (const QString& e : extensions) taken = taken || names->contains((base + e).toCaseFolded());
            if (!taken) {
                *suffix = from = n;
                return base;
            }
        }
    }

    std::vector<RecordStep> recordSteps() const {
        std::vector<RecordStep> r;
        for (const Step& s : steps)
            if (!s.skipped && !s.inPlace) r.push_back(s.r);
        return r;
    }
    void place(Step& s);
    void placeNew(Entry& e);
    void rollBack(const QString& failedOn);
    void removeLeftovers();
};

Change::Change(const FolderLock& lock) : m(std::make_unique<State>()) {
    m->lock.m_shared = lock.m_shared;
    m->lock.m_folder = lock.m_folder;
    const QString folder = lock.m_folder.isEmpty() ? QStringLiteral(".") : lock.m_folder;
    m->folder = Folder{lock.folderDescriptor(), folder,
                       lock.m_shared && lock.m_shared->fd >= 0 ? lock.m_shared->absolute : QDir(folder).absolutePath()};
}

void Change::State::removeLeftovers() {
    closeTemps();
    if (handedOver) return;
    for (Step& s : steps) {
        if (s.tempThere && !s.placed && folder.unlink(s.r.temp)) s.tempThere = false;
        if (!s.r.kept.isEmpty() && folder.unlink(s.r.kept)) s.r.kept.clear();
    }
    if (!record.isEmpty() && folder.unlink(record)) record.clear();
}

Change::~Change() { m->removeLeftovers(); }

int Change::replace(const QString& name, const QByteArray& bytes) {
    m->checkUsable();
    const QString shown = m->checkedName(name);
    Step s;
    s.r.kind = StepKind::Replace;
    s.r.name = nativeName(name);
    const Folder& f = m->folder;
    const QByteArray path = f.rel(s.r.name);
    mode_t mode = 0666;
    bool keepMode = false;
    struct stat st;
    if (::fstatat(f.at(), path.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // A symbolic link is replaced by the new file, as a name that is free is taken: what it
        // leads to is never written. Where the folder takes no new names, nothing can replace
        // it, and the temporary file fails to be made (PermissionDenied).
        if (!S_ISLNK(st.st_mode)) {
            if (!S_ISREG(st.st_mode)) failNotAFile(st.st_mode, shown);
            if (!mayWrite(f.dir, path)) fail(errno, shown, PermissionDenied);
            // No temporary file can be made beside it: the file is rewritten in place.
            s.inPlace = !mayWrite(f.dir, f.rel("."));
            mode = st.st_mode & 07777;
            keepMode = true;
        }
    } else if (errno != ENOENT) {
        fail(errno, shown, PathFileAccess);
    }
    if (s.inPlace)
        s.bytes = bytes;
    else
        m->writeTemp(s, bytes, mode, keepMode);
    Entry e;
    e.kind = StepKind::Replace;
    e.name = name;
    e.steps.push_back(int(m->steps.size()));
    s.entry = int(m->entries.size());
    m->steps.push_back(std::move(s));
    return m->addEntry(std::move(e));
}

int Change::add(const QString& name, const QByteArray& bytes) {
    m->checkUsable();
    m->checkedName(name);
    m->loadNames();
    Step s;
    s.r.kind = StepKind::Add;
    s.r.name = nativeName(name);
    Entry e;
    e.kind = StepKind::Add;
    e.name = name;
    if (m->names->contains(name.toCaseFolded())) {
        s.skipped = true;
        e.added = false;
    } else {
        m->writeTemp(s, bytes, 0666, false);
        m->names->insert(name.toCaseFolded());
    }
    s.entry = int(m->entries.size());
    e.steps.push_back(int(m->steps.size()));
    m->steps.push_back(std::move(s));
    return m->addEntry(std::move(e));
}

int Change::addNew(const QString& stem, const QList<std::pair<QString, QByteArray>>& files) {
    m->checkUsable();
    m->loadNames();
    QStringList extensions;
    for (const auto& f : files) extensions << f.first;
    Entry e;
    e.kind = StepKind::New;
    e.stem = stem;
    e.name = m->freeBase(stem, extensions, &e.suffix);
    const int entry = int(m->entries.size());
    std::vector<Step> made;
    try {
        for (const auto& [extension, bytes] : files) {
            m->checkedName(e.name + extension);
            Step s;
            s.r.kind = StepKind::New;
            s.r.name = nativeName(e.name + extension);
            s.extension = extension;
            s.entry = entry;
            m->writeTemp(s, bytes, 0666, false);
            made.push_back(std::move(s));
        }
    } catch (...) {
        for (Step& s : made) {
            if (s.fd >= 0) ::close(s.fd);
            m->folder.unlink(s.r.temp);
            --m->temps;
        }
        throw;
    }
    for (Step& s : made) {
        m->names->insert(QFile::decodeName(s.r.name).toCaseFolded());
        e.steps.push_back(int(m->steps.size()));
        m->steps.push_back(std::move(s));
    }
    return m->addEntry(std::move(e));
}

int Change::remove(const QString& name, Removal how) {
    m->checkUsable();
    const QString shown = m->checkedName(name);
    Step s;
    s.r.kind = StepKind::Remove;
    s.r.name = nativeName(name);
    s.r.trash = how == Removal::ToTrash;
    s.how = how;
    struct stat st;
    if (::fstatat(m->folder.at(), m->folder.rel(s.r.name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        fail(errno, shown, PathFileAccess);
    if (S_ISDIR(st.st_mode)) throw Failure(PathFileAccess, shown);
    s.r.oldInode = st.st_ino;
    Entry e;
    e.kind = StepKind::Remove;
    e.name = name;
    s.entry = int(m->entries.size());
    e.steps.push_back(int(m->steps.size()));
    m->steps.push_back(std::move(s));
    return m->addEntry(std::move(e));
}

QString Change::nameOf(int entry) const { return m->entries.at(std::size_t(entry)).name; }
bool Change::added(int entry) const { return m->entries.at(std::size_t(entry)).added; }
int Change::size() const { return int(m->entries.size()); }

bool Change::isNameTaken(const QString& fileName) const {
    m->loadNames();
    return m->names->contains(fileName.toCaseFolded());
}

// Puts one file in place; throws naming it.
void Change::State::place(Step& s) {
    const QString shown = folder.shown(s.r.name);
    if (s.inPlace) {
        s.oldRead = folder.read(s.r.name, &s.oldBytes);
        s.placed = true; // from here on it may have to be written back
        rewriteInPlace(folder.dir, folder.rel(s.r.name), s.bytes, shown);
        return;
    }
    if (s.r.kind == StepKind::Replace) {
        if (!folder.rename(s.r.temp, s.r.name)) fail(errno, shown, DeviceIO);
    } else {
        const int result = folder.takeName(s.r.temp, s.r.name);
        if (result == EEXIST && s.r.kind == StepKind::Add) {
            // Taken since: never replaced, simply not added.
            s.skipped = true;
            entries[std::size_t(s.entry)].added = false;
            if (folder.unlink(s.r.temp)) s.tempThere = false;
            return;
        }
        if (result != 0) {
            errno = result;
            fail(result, shown, DeviceIO);
        }
    }
    s.tempThere = false;
    s.placed = true;
}

// Puts a new dive's files in place under its base name, moving on to the next free name
// where a file of one of them appeared since the name was chosen.
void Change::State::placeNew(Entry& e) {
    for (;;) {
        bool taken = false;
        for (const int i : e.steps) {
            Step& s = steps[std::size_t(i)];
            const int result = folder.takeName(s.r.temp, s.r.name);
            if (result == 0) {
                s.tempThere = false;
                s.placed = true;
                continue;
            }
            if (result != EEXIST) fail(result, folder.shown(s.r.name), DeviceIO);
            taken = true;
            break;
        }
        if (!taken) return;
        // Back to the temporary names, and on to the next name.
        QStringList extensions;
        for (const int i : e.steps) {
            Step& s = steps[std::size_t(i)];
            names->insert(QFile::decodeName(s.r.name).toCaseFolded());
            extensions << s.extension;
            if (s.placed) {
                if (!folder.rename(s.r.name, s.r.temp)) fail(errno, folder.shown(s.r.name), DeviceIO);
                s.placed = false;
                s.tempThere = true;
            }
        }
        ++e.suffix;
        e.name = freeBase(e.stem, extensions, &e.suffix);
        for (const int i : e.steps) {
            Step& s = steps[std::size_t(i)];
            s.r.name = nativeName(e.name + s.extension);
            names->insert(QFile::decodeName(s.r.name).toCaseFolded());
        }
        if (!record.isEmpty()) {
            // The record names the new names before they are taken.
            const QByteArray next =
                writeRecord(folder, recordSteps(), folder.shown(steps[std::size_t(e.steps.front())].r.name), false);
            if (!folder.rename(next, record)) {
                const int error = errno;
                folder.unlink(next);
                fail(error, folder.shown(steps[std::size_t(e.steps.front())].r.name), DeviceIO);
            }
            if (!folder.sync()) throw Failure(DeviceIO, folder.shown(steps[std::size_t(e.steps.front())].r.name));
        }
    }
}

// Undoes the files put in place so far, after a failure while putting them there. Throws
// Failure(RestoreFailed) when one of them cannot be undone: the record then stays (and with
// it the temporary and kept files), and recovery ends the change.
void Change::State::rollBack(const QString& failedOn) {
    QString unrestored;
    for (std::size_t i = steps.size(); i-- > 0;) {
        Step& s = steps[i];
        if (!s.placed) continue;
        bool ok = true;
        if (s.inPlace) {
            try {
                if (!s.oldRead) throw Failure(DeviceIO);
                rewriteInPlace(folder.dir, folder.rel(s.r.name), s.oldBytes, folder.shown(s.r.name));
            } catch (const Failure&) {
                // The file that failed itself may not have been touched at all.
                ok = folder.shown(s.r.name) == failedOn;
            }
        } else if (s.r.kind == StepKind::Replace && !s.r.kept.isEmpty()) {
            ok = folder.rename(s.r.kept, s.r.name);
            if (ok) s.r.kept.clear();
        } else if (s.r.kind != StepKind::Replace || s.r.oldInode == 0) {
            ok = folder.inode(s.r.name) != s.r.tempInode || folder.unlink(s.r.name);
        } else {
            ok = false;
        }
        if (ok)
            s.placed = false;
        else if (unrestored.isEmpty())
            unrestored = folder.shown(s.r.name);
    }
    if (!unrestored.isEmpty()) {
        handedOver = !record.isEmpty();
        closeTemps();
        throw Failure(RestoreFailed, unrestored);
    }
    removeLeftovers();
    folder.sync();
}

void Change::commit() {
    m->checkUsable();
    m->committed = true;
    State& c = *m;
    std::vector<Step*> acting;
    for (Step& s : c.steps)
        if (!s.skipped) acting.push_back(&s);
    if (acting.empty()) return;
    const QString first = c.folder.shown(acting.front()->r.name);

    // 1. The new files' bytes on the disk.
    if (c.temps <= SyncEachUpTo || c.folder.dir < 0) {
        for (Step* s : acting) {
            if (!s->tempThere) continue;
            int fd = s->fd;
            Descriptor reopened;
            if (fd < 0)
                fd = reopened.fd = ::openat(c.folder.at(), c.folder.rel(s->r.temp).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || (::fsync(fd) != 0 && errno != EINVAL)) fail(errno, c.folder.shown(s->r.name), DeviceIO);
        }
    } else if (::syncfs(c.folder.dir) != 0) {
        fail(errno, first, DeviceIO);
    }
    c.closeTemps();

    // 2. and 3. The replaced files kept and the record written, where the change has more
    // than one step.
    int journalled = 0;
    for (Step* s : acting) journalled += !s->inPlace;
    if (journalled > 1) {
        for (Step* s : acting) {
            if (s->inPlace || (s->r.kind != StepKind::Replace && s->r.kind != StepKind::Remove)) continue;
            const QString shown = c.folder.shown(s->r.name);
            bool error = false;
            // What the file replaced or removed holds, as the record names it.
            s->r.old = c.folder.identity(s->r.name, &error);
            if (error) fail(errno, shown, DeviceIO);
            if (s->r.kind == StepKind::Remove) continue;
            s->r.oldInode = c.folder.inode(s->r.name, &error);
            if (error) fail(errno, shown, DeviceIO);
            if (s->r.oldInode == 0) continue;
            QByteArray kept;
            for (int attempt = 0; attempt < 100 && kept.isEmpty(); ++attempt) {
                const QByteArray name = freshName(OldPrefix);
                if (::linkat(c.folder.at(), c.folder.rel(s->r.name).constData(), c.folder.at(),
                             c.folder.rel(name).constData(), 0) == 0) {
                    kept = name;
                    s->r.keptInode = s->r.oldInode;
                } else if (errno != EEXIST) {
                    break;
                }
            }
            if (kept.isEmpty()) {
                if (errno != EPERM && errno != ENOTSUP && errno != EMLINK) fail(errno, shown, DeviceIO);
                // A link is kept by a link alone (a file system without hard links has none).
                if (s->r.old.kind != Identity::Kind::File) fail(errno, shown, DeviceIO);
                // A file system without links: a copy, synced.
                QByteArray old;
                if (!c.folder.read(s->r.name, &old)) fail(errno, shown, DeviceIO);
                Descriptor d(c.folder.create(OldPrefix, &kept, 0600));
                if (d.fd < 0) fail(errno, shown, DeviceIO);
                struct stat st;
                if (!writeAll(d.fd, old) || (::fsync(d.fd) != 0 && errno != EINVAL) || ::fstat(d.fd, &st) != 0) {
                    const int error = errno;
                    c.folder.unlink(kept);
                    fail(error, shown, DeviceIO);
                }
                s->r.keptInode = st.st_ino;
            }
            s->r.kept = kept;
        }
        c.record = writeRecord(c.folder, c.recordSteps(), first, true);
        // Before anything is put in place, the record and every name it gives are on the disk.
        if (!c.folder.sync()) throw Failure(DeviceIO, first);
    }

    // 4. The files in place, in order: the ones rewritten in place first.
    bool placedAny = false;
    try {
        for (Step* s : acting)
            if (s->inPlace) c.place(*s);
        for (Entry& e : c.entries) {
            if (e.kind == StepKind::New) {
                c.placeNew(e);
            } else if (e.kind != StepKind::Remove) {
                for (const int i : e.steps)
                    if (!c.steps[std::size_t(i)].inPlace && !c.steps[std::size_t(i)].skipped)
                        c.place(c.steps[std::size_t(i)]);
            }
        }
    } catch (const Failure& f) {
        c.rollBack(f.fileName());
        throw;
    }
    for (Step* s : acting) placedAny = placedAny || (s->placed && !s->inPlace);
    const bool synced = !placedAny || c.folder.sync();

    // The files to remove, once every new file is in place.
    std::optional<Failure> removal;
    bool removedAny = false;
    for (Step* s : acting) {
        if (s->r.kind != StepKind::Remove) continue;
        if (c.folder.inode(s->r.name) != s->r.oldInode) continue; // gone, or another file since
        if (c.folder.discard(s->r.name, s->how)) {
            removedAny = true;
            continue;
        }
        const int error = errno;
        const QString shown = c.folder.shown(s->r.name);
        removal = Failure(codeFor(error, shown, PathFileAccess), shown);
        // Once something is changed, recovery finishes the change.
        if (removedAny || placedAny) c.handedOver = !c.record.isEmpty();
        break;
    }

    // 5. What the change kept, and its record, go.
    const bool journal = !c.record.isEmpty();
    c.removeLeftovers();
    if (!c.handedOver && (journal || removedAny)) c.folder.sync();
    if (removal) throw *removal;
    if (!synced) throw Failure(SyncFailed, first);
}

} // namespace logbook
