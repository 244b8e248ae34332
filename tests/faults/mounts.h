#pragma once
// Small file systems made by the tests themselves: a tmpfs of a few pages,
// mounted on a folder of the test's working folder, then made read-only or
// filled to its last page. Only root can mount: run by anyone else, a case
// that mounts runs again as root of a user and mount namespace of its own
// (testing::ranWithMounts, identity.h). The mounts are made in a mount
// namespace of the test process's own when the system allows one, so that
// even a test that dies leaves no mount behind; the mount is also undone when
// its object goes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace faults {

inline bool isRoot() { return ::geteuid() == 0; }

// Moves this process into a mount namespace of its own, once. When that
// fails the mounts are made in the machine's namespace and only the
// TmpfsMount objects undo them.
inline bool ownMountNamespace() {
    static const bool own = [] {
        if (::unshare(CLONE_NEWNS) != 0) return false;
        // Nothing mounted from here on may show in the machine's namespace.
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return own;
}

class TmpfsMount {
public:
    // Mounts a tmpfs of `kib` KiB on `folder` (made if missing).
    TmpfsMount(const QString& folder, int kib) : m_folder(QDir(folder).absolutePath()) {
        if (!isRoot()) {
            m_error = QStringLiteral("only root can mount a file system");
            return;
        }
        ownMountNamespace();
        QDir().mkpath(m_folder);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
        if (::mount("abissol-faults", path().constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_error = QStringLiteral("mount: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~TmpfsMount() {
        if (!m_mounted) return;
        // A working folder inside the mount would keep it busy.
        if (QDir::currentPath().startsWith(m_folder)) QDir::setCurrent(QFileInfo(m_folder).absolutePath());
        ::umount2(path().constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString folder() const { return m_folder; }

    bool makeReadOnly() {
        if (::mount(nullptr, path().constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) !=
            0) {
            m_error = QStringLiteral("remount read-only: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }

    // Writes `file` in the mount until no page is left; false when the file
    // system never said it was full.
    bool fill(const QString& file) {
        const int fd = ::open(QFile::encodeName(QDir(m_folder).filePath(file)).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const QByteArray block(4096, 'f');
        bool full = false;
        for (int i = 0; i < 1 << 16; ++i) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n == block.size()) continue;
            full = n >= 0 || errno == ENOSPC;
            break;
        }
        // Single bytes into what the last block left.
        while (full && ::write(fd, "f", 1) == 1) {
        }
        ::close(fd);
        return full;
    }

private:
    QByteArray path() const { return QFile::encodeName(m_folder); }

    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};

} // namespace faults
