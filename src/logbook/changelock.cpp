/*
 * Makes sure that one process at a time changes a folder, through flock() on the folder's own
 * descriptor. acquire() opens the folder, looks in a process-wide registry for a lock already held
 * on it, and otherwise waits for the system's lock up to a deadline. Holders in this process share
 * one Shared object, whose destructor releases the lock with the last of them. A lock newly won
 * leads to recovery before the caller gets to work, so that a change cut short earlier is dealt
 * with first.
 */
#include "logbook/changelock.h"

#include "logbook/changerecovery.h"
#include "logbook/fileops.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook {

using namespace fileops;

namespace {

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// The locks this process holds, one per folder.
std::vector<std::weak_ptr<FolderLock::Shared>>& registry() {
    // Weak pointers, so that being listed does not keep a folder locked after its last holder has
    // gone.
    static std::vector<std::weak_ptr<FolderLock::Shared>> r;
    return r;
}

// The lock on folder: the one this process holds (*fresh false), or a new one (*fresh true,
// and *look true when it is really held, so that recovery looks at the folder); nothing when
// another process holds it after `wait`.
std::shared_ptr<FolderLock::Shared> acquire(const QString& folder, std::chrono::milliseconds wait, bool* fresh,
                                            bool* look = nullptr) {
    *fresh = false;
    // Owns the descriptor from the moment it is opened, so each early return that drops this
    // object also closes it.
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
        // Compared by device and inode, so "book" and "./book" find the same lock. The search is
        // needed because flock() belongs to the open descriptor: a second open of the folder would
        // be refused by this process's own lock.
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
        // With a wait of zero the lock is tried once and given up here.
        if (now >= deadline) return nullptr;
        // Never sleeps past the deadline: a wait of 50 ms tries at about 0, 20, 40 and 50 ms.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20), deadline - now));
    }
    const std::lock_guard guard(registryMutex());
    registry().push_back(lock);
    lock->registered = true;
    *fresh = true;
    // Stays false on a file system without locks: recovery there could meddle with a change that
    // another process is still making.
    if (look) *look = lock->locked;
    return lock;
}

} // namespace

FolderLock::Shared::~Shared() {
    if (registered) {
        const std::lock_guard guard(registryMutex());
        auto& r = registry();
        // This object's own entry has expired by the time its destructor runs, so sweeping out the
        // expired ones removes it.
        r.erase(std::remove_if(r.begin(), r.end(), [](const auto& w) { return w.expired(); }), r.end());
    }
    if (fd >= 0) ::close(fd); // releases the lock
}

namespace {

Recovery recoverShared(FolderLock::Shared& lock, Look look) {
    return journal::recoverLocked(journal::Folder{lock.fd, lock.folder, lock.absolute}, look);
}

} // namespace

// Throws only when another process keeps the lock for the whole wait. A folder that cannot be
// opened still gives an object, with holds() false.
FolderLock::FolderLock(const QString& folder, const QString& fileName, std::chrono::milliseconds wait) {
    bool fresh = false, look = false;
    m_shared = acquire(folder, wait, &fresh, &look);
    if (!m_shared) throw Failure(LogbookBusy, fileName);
    m_folder = folder.isEmpty() ? QStringLiteral(".") : folder;
    if (look) recoverShared(*m_shared, Look::Record);
}

std::optional<FolderLock> FolderLock::tryTake(const QString& folder) {
    bool fresh = false, look = false;
    std::shared_ptr<Shared> shared = acquire(folder, std::chrono::milliseconds(0), &fresh, &look);
    // Nothing means busy and no more than that; as with the constructor, a caller that needs a
    // real lock asks holds().
    if (!shared) return std::nullopt;
    if (look) recoverShared(*shared, Look::Record);
    FolderLock lock{Unheld{}};
    lock.m_folder = folder.isEmpty() ? QStringLiteral(".") : folder;
    lock.m_shared = std::move(shared);
    return lock;
}

FolderLock::~FolderLock() = default;
FolderLock::FolderLock(FolderLock&& other) noexcept = default;
FolderLock& FolderLock::operator=(FolderLock&& other) noexcept = default;

QString FolderLock::folder() const { return m_folder; }
// -1 also after the object has been moved from, when it shares nothing any more.
int FolderLock::folderDescriptor() const { return m_shared ? m_shared->fd : -1; }
bool FolderLock::holds() const { return m_shared && m_shared->locked; }

Recovery recover(const QString& folder, Look look) {
    try {
        bool fresh = false;
        const std::shared_ptr<FolderLock::Shared> lock = acquire(folder, std::chrono::milliseconds(0), &fresh);
        // A lock that is not fresh belongs to a holder in this process, whose change may be under
        // way with its files half placed; recovery must leave those alone.
        if (!lock || !fresh || !lock->locked) return {};
        return recoverShared(*lock, look);
    } catch (...) {
        return {};
    }
}

} // namespace logbook
