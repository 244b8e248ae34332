#include "logbook/change.h"

#include "logbook/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook {

using namespace fileops;

// ---------------------------------------------------------------------------------------------
// The names a change makes

namespace {

constexpr QByteArrayView NewPrefix(".abissol-new-");
constexpr QByteArrayView OldPrefix(".abissol-old-");
constexpr QByteArrayView RecordPrefix(".abissol-change-");
constexpr qsizetype SuffixLength = 8;

QByteArray freshName(QByteArrayView prefix) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = prefix.toByteArray();
    for (qsizetype i = 0; i < SuffixLength; ++i) name += Letters[QRandomGenerator::global()->bounded(36)];
    return name;
}

bool hasSuffix(QByteArrayView name, QByteArrayView prefix) {
    if (!name.startsWith(prefix) || name.size() != prefix.size() + SuffixLength) return false;
    for (const char c : name.sliced(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool isRecordName(QByteArrayView name) { return hasSuffix(name, RecordPrefix); }

// CRC-32 (IEEE), the check of a record's bytes.
quint32 crc32(QByteArrayView bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes) c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace

bool isChangeFileName(QByteArrayView name) {
    return hasSuffix(name, NewPrefix) || hasSuffix(name, OldPrefix) || hasSuffix(name, RecordPrefix);
}

// ---------------------------------------------------------------------------------------------
// Operations on the folder, relative to its descriptor (or to its path where it has none)

namespace {

struct Folder {
    int dir = -1;     // the folder's descriptor, or -1
    QString path;     // as the caller named it
    QString absolute; // the path when the lock was taken (for the Trash, which wants one)

    int at() const { return dir >= 0 ? dir : AT_FDCWD; }
    QByteArray rel(const QByteArray& name) const { return dir >= 0 ? name : nativeName(path) + '/' + name; }
    // How a failure names the file: as the caller would have.
    QString shown(const QByteArray& name) const {
        const QString n = QFile::decodeName(name);
        return path == QLatin1String(".") ? n : path + u'/' + n;
    }

    // The inode of name, 0 when there is none; *error (when given) turns true on a failure
    // other than a missing name.
    quint64 inode(const QByteArray& name, bool* error = nullptr) const {
        struct stat st;
        if (::fstatat(at(), rel(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st.st_ino;
        if (error && errno != ENOENT) *error = true;
        return 0;
    }
    bool unlink(const QByteArray& name) const {
        return ::unlinkat(at(), rel(name).constData(), 0) == 0 || errno == ENOENT;
    }
    bool rename(const QByteArray& from, const QByteArray& to) const {
        return ::renameat(at(), rel(from).constData(), at(), rel(to).constData()) == 0;
    }
    // Gives `from` the name `to` only when no file has that name: 0, EEXIST or the failure.
    int takeName(const QByteArray& from, const QByteArray& to) const {
        if (::renameat2(at(), rel(from).constData(), at(), rel(to).constData(), RENAME_NOREPLACE) == 0) return 0;
        if (errno == EEXIST) return EEXIST;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
        // A file system without the exclusive rename: a link, which fails on a name in use.
        if (::linkat(at(), rel(from).constData(), at(), rel(to).constData(), 0) == 0) {
            unlink(from); // if it stays, it is one more name of the placed file: a stray
            return 0;
        }
        if (errno == EEXIST) return EEXIST;
        if (errno != EPERM && errno != ENOTSUP && errno != EMLINK) return errno;
        // Neither (FAT): the name is looked at under the lock, then taken.
        bool error = false;
        if (inode(to, &error) != 0 || error) return EEXIST;
        return rename(from, to) ? 0 : errno;
    }
    // Syncs the folder, so that its names are on the disk; file systems that cannot sync a
    // folder pass, and so does a folder that cannot be opened for reading.
    bool sync() const {
        Descriptor own;
        int fd = dir;
        if (fd < 0) {
            own.fd = ::open(nativeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (own.fd < 0) return true;
            fd = own.fd;
        }
        return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    }
    // The whole file; false when it cannot be read.
    bool read(const QByteArray& name, QByteArray* bytes) const {
        Descriptor d(::openat(at(), rel(name).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (d.fd < 0) return false;
        bytes->clear();
        char chunk[65536];
        for (;;) {
            const ssize_t r = ::read(d.fd, chunk, sizeof chunk);
            if (r < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (r == 0) return true;
            bytes->append(chunk, r);
        }
    }
    // Every entry's name but "." and ".." (only those of a change's files with `ours`).
    QList<QByteArray> entries(bool ours = false) const {
        QList<QByteArray> names;
        const int fd = ::openat(at(), rel(".").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return names;
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            return names;
        }
        while (const dirent* e = ::readdir(d)) {
            const QByteArrayView n(e->d_name);
            if (ours ? isChangeFileName(n) : n != "." && n != "..") names.append(n.toByteArray());
        }
        ::closedir(d);
        return names;
    }
    // A new file of the given prefix, written and left open: its descriptor, or -1 with errno.
    int create(QByteArrayView prefix, QByteArray* name, mode_t mode) const {
        for (int attempt = 0; attempt < 100; ++attempt) {
            *name = freshName(prefix);
            const int fd =
                ::openat(at(), rel(*name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
            if (fd >= 0 || errno != EEXIST) return fd;
        }
        return -1;
    }

    // Moves name to the Trash or deletes it; false with errno when neither can be done.
    bool discard(const QByteArray& name, Removal how) const {
        struct stat st;
        if (how == Removal::ToTrash && ::fstatat(at(), rel(name).constData(), &st, 0) == 0 && S_ISREG(st.st_mode)) {
            // Qt makes the Trash folder but not the data folder it lies in (~/.local/share),
            // which an account that never ran a desktop may lack.
            const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            if (!dataHome.isEmpty() && !QFileInfo::exists(dataHome)) QDir().mkpath(dataHome);
            if (QFile::moveToTrash(absolute + u'/' + QFile::decodeName(name))) return true;
        }
        return ::unlinkat(at(), rel(name).constData(), 0) == 0;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The intent record

namespace {

enum class StepKind { Replace, New, Add, Remove };

// One line of a record, as written and as read back.
struct RecordStep {
    StepKind kind = StepKind::Replace;
    QByteArray temp;
    quint64 tempInode = 0;
    QByteArray name;
    QByteArray kept;
    quint64 keptInode = 0;
    quint64 oldInode = 0; // Replace: the file replaced (0: there was none); Remove: the file
    bool trash = false;   // Remove
};

constexpr QByteArrayView RecordHeader("abissol-book change 1\n");

QByteArray encodedName(const QByteArray& name) { return name.toPercentEncoding(); }

QByteArray number(quint64 n) { return n == 0 ? QByteArray("-") : QByteArray::number(n); }

QByteArray recordBytes(const std::vector<RecordStep>& steps) {
    QByteArray out = RecordHeader.toByteArray();
    for (const RecordStep& s : steps) {
        switch (s.kind) {
        case StepKind::Replace:
            out += "replace " + encodedName(s.temp) + ' ' + number(s.tempInode) + ' ' + encodedName(s.name) + ' ' +
                   (s.kept.isEmpty() ? QByteArray("-") : encodedName(s.kept)) + ' ' + number(s.keptInode) + ' ' +
                   number(s.oldInode) + '\n';
            break;
        case StepKind::New:
        case StepKind::Add:
            out += (s.kind == StepKind::New ? "new " : "add ") + encodedName(s.temp) + ' ' + number(s.tempInode) + ' ' +
                   encodedName(s.name) + '\n';
            break;
        case StepKind::Remove:
            out += "remove " + encodedName(s.name) + ' ' + number(s.oldInode) + (s.trash ? " trash\n" : " delete\n");
            break;
        }
    }
    out += "end " + QByteArray::number(qulonglong(steps.size())) + ' ' +
           QByteArray::number(crc32(out), 16).rightJustified(8, '0') + '\n';
    return out;
}

// The steps of a whole record; nothing when it was cut or is not one.
std::optional<std::vector<RecordStep>> parseRecord(const QByteArray& bytes) {
    if (!bytes.startsWith(RecordHeader) || !bytes.endsWith('\n')) return std::nullopt;
    const qsizetype endAt = bytes.lastIndexOf("\nend ", bytes.size() - 2);
    if (endAt < 0) return std::nullopt;
    const QList<QByteArray> end = bytes.mid(endAt + 1).trimmed().split(' ');
    bool ok = false;
    if (end.size() != 3 || end[2].size() != 8 || end[2].toUInt(&ok, 16) != crc32(bytes.left(endAt + 1)) || !ok)
        return std::nullopt;
    const qulonglong count = end[1].toULongLong(&ok);
    if (!ok) return std::nullopt;

    std::vector<RecordStep> steps;
    const QList<QByteArray> lines = bytes.mid(RecordHeader.size(), endAt + 1 - RecordHeader.size()).split('\n');
    const auto inode = [&ok](const QByteArray& field) -> quint64 {
        if (field == "-") return 0;
        bool good = false;
        const quint64 n = field.toULongLong(&good);
        ok = ok && good && n != 0;
        return n;
    };
    const auto name = [&ok](const QByteArray& field) {
        const QByteArray n = QByteArray::fromPercentEncoding(field);
        ok = ok && !n.isEmpty() && !n.contains('/') && n != "." && n != "..";
        return n;
    };
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> f = line.split(' ');
        RecordStep s;
        ok = true;
        if (f[0] == "replace" && f.size() == 7) {
            s.kind = StepKind::Replace;
            s.temp = name(f[1]);
            s.tempInode = inode(f[2]);
            s.name = name(f[3]);
            if (f[4] != "-") s.kept = name(f[4]);
            s.keptInode = inode(f[5]);
            s.oldInode = inode(f[6]);
        } else if ((f[0] == "new" || f[0] == "add") && f.size() == 4) {
            s.kind = f[0] == "new" ? StepKind::New : StepKind::Add;
            s.temp = name(f[1]);
            s.tempInode = inode(f[2]);
            s.name = name(f[3]);
        } else if (f[0] == "remove" && f.size() == 4 && (f[3] == "trash" || f[3] == "delete")) {
            s.kind = StepKind::Remove;
            s.name = name(f[1]);
            s.oldInode = inode(f[2]);
            s.trash = f[3] == "trash";
        } else {
            return std::nullopt;
        }
        if (!ok) return std::nullopt;
        // Only the program's own names stand for its temporary and kept files.
        if (!s.temp.isEmpty() && !hasSuffix(s.temp, NewPrefix)) return std::nullopt;
        if (!s.kept.isEmpty() && !hasSuffix(s.kept, OldPrefix)) return std::nullopt;
        steps.push_back(std::move(s));
    }
    if (steps.size() != count) return std::nullopt;
    return steps;
}

// Writes a record under a new name and syncs it; the name, or a throw naming shownName.
QByteArray writeRecord(const Folder& folder, const std::vector<RecordStep>& steps, const QString& shownName) {
    QByteArray name;
    Descriptor d(folder.create(RecordPrefix, &name, 0600));
    if (d.fd < 0) fail(errno, shownName, PathFileAccess);
    if (!writeAll(d.fd, recordBytes(steps)) || (::fsync(d.fd) != 0 && errno != EINVAL)) {
        const int error = errno;
        folder.unlink(name);
        fail(error, shownName, DeviceIO);
    }
    return name;
}

// ---------------------------------------------------------------------------------------------
// Recovery

enum class Outcome { Forward, Back, Left };

// Ends the change of a whole record: forward when every new file is in place or ready beside
// it, back otherwise. Left when a step cannot be done now (the record then stays).
Outcome resolve(const Folder& folder, const std::vector<RecordStep>& steps) {
    bool error = false;
    enum class State { Placed, Pending, Foreign, Done };
    std::vector<State> states;
    bool forward = true;
    for (const RecordStep& s : steps) {
        State state = State::Foreign;
        if (s.kind == StepKind::Remove) {
            state = folder.inode(s.name, &error) == s.oldInode ? State::Pending : State::Done;
        } else {
            const quint64 at = folder.inode(s.name, &error);
            const bool ready = s.tempInode != 0 && folder.inode(s.temp, &error) == s.tempInode;
            const bool old =
                s.kind == StepKind::Replace
                    ? (at == 0 ? s.oldInode == 0 : at == s.oldInode || (s.keptInode != 0 && at == s.keptInode))
                    : at == 0;
            if (at != 0 && at == s.tempInode)
                state = State::Placed;
            else if (ready && old)
                state = State::Pending;
            else if (s.kind == StepKind::Add)
                state = State::Done; // its name was taken: the file is simply not added
        }
        if (state == State::Foreign) forward = false;
        states.push_back(state);
    }
    if (error) return Outcome::Left;

    if (forward) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const RecordStep& s = steps[i];
            if (states[i] != State::Pending || s.kind == StepKind::Remove) continue;
            if (s.kind == StepKind::Replace) {
                if (!folder.rename(s.temp, s.name)) return Outcome::Left;
            } else {
                const int result = folder.takeName(s.temp, s.name);
                if (result != 0 && !(result == EEXIST && s.kind == StepKind::Add)) return Outcome::Left;
            }
        }
        if (!folder.sync()) return Outcome::Left;
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (states[i] == State::Pending && steps[i].kind == StepKind::Remove &&
                !folder.discard(steps[i].name, steps[i].trash ? Removal::ToTrash : Removal::Delete) && errno != ENOENT)
                return Outcome::Left;
    } else {
        for (std::size_t i = steps.size(); i-- > 0;) {
            const RecordStep& s = steps[i];
            if (states[i] != State::Placed) continue;
            if (s.kind == StepKind::Replace && !s.kept.isEmpty() && folder.inode(s.kept, &error) != 0) {
                if (!folder.rename(s.kept, s.name)) return Outcome::Left;
            } else if (s.kind != StepKind::Replace || s.oldInode == 0) {
                if (!folder.unlink(s.name)) return Outcome::Left;
            }
            // else: a replaced file whose kept copy is gone stays new
        }
        if (error) return Outcome::Left;
    }
    // What is left of the change: its temporary files and kept files.
    for (const RecordStep& s : steps) {
        if (!s.temp.isEmpty() && folder.inode(s.temp) == s.tempInode && s.tempInode != 0 && !folder.unlink(s.temp))
            return Outcome::Left;
        if (!s.kept.isEmpty() && !folder.unlink(s.kept)) return Outcome::Left;
    }
    return forward ? Outcome::Forward : Outcome::Back;
}

Recovery recoverLocked(const Folder& folder) {
    Recovery report;
    report.ran = true;
    const QList<QByteArray> names = folder.entries(true);
    QList<QByteArray> records, others;
    for (const QByteArray& n : names) {
        if (isRecordName(n))
            records.append(n);
        else if (isChangeFileName(n))
            others.append(n);
    }
    if (records.isEmpty() && others.isEmpty()) return report;
    std::sort(records.begin(), records.end());

    QSet<QByteArray> keep; // named by a record that stays
    bool changed = false;
    for (const QByteArray& r : std::as_const(records)) {
        ++report.records;
        QByteArray bytes;
        if (!folder.read(r, &bytes)) {
            ++report.left;
            continue;
        }
        const std::optional<std::vector<RecordStep>> steps = parseRecord(bytes);
        if (!steps) {
            // Cut by the crash before any file was put in place: its files are strays.
            if (folder.unlink(r)) {
                ++report.back;
                changed = true;
            } else {
                ++report.left;
            }
            continue;
        }
        const Outcome outcome = resolve(folder, *steps);
        if (outcome != Outcome::Left && folder.sync() && folder.unlink(r)) {
            ++(outcome == Outcome::Forward ? report.forward : report.back);
            changed = true;
            continue;
        }
        ++report.left;
        for (const RecordStep& s : *steps) {
            keep.insert(s.temp);
            keep.insert(s.kept);
        }
    }
    for (const QByteArray& n : std::as_const(others)) {
        if (keep.contains(n)) continue;
        struct stat st;
        if (::fstatat(folder.at(), folder.rel(n).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(folder.at(), folder.rel(n).constData(), 0) == 0) {
            ++report.strays;
            changed = true;
        }
    }
    if (changed) folder.sync();
    return report;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The folder lock

struct FolderLock::Shared {
    QString folder;
    QString absolute;
    int fd = -1;
    bool locked = false;
    bool registered = false;
    dev_t device = 0;
    ino_t inode = 0;
    ~Shared();
};

namespace {

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// The locks this process holds, one per folder.
std::vector<std::weak_ptr<FolderLock::Shared>>& registry() {
    static std::vector<std::weak_ptr<FolderLock::Shared>> r;
    return r;
}

// The lock on folder: the one this process holds (*fresh false), or a new one (*fresh true,
// and *look true when it is really held, so that recovery looks at the folder); nothing when
// another process holds it after `wait`.
std::shared_ptr<FolderLock::Shared> acquire(const QString& folder, std::chrono::milliseconds wait, bool* fresh,
                                            bool* look = nullptr) {
    *fresh = false;
    auto lock = std::make_shared<FolderLock::Shared>();
    lock->folder = folder.isEmpty() ? QStringLiteral(".") : folder;
    lock->absolute = QDir(lock->folder).absolutePath();
    lock->fd = ::open(nativeName(lock->folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock->fd < 0) return lock; // holds nothing; the change finds out what is wrong
    struct stat st;
    if (::fstat(lock->fd, &st) != 0) return lock;
    lock->device = st.st_dev;
    lock->inode = st.st_ino;
    {
        const std::lock_guard guard(registryMutex());
        for (const auto& w : registry())
            if (auto held = w.lock(); held && held->device == st.st_dev && held->inode == st.st_ino) return held;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(lock->fd, LOCK_EX | LOCK_NB) == 0) {
            lock->locked = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) break; // a file system without locks: written without one
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return nullptr;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20), deadline - now));
    }
    const std::lock_guard guard(registryMutex());
    registry().push_back(lock);
    lock->registered = true;
    *fresh = true;
    if (look) *look = lock->locked;
    return lock;
}

} // namespace

FolderLock::Shared::~Shared() {
    if (registered) {
        const std::lock_guard guard(registryMutex());
        auto& r = registry();
        r.erase(std::remove_if(r.begin(), r.end(), [](const auto& w) { return w.expired(); }), r.end());
    }
    if (fd >= 0) ::close(fd); // releases the lock
}

namespace {

Recovery recoverShared(FolderLock::Shared& lock) { return recoverLocked(Folder{lock.fd, lock.folder, lock.absolute}); }

} // namespace

FolderLock::FolderLock(const QString& folder, const QString& fileName, std::chrono::milliseconds wait) {
    bool fresh = false, look = false;
    m_shared = acquire(folder, wait, &fresh, &look);
    if (!m_shared) throw Failure(LogbookBusy, fileName);
    m_folder = folder.isEmpty() ? QStringLiteral(".") : folder;
    if (look) recoverShared(*m_shared);
}

std::optional<FolderLock> FolderLock::tryTake(const QString& folder) {
    bool fresh = false, look = false;
    std::shared_ptr<Shared> shared = acquire(folder, std::chrono::milliseconds(0), &fresh, &look);
    if (!shared) return std::nullopt;
    if (look) recoverShared(*shared);
    FolderLock lock{Unheld{}};
    lock.m_folder = folder.isEmpty() ? QStringLiteral(".") : folder;
    lock.m_shared = std::move(shared);
    return lock;
}

FolderLock::~FolderLock() = default;
FolderLock::FolderLock(FolderLock&& other) noexcept = default;
FolderLock& FolderLock::operator=(FolderLock&& other) noexcept = default;

QString FolderLock::folder() const { return m_folder; }
int FolderLock::folderDescriptor() const { return m_shared ? m_shared->fd : -1; }
bool FolderLock::holds() const { return m_shared && m_shared->locked; }

Recovery recover(const QString& folder) {
    try {
        bool fresh = false;
        const std::shared_ptr<FolderLock::Shared> lock = acquire(folder, std::chrono::milliseconds(0), &fresh);
        if (!lock || !fresh || !lock->locked) return {};
        return recoverShared(*lock);
    } catch (...) {
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// The change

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
        struct stat target;
        if (S_ISLNK(st.st_mode) && ::fstatat(f.at(), path.constData(), &target, 0) == 0) {
            // A link to a file elsewhere: the file it leads to is written, through the link.
            if (!S_ISREG(target.st_mode)) failNotAFile(target.st_mode, shown);
            if (!mayWrite(f.dir, path)) fail(errno, shown, PermissionDenied);
            s.inPlace = true;
        } else if (!S_ISLNK(st.st_mode)) {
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
                writeRecord(folder, recordSteps(), folder.shown(steps[std::size_t(e.steps.front())].r.name));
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
            if (s->inPlace || s->r.kind != StepKind::Replace) continue;
            const QString shown = c.folder.shown(s->r.name);
            bool error = false;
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
        c.record = writeRecord(c.folder, c.recordSteps(), first);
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
