#include "logbook/change.h"

#include "logbook/changefolder.h"
#include "logbook/changelock.h"
#include "logbook/changerecord.h"
#include "logbook/fileops.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <deque>
#include <string>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook {

using namespace fileops;
using namespace journal;

namespace {

// The names of a change's files, each ended by a NUL, in blocks that never move: an import of
// 50,000 dives names 100,000 files, held here without an allocation each.
class Names {
public:
    // Offset 0 is no name; nothing is allocated until the first name comes.
    quint32 add(QByteArrayView name) {
        if (m_blocks.empty() || qsizetype(m_blocks.back().size()) + name.size() + 1 > BlockSize) {
            if (m_blocks.size() >= (std::size_t(1) << 16)) throw Failure(FileTooLarge);
            // A block never grows past what it reserved: the names in it never move.
            std::string block;
            block.reserve(std::size_t(qMax(BlockSize, name.size() + 2)));
            if (m_blocks.empty()) block.push_back('\0');
            m_blocks.push_back(std::move(block));
        }
        std::string& block = m_blocks.back();
        const quint32 at = quint32(m_blocks.size() - 1) << 16 | quint32(block.size());
        block.append(name.data(), std::size_t(name.size()));
        block.push_back('\0');
        return at;
    }
    // The name at `at`, over these bytes (NUL-terminated; valid while the change lives).
    QByteArray operator[](quint32 at) const {
        if (at == 0) return QByteArray();
        const char* p = m_blocks[at >> 16].data() + (at & 0xffff);
        return QByteArray::fromRawData(p, qsizetype(qstrlen(p)));
    }

private:
    static constexpr qsizetype BlockSize = qsizetype(1) << 16;
    std::deque<std::string> m_blocks;
};

// The names in use, in any letter case, as 64-bit hashes of their case-folded form in an
// open-addressed table: 16 bytes a name rather than a string each. Two names of one hash
// count as one, so that a free name may be taken for one in use (and passed over), never one
// in use for a free one.
class NameSet {
public:
    static quint64 hashOf(QByteArrayView name) {
        // Most names are ASCII: folded here without a string of their own.
        char16_t folded[256];
        bool ascii = name.size() <= qsizetype(std::size(folded));
        for (qsizetype i = 0; ascii && i < name.size(); ++i) {
            const uchar c = uchar(name[i]);
            ascii = c < 0x80;
            folded[i] = c >= 'A' && c <= 'Z' ? char16_t(c + 32) : char16_t(c);
        }
        if (ascii) return hashOf(QStringView(folded, name.size()));
        return hashOf(QStringView(QFile::decodeName(name.toByteArray()).toCaseFolded()));
    }
    bool contains(quint64 h) const {
        if (m_slots.empty()) return false;
        for (std::size_t i = std::size_t(h) & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == h) return true;
            if (m_slots[i] == 0) return false;
        }
    }
    void insert(quint64 h) {
        if (2 * (m_used + 1) > m_slots.size()) grow();
        std::size_t i = std::size_t(h) & (m_slots.size() - 1);
        while (m_slots[i] != 0 && m_slots[i] != h) i = (i + 1) & (m_slots.size() - 1);
        if (m_slots[i] == 0) ++m_used;
        m_slots[i] = h;
    }

private:
    static quint64 hashOf(QStringView folded) {
        const size_t seed = QHashSeed::globalSeed();
        const size_t bytes = size_t(folded.size()) * sizeof(char16_t);
        quint64 h = qHashBits(folded.data(), bytes, seed);
        if constexpr (sizeof(size_t) < sizeof(quint64))
            h = h << 32 | qHashBits(folded.data(), bytes, seed ^ size_t(0x9e3779b9));
        return h != 0 ? h : 1;
    }
    void grow() {
        std::vector<quint64> old = std::move(m_slots);
        m_slots.assign(qMax<std::size_t>(64, 2 * old.size()), 0);
        m_used = 0;
        for (const quint64 h : old)
            if (h != 0) insert(h);
    }
    std::vector<quint64> m_slots;
    std::size_t m_used = 0;
};

// What a replaced or removed file was, and what a file rewritten in place needs.
struct Replaced {
    QByteArray kept;   // its second name while the change lasts
    Identity identity; // what it holds, as the record names it
    quint64 inode = 0; // 0: no file was there
    quint64 keptInode = 0;
    Removal how = Removal::Delete;
    QByteArray bytes, oldBytes; // in place: the new bytes, the old ones
    bool oldRead = false;
};

struct Entry {
    quint32 first = 0; // its first step (an addNew's steps follow one another)
    quint16 count = 1;
    quint16 baseLength = 0; // New: the bytes of the base name, with which each step's name begins
    quint16 stemLength = 0; // New: the bytes of the stem, with which the base name begins
    StepKind kind = StepKind::Replace;
    bool added = true;
    int suffix = 1; // New: 1 for the stem itself, n for stem_n
};

// Files made without a name (O_TMPFILE) that a change holds open until it gives them theirs:
// how many it may hold, within the process's limit of descriptors.
struct Unnamed {
    // Descriptors left to the rest of the process.
    static constexpr int Reserve = 64;
    // No more than this many: each pins about 2.3 KB of the kernel's caches (its inode, dentry
    // and descriptor, which writing it leaves cached anyway, but reclaimable) until it is named.
    static constexpr int Most = 1 << 16;
    LinkWay way = LinkWay::Untried;
    int open = 0;
    int budget = -1;                // -1: not reckoned yet
    int inUse = 0;                  // descriptors the process had open besides
    rlim_t restore = RLIM_INFINITY; // the limit to give back, when it was raised

    bool room() {
        if (budget < 0) reckon();
        if (open < budget) return true;
        raise();
        return open < budget;
    }
    void reckon() {
        inUse = 0;
        if (DIR* d = ::opendir("/proc/self/fd")) {
            while (::readdir(d)) ++inUse;
            ::closedir(d);
        } else {
            inUse = Reserve;
        }
        struct rlimit rl;
        budget = ::getrlimit(RLIMIT_NOFILE, &rl) == 0 ? budgetFor(rl.rlim_cur) : 0;
    }
    int budgetFor(rlim_t limit) const {
        if (limit == RLIM_INFINITY || limit > rlim_t(Most) + rlim_t(inUse + Reserve)) return Most;
        return qMax(0, int(limit) - inUse - Reserve);
    }
    // Up to the hard limit, once; given back by restoreLimit().
    void raise() {
        struct rlimit rl;
        if (restore != RLIM_INFINITY || ::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur >= rl.rlim_max) return;
        const rlim_t was = rl.rlim_cur;
        rl.rlim_cur = rl.rlim_max == RLIM_INFINITY ? rlim_t(Most + inUse + Reserve)
                                                   : qMin(rl.rlim_max, rlim_t(Most + inUse + Reserve));
        if (rl.rlim_cur <= was || ::setrlimit(RLIMIT_NOFILE, &rl) != 0) return;
        restore = was;
        budget = budgetFor(rl.rlim_cur);
    }
    void restoreLimit() {
        struct rlimit rl;
        if (restore == RLIM_INFINITY || ::getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
        rl.rlim_cur = restore;
        ::setrlimit(RLIMIT_NOFILE, &rl);
        restore = RLIM_INFINITY;
    }
};

} // namespace

struct Change::Step {
    StepKind kind = StepKind::Replace;
    bool tempThere = false; // the new file has its temporary name
    bool placed = false;
    bool skipped = false; // an add() whose name was taken
    bool inPlace = false; // rewritten in place (no new file)
    int fd = -1;          // the new file, open: made without a name, or its temporary until synced
    quint32 name = 0;     // in the change's names
    quint32 temp = 0;     // the temporary's name; 0: none (made without a name, a removal)
    quint32 entry = 0;
    Identity fresh;                // what the new file holds
    quint64 tempInode = 0;         // the temporary's
    std::unique_ptr<Replaced> old; // Replace and Remove
    bool unnamed() const { return kind != StepKind::Remove && !inPlace && temp == 0; }
};

struct Change::State {
    FolderLock lock{FolderLock::Unheld{}};
    Folder folder;
    std::deque<Step> steps;
    std::deque<Entry> entries;
    Names names;
    std::optional<NameSet> taken; // names in use in the folder or by this change
    // Per stem that found its name taken: where the search goes on. (A standard container: Qt's
    // hashes end the process when they cannot grow.)
    std::unordered_map<QString, int> nextSuffix;
    Unnamed unnamed;
    int temps = 0; // new files written
    bool committed = false;
    bool handedOver = false; // the record and its files stay for recovery
    QByteArray record;       // its name, once written
    int recordFd = -1;       // open until synced (a small change)

    ~State() {
        closeFiles(true);
        if (recordFd >= 0) ::close(recordFd);
    }
    bool large() const { return temps > SyncEachUpTo && folder.dir >= 0; }
    QString shown(const Step& s) const { return folder.shown(names[s.name]); }
    void checkUsable() const {
        if (committed) throw Failure(BadHandle, steps.empty() ? QString() : shown(steps.front()));
    }
    void loadNames() {
        if (taken) return;
        taken.emplace();
        folder.forEachEntry([this](const char* n) { taken->insert(NameSet::hashOf(QByteArrayView(n))); });
    }
    // True when a new file of that name would clash, in any letter case, with a name in the
    // folder or one this change takes: said for sure (the hashes alone may see one name for
    // two).
    bool isTaken(const QByteArray& native) {
        loadNames();
        if (!taken->contains(NameSet::hashOf(native))) return false;
        bool error = false;
        if (folder.exists(native, &error) || error) return true;
        const QString folded = QFile::decodeName(native).toCaseFolded();
        const auto same = [&folded](const QByteArray& n) { return QFile::decodeName(n).toCaseFolded() == folded; };
        for (const Step& s : steps)
            if (s.kind != StepKind::Remove && !s.skipped && same(names[s.name])) return true;
        bool found = false;
        folder.forEachEntry([&](const char* n) { found = found || same(QByteArray(n)); });
        return found;
    }
    QString checkedName(const QString& name) {
        const QString shown = folder.shown(nativeName(name));
        checkName(shown);
        if (name.contains(u'/')) throw Failure(BadFileName, shown);
        return shown;
    }
    // Closes the new files' descriptors: those of temporaries (once synced), or all.
    void closeFiles(bool all) {
        for (Step& s : steps)
            if (s.fd >= 0 && (all || !s.unnamed())) {
                ::close(s.fd);
                s.fd = -1;
                if (s.unnamed()) --unnamed.open;
            }
        if (all) unnamed.restoreLimit();
    }
    // Takes back the steps from `first` on, and their files: an entry that failed half way (out
    // of memory too) leaves the change as it was.
    void dropStepsFrom(std::size_t first) {
        while (steps.size() > first) {
            Step& s = steps.back();
            const bool written = s.tempThere || s.fd >= 0;
            if (s.fd >= 0) {
                ::close(s.fd);
                if (s.unnamed()) --unnamed.open;
            }
            if (s.tempThere) folder.unlink(names[s.temp]);
            if (written) --temps;
            steps.pop_back();
        }
    }
    void writeNew(Step& s, const QByteArray& bytes, mode_t mode, bool keepMode, bool mayBeUnnamed);
    bool writeUnnamed(Step& s, const QByteArray& bytes, mode_t mode);
    void writeTemp(Step& s, const QByteArray& bytes, mode_t mode, bool keepMode);
    // Writeback of a small change's file begins at once, so that its sync, with the record's,
    // is one commit of the file system rather than one each.
    void startWriteback(int fd) const {
        if (!large()) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    int addEntry(const Entry& e) {
        entries.push_back(e);
        return int(entries.size()) - 1;
    }
    // The first free base name from stem, from *suffix on. Names are only ever taken during a
    // change, so the search for a stem that found its name taken goes on where it ended.
    QString freeBase(const QString& stem, const QStringList& extensions, int* suffix) {
        const auto known = nextSuffix.find(stem);
        for (int n = qMax(*suffix, known == nextSuffix.end() ? 1 : known->second);; ++n) {
            const QString base = n == 1 ? stem : QStringLiteral("%1_%2").arg(stem).arg(n);
            bool clash = false;
            for (const QString& e : extensions) clash = clash || taken->contains(NameSet::hashOf(nativeName(base + e)));
            if (!clash) {
                if (n > 1) nextSuffix[stem] = n;
                *suffix = n;
                return base;
            }
        }
    }
    QByteArray writeRecord(const QString& shownName, bool current);
    QByteArray writeRecordTo(Descriptor& d, const QByteArray& name, QByteArray& buffer, const QString& shownName,
                             bool current);
    int takeName(Step& s);
    void place(Step& s);
    void placeNew(Entry& e);
    void rollBack(const QString& failedOn);
    void removeLeftovers();
};

// The new file's bytes: made without a name where it may be and the file system can, else under
// a temporary name beside its place.
void Change::State::writeNew(Step& s, const QByteArray& bytes, mode_t mode, bool keepMode, bool mayBeUnnamed) {
    s.fresh = Identity::of(bytes);
    if (!(mayBeUnnamed && writeUnnamed(s, bytes, mode))) writeTemp(s, bytes, mode, keepMode);
    // A large change syncs the whole file system at once: its temporaries need no descriptor.
    if (++temps == SyncEachUpTo + 1) closeFiles(false);
}

bool Change::State::writeUnnamed(Step& s, const QByteArray& bytes, mode_t mode) {
    if (folder.dir < 0 || unnamed.way == LinkWay::None || !unnamed.room()) return false;
    Descriptor d(::openat(folder.dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (d.fd < 0) {
        if (errno == EMFILE || errno == ENFILE)
            unnamed.budget = unnamed.open; // the rest under temporary names
        else
            unnamed.way = LinkWay::None; // a file system without them
        return false;
    }
    if (!writeAll(d.fd, bytes)) fail(errno, shown(s), DeviceIO);
    if (unnamed.way == LinkWay::Untried) {
        // The first one shows whether such a file can be given a name here: it is given a
        // temporary name at once, and is a temporary from then on.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray temp = freshName(NewPrefix);
            const int result = folder.linkUnnamed(d.fd, temp, &unnamed.way);
            if (result == EEXIST) continue;
            if (result != 0) break;
            struct stat st;
            if (::fstat(d.fd, &st) != 0) {
                const int error = errno;
                folder.unlink(temp);
                fail(error, shown(s), DeviceIO);
            }
            try {
                s.temp = names.add(temp);
            } catch (...) {
                folder.unlink(temp);
                throw;
            }
            s.tempInode = st.st_ino;
            s.tempThere = true;
            startWriteback(d.fd);
            if (temps < SyncEachUpTo) s.fd = d.release();
            return true;
        }
        unnamed.way = LinkWay::None;
        return false;
    }
    startWriteback(d.fd);
    s.fd = d.release();
    ++unnamed.open;
    return true;
}

// The bytes of a new file under a temporary name beside its place.
void Change::State::writeTemp(Step& s, const QByteArray& bytes, mode_t mode, bool keepMode) {
    QByteArray temp;
    Descriptor d(folder.create(NewPrefix, &temp, mode));
    if (d.fd < 0) fail(errno, shown(s), PathFileAccess);
    if (keepMode) ::fchmod(d.fd, mode); // the replaced file's permissions, whatever the umask
    struct stat st;
    if (!writeAll(d.fd, bytes) || ::fstat(d.fd, &st) != 0) {
        const int error = errno;
        ::close(d.release());
        folder.unlink(temp);
        fail(error, shown(s), DeviceIO);
    }
    try {
        s.temp = names.add(temp);
    } catch (...) {
        ::close(d.release());
        folder.unlink(temp);
        throw;
    }
    s.tempInode = st.st_ino;
    s.tempThere = true;
    startWriteback(d.fd);
    if (temps < SyncEachUpTo) s.fd = d.release();
}

// Writes the record of the steps, in pieces as it goes (never whole in memory): under the
// current record's name when `current` and the name is free, else under a fresh one. A small
// change's record is left open in recordFd, for its sync with the new files; a large one is
// synced with the file system. Its name, or a throw naming shownName.
QByteArray Change::State::writeRecord(const QString& shownName, bool current) {
    QByteArray name = CurrentRecord.toByteArray();
    QByteArray buffer;
    buffer.reserve(1 << 16);
    buffer.append(recordHeader());
    Descriptor d(current ? folder.createNamed(name, 0600) : -1);
    if (d.fd < 0 && (!current || errno == EEXIST)) d.fd = folder.create(RecordPrefix, &name, 0600);
    if (d.fd < 0) fail(errno, shownName, PathFileAccess);
    try {
        return writeRecordTo(d, name, buffer, shownName, current);
    } catch (...) {
        ::close(d.release());
        folder.unlink(name);
        throw;
    }
}

QByteArray Change::State::writeRecordTo(Descriptor& d, const QByteArray& name, QByteArray& buffer,
                                        const QString& shownName, bool current) {
    quint32 crc = checksum("");
    qint64 written = 0;
    std::size_t count = 0;
    const auto flush = [&] {
        crc = checksum(crc, buffer);
        written += buffer.size();
        // Recovery reads no more than this: a change that large is refused before it starts.
        if (written > MaxRecordBytes) {
            errno = EFBIG;
            return false;
        }
        const bool ok = writeAll(d.fd, buffer);
        buffer.clear();
        return ok;
    };
    bool ok = true;
    for (const Step& s : steps) {
        if (s.skipped || s.inPlace) continue;
        const Replaced* o = s.old.get();
        appendStepLine(&buffer, {s.kind, names[s.temp], names[s.name], o ? QByteArrayView(o->kept) : QByteArrayView(),
                                 s.fresh, o ? o->identity : Identity(), o && o->how == Removal::ToTrash});
        ++count;
        if (buffer.size() >= (1 << 16) - 1024 && !(ok = flush())) break;
    }
    if (ok) ok = flush();
    if (ok) {
        buffer = recordEnd(count, crc);
        ok = flush();
    }
    if (ok && !current) {
        ok = ::fsync(d.fd) == 0 || errno == EINVAL; // it replaces the record at once
    } else if (ok && !large()) {
        ::sync_file_range(d.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        recordFd = d.release();
    }
    if (!ok) {
        const int error = errno;
        folder.unlink(name);
        if (error == EFBIG) throw Failure(FileTooLarge, shownName);
        fail(error, shownName, DeviceIO);
    }
    return name;
}

Change::Change(const FolderLock& lock) : m(std::make_unique<State>()) {
    m->lock.m_shared = lock.m_shared;
    m->lock.m_folder = lock.m_folder;
    const QString folder = lock.m_folder.isEmpty() ? QStringLiteral(".") : lock.m_folder;
    m->folder = Folder{lock.folderDescriptor(), folder,
                       lock.m_shared && lock.m_shared->fd >= 0 ? lock.m_shared->absolute : QDir(folder).absolutePath()};
}

void Change::State::removeLeftovers() {
    closeFiles(true);
    if (recordFd >= 0) {
        ::close(recordFd);
        recordFd = -1;
    }
    if (handedOver) return;
    for (Step& s : steps) {
        if (s.tempThere && !s.placed && folder.unlink(names[s.temp])) s.tempThere = false;
        if (s.old && !s.old->kept.isEmpty() && folder.unlink(s.old->kept)) s.old->kept.clear();
    }
    if (!record.isEmpty() && folder.unlink(record)) record.clear();
}

Change::~Change() { m->removeLeftovers(); }

namespace {

// The steps a call adds, taken back with their files unless the call ends well: a failure, out
// of memory too, leaves the change as it was before the call.
template <class State> class Adding {
public:
    explicit Adding(State& state) : m_state(state), m_first(state.steps.size()) {}
    ~Adding() {
        if (!m_done) m_state.dropStepsFrom(m_first);
    }
    Adding(const Adding&) = delete;
    Adding& operator=(const Adding&) = delete;
    quint32 first() const { return quint32(m_first); }
    int done(const Entry& e) {
        const int entry = m_state.addEntry(e);
        m_done = true;
        return entry;
    }

private:
    State& m_state;
    std::size_t m_first;
    bool m_done = false;
};

} // namespace

int Change::replace(const QString& name, const QByteArray& bytes) {
    m->checkUsable();
    const QString shown = m->checkedName(name);
    Adding<State> adding(*m);
    Step& s = m->steps.emplace_back();
    s.kind = StepKind::Replace;
    s.entry = quint32(m->entries.size());
    s.name = m->names.add(nativeName(name));
    s.old = std::make_unique<Replaced>();
    const Folder& f = m->folder;
    const QByteArray path = f.rel(m->names[s.name]);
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
        s.old->bytes = bytes;
    else
        m->writeNew(s, bytes, mode, keepMode, false);
    Entry e;
    e.kind = StepKind::Replace;
    e.first = adding.first();
    return adding.done(e);
}

int Change::add(const QString& name, const QByteArray& bytes) {
    m->checkUsable();
    m->checkedName(name);
    const QByteArray native = nativeName(name);
    const bool taken = m->isTaken(native);
    Adding<State> adding(*m);
    Step& s = m->steps.emplace_back();
    s.kind = StepKind::Add;
    s.entry = quint32(m->entries.size());
    s.name = m->names.add(native);
    Entry e;
    e.kind = StepKind::Add;
    e.first = adding.first();
    if (taken) {
        s.skipped = true;
        e.added = false;
    } else {
        m->taken->insert(NameSet::hashOf(native));
        m->writeNew(s, bytes, 0666, false, true);
    }
    return adding.done(e);
}

int Change::addNew(const QString& stem, const QList<std::pair<QString, QByteArray>>& files) {
    m->checkUsable();
    m->loadNames();
    if (files.isEmpty() || files.size() > 0xffff) throw Failure(BadFileName, m->folder.shown(nativeName(stem)));
    QStringList extensions;
    for (const auto& f : files) extensions << f.first;
    Entry e;
    e.kind = StepKind::New;
    e.count = quint16(files.size());
    const QString base = m->freeBase(stem, extensions, &e.suffix);
    const QByteArray nativeBase = nativeName(base), nativeStem = nativeName(stem);
    if (nativeBase.size() > 0xffff) throw Failure(BadFileName, m->folder.shown(nativeBase));
    e.baseLength = quint16(nativeBase.size());
    e.stemLength = quint16(nativeStem.size());
    for (const auto& f : files) m->checkedName(base + f.first);
    Adding<State> adding(*m);
    e.first = adding.first();
    const quint32 entry = quint32(m->entries.size());
    for (const auto& [extension, bytes] : files) {
        Step& s = m->steps.emplace_back();
        s.kind = StepKind::New;
        s.entry = entry;
        s.name = m->names.add(nativeBase + nativeName(extension));
        m->writeNew(s, bytes, 0666, false, true);
    }
    for (quint32 i = e.first; i < e.first + e.count; ++i) m->taken->insert(NameSet::hashOf(m->names[m->steps[i].name]));
    return adding.done(e);
}

int Change::remove(const QString& name, Removal how) {
    m->checkUsable();
    const QString shown = m->checkedName(name);
    Adding<State> adding(*m);
    Step& s = m->steps.emplace_back();
    s.kind = StepKind::Remove;
    s.entry = quint32(m->entries.size());
    s.name = m->names.add(nativeName(name));
    s.old = std::make_unique<Replaced>();
    s.old->how = how;
    struct stat st;
    if (::fstatat(m->folder.at(), m->folder.rel(m->names[s.name]).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        fail(errno, shown, PathFileAccess);
    if (S_ISDIR(st.st_mode)) throw Failure(PathFileAccess, shown);
    s.old->inode = st.st_ino;
    Entry e;
    e.kind = StepKind::Remove;
    e.first = adding.first();
    return adding.done(e);
}

QString Change::nameOf(int entry) const {
    const Entry& e = m->entries.at(std::size_t(entry));
    const QByteArray name = m->names[m->steps[e.first].name];
    return QFile::decodeName(e.kind == StepKind::New ? name.first(e.baseLength) : name);
}
bool Change::added(int entry) const { return m->entries.at(std::size_t(entry)).added; }
int Change::size() const { return int(m->entries.size()); }

bool Change::isNameTaken(const QString& fileName) const { return m->isTaken(nativeName(fileName)); }

// Gives a new file its name, never replacing a file there: 0, EEXIST or the failure.
int Change::State::takeName(Step& s) {
    const QByteArray name = names[s.name];
    if (!s.unnamed()) return folder.takeName(names[s.temp], name);
    return folder.linkUnnamed(s.fd, name, &unnamed.way);
}

// Puts one file in place; throws naming it.
void Change::State::place(Step& s) {
    const QString shown = this->shown(s);
    if (s.inPlace) {
        Replaced& o = *s.old;
        o.oldRead = folder.read(names[s.name], &o.oldBytes);
        s.placed = true; // from here on it may have to be written back
        rewriteInPlace(folder.dir, folder.rel(names[s.name]), o.bytes, shown);
        return;
    }
    if (s.kind == StepKind::Replace) {
        if (!folder.rename(names[s.temp], names[s.name])) fail(errno, shown, DeviceIO);
    } else {
        const int result = takeName(s);
        if (result == EEXIST && s.kind == StepKind::Add) {
            // Taken since: never replaced, simply not added.
            s.skipped = true;
            entries[s.entry].added = false;
            if (s.tempThere && folder.unlink(names[s.temp])) s.tempThere = false;
            return;
        }
        if (result != 0) fail(result, shown, DeviceIO);
    }
    s.tempThere = false;
    s.placed = true;
}

// Puts a new dive's files in place under its base name, moving on to the next free name
// where a file of one of them appeared since the name was chosen.
void Change::State::placeNew(Entry& e) {
    for (;;) {
        bool clash = false;
        for (quint32 i = e.first; i < e.first + e.count; ++i) {
            Step& s = steps[i];
            const int result = takeName(s);
            if (result == 0) {
                s.tempThere = false;
                s.placed = true;
                continue;
            }
            if (result != EEXIST) fail(result, shown(s), DeviceIO);
            clash = true;
            break;
        }
        if (!clash) return;
        // Back to temporary names, and on to the next name.
        QStringList extensions;
        const QByteArray firstName = names[steps[e.first].name];
        const QString stem = QFile::decodeName(firstName.first(e.stemLength));
        for (quint32 i = e.first; i < e.first + e.count; ++i) {
            Step& s = steps[i];
            const QByteArray name = names[s.name];
            taken->insert(NameSet::hashOf(name));
            extensions << QFile::decodeName(name.sliced(e.baseLength));
            if (!s.placed) continue;
            if (s.temp == 0) {
                // Made without a name and named since: a file once named cannot lose all its
                // names and take another, so it goes to a temporary name, as the others are.
                QByteArray temp;
                int result = EEXIST;
                for (int attempt = 0; attempt < 100 && result == EEXIST; ++attempt)
                    result = folder.takeName(name, temp = freshName(NewPrefix));
                if (result != 0) fail(result, shown(s), DeviceIO);
                struct stat st;
                if (::fstat(s.fd, &st) != 0) fail(errno, shown(s), DeviceIO);
                s.temp = names.add(temp);
                s.tempInode = st.st_ino;
                --unnamed.open;
                ::close(s.fd);
                s.fd = -1;
            } else if (!folder.rename(name, names[s.temp])) {
                fail(errno, shown(s), DeviceIO);
            }
            s.placed = false;
            s.tempThere = true;
        }
        ++e.suffix;
        const QByteArray base = nativeName(freeBase(stem, extensions, &e.suffix));
        if (base.size() > 0xffff) throw Failure(BadFileName, folder.shown(base));
        e.baseLength = quint16(base.size());
        for (quint32 i = e.first; i < e.first + e.count; ++i) {
            Step& s = steps[i];
            s.name = names.add(base + nativeName(extensions[i - e.first]));
            taken->insert(NameSet::hashOf(names[s.name]));
        }
        if (!record.isEmpty()) {
            // The record names the new names before they are taken.
            const QString shownName = shown(steps[e.first]);
            const QByteArray next = writeRecord(shownName, false);
            if (!folder.rename(next, record)) {
                const int error = errno;
                folder.unlink(next);
                fail(error, shownName, DeviceIO);
            }
            if (!folder.sync()) throw Failure(DeviceIO, shownName);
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
        const QByteArray name = names[s.name];
        bool ok = true;
        if (s.inPlace) {
            try {
                if (!s.old->oldRead) throw Failure(DeviceIO);
                rewriteInPlace(folder.dir, folder.rel(name), s.old->oldBytes, folder.shown(name));
            } catch (const Failure&) {
                // The file that failed itself may not have been touched at all.
                ok = folder.shown(name) == failedOn;
            }
        } else if (s.kind == StepKind::Replace && !s.old->kept.isEmpty()) {
            ok = folder.rename(s.old->kept, name);
            if (ok) s.old->kept.clear();
        } else if (s.kind != StepKind::Replace || s.old->inode == 0) {
            // Removed only when it is still this change's file.
            quint64 ours = s.tempInode;
            struct stat st;
            if (s.unnamed()) ours = ::fstat(s.fd, &st) == 0 ? st.st_ino : 0;
            ok = ours != 0 && (folder.inode(name) != ours || folder.unlink(name));
        } else {
            ok = false;
        }
        if (ok)
            s.placed = false;
        else if (unrestored.isEmpty())
            unrestored = folder.shown(name);
    }
    if (!unrestored.isEmpty()) {
        handedOver = !record.isEmpty();
        closeFiles(true);
        throw Failure(RestoreFailed, unrestored);
    }
    handedOver = false;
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
    if (acting.empty()) {
        c.closeFiles(true);
        return;
    }
    const QString first = c.shown(*acting.front());

    // 1. A large change's new files on the disk: the whole file system synced once, after the
    // record is written (below), so that the one sync takes the record and the kept files too.
    // A small change syncs each of its files with the record.
    const bool large = c.large();
    if (large) c.closeFiles(false);

    // 2. and 3. The replaced files kept and the record written, where the change has more
    // than one step.
    int journalled = 0;
    for (Step* s : acting) journalled += !s->inPlace;
    if (journalled > 1) {
        for (Step* s : acting) {
            if (s->inPlace || (s->kind != StepKind::Replace && s->kind != StepKind::Remove)) continue;
            Replaced& o = *s->old;
            const QByteArray name = c.names[s->name];
            const QString shown = c.folder.shown(name);
            bool error = false;
            // What the file replaced or removed holds, as the record names it.
            o.identity = c.folder.identity(name, &error);
            if (error) fail(errno, shown, DeviceIO);
            if (s->kind == StepKind::Remove) continue;
            o.inode = c.folder.inode(name, &error);
            if (error) fail(errno, shown, DeviceIO);
            if (o.inode == 0) continue;
            QByteArray kept;
            for (int attempt = 0; attempt < 100 && kept.isEmpty(); ++attempt) {
                const QByteArray candidate = freshName(OldPrefix);
                if (::linkat(c.folder.at(), c.folder.rel(name).constData(), c.folder.at(),
                             c.folder.rel(candidate).constData(), 0) == 0) {
                    kept = candidate;
                    o.keptInode = o.inode;
                } else if (errno != EEXIST) {
                    break;
                }
            }
            if (kept.isEmpty()) {
                if (errno != EPERM && errno != ENOTSUP && errno != EMLINK) fail(errno, shown, DeviceIO);
                // A link is kept by a link alone (a file system without hard links has none).
                if (o.identity.kind != Identity::Kind::File) fail(errno, shown, DeviceIO);
                // A file system without links: a copy, synced.
                QByteArray bytes;
                if (!c.folder.read(name, &bytes)) fail(errno, shown, DeviceIO);
                Descriptor d(c.folder.create(OldPrefix, &kept, 0600));
                if (d.fd < 0) fail(errno, shown, DeviceIO);
                struct stat st;
                if (!writeAll(d.fd, bytes) || (::fsync(d.fd) != 0 && errno != EINVAL) || ::fstat(d.fd, &st) != 0) {
                    const int error = errno;
                    c.folder.unlink(kept);
                    fail(error, shown, DeviceIO);
                }
                o.keptInode = st.st_ino;
            }
            o.kept = kept;
        }
        c.record = c.writeRecord(first, true);
    }
    // Before anything is put in place, the new files, the record and every name it gives are on
    // the disk.
    if (large) {
        if (::syncfs(c.folder.dir) != 0) fail(errno, first, DeviceIO);
    } else {
        for (Step* s : acting) {
            if (s->inPlace || s->kind == StepKind::Remove) continue;
            int fd = s->fd;
            Descriptor reopened;
            if (fd < 0)
                fd = reopened.fd =
                    ::openat(c.folder.at(), c.folder.rel(c.names[s->temp]).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || (::fsync(fd) != 0 && errno != EINVAL)) fail(errno, c.shown(*s), DeviceIO);
        }
        if (c.recordFd >= 0) {
            const bool synced = ::fsync(c.recordFd) == 0 || errno == EINVAL;
            const int error = errno;
            ::close(c.recordFd);
            c.recordFd = -1;
            if (!synced) fail(error, first, DeviceIO);
        }
        if (!c.record.isEmpty() && !c.folder.sync()) throw Failure(DeviceIO, first);
    }
    c.closeFiles(false);

    // 4. The files in place, in order: the ones rewritten in place first.
    bool placedAny = false;
    try {
        for (Step* s : acting)
            if (s->inPlace) c.place(*s);
        for (Entry& e : c.entries) {
            if (e.kind == StepKind::New) {
                c.placeNew(e);
            } else if (e.kind != StepKind::Remove) {
                Step& s = c.steps[e.first];
                if (!s.inPlace && !s.skipped) c.place(s);
            }
        }
    } catch (const Failure& f) {
        // Whatever fails from here on (out of memory too), the record stays for recovery.
        c.handedOver = !c.record.isEmpty();
        c.rollBack(f.fileName());
        throw;
    } catch (...) {
        c.handedOver = !c.record.isEmpty();
        c.rollBack(QString());
        throw;
    }
    for (Step* s : acting) placedAny = placedAny || (s->placed && !s->inPlace);
    const bool synced = !placedAny || c.folder.sync();
    // The change is made: should anything fail now, recovery finishes it from its record.
    c.handedOver = !c.record.isEmpty();

    // The files to remove, once every new file is in place.
    std::optional<Failure> removal;
    bool removedAny = false;
    std::vector<QString> trash;
    for (Step* s : acting) {
        if (s->kind != StepKind::Remove) continue;
        const QByteArray name = c.names[s->name];
        if (c.folder.inode(name) != s->old->inode) continue; // gone, or another file since
        if (c.folder.discard(name, s->old->how, &trash)) {
            removedAny = true;
            continue;
        }
        const int error = errno;
        const QString shown = c.folder.shown(name);
        removal = Failure(codeFor(error, shown, PathFileAccess), shown);
        break;
    }
    if (removedAny) {
        Folder::syncTrash(trash);
        c.folder.sync();
    }
    // A file that could not be removed, once something is changed: recovery finishes the change.
    c.handedOver = removal && (removedAny || placedAny) && !c.record.isEmpty();

    // 5. What the change kept, and its record, go. Their going need not be on the disk: after
    // a crash, the record and the kept files found again say that every file is in place, and
    // recovery removes them.
    c.removeLeftovers();
    if (removal) throw *removal;
    if (!synced) throw Failure(SyncFailed, first);
}

} // namespace logbook
