#pragma once
// What the fuzz targets share: a property that must hold, and the folder of real files each
// input is written to and read from.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace fuzzing {

// A property that does not hold is a finding: libFuzzer keeps the input that broke it.
inline void require(bool condition) {
    if (!condition) std::abort();
}

// The target's folder: a tmpfs where there is one, since every save syncs its files and its
// folder. Made once, from LLVMFuzzerInitialize(), and removed at exit.
inline std::unique_ptr<QTemporaryDir>& folder() {
    static std::unique_ptr<QTemporaryDir> f;
    return f;
}

inline void makeFolder(const QString& name) {
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    folder() = std::make_unique<QTemporaryDir>(base + u'/' + name + QStringLiteral("-XXXXXX"));
    require(folder()->isValid());
    std::atexit([] { folder().reset(); });
}

// Every entry of the working folder, hidden ones included.
inline QStringList entries() {
    return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Removes every file of the working folder.
inline void empty() {
    for (const QString& name : entries()) require(QFile::remove(name));
}

// The working folder is the target's own only while an input runs: libFuzzer itself reads and
// writes the corpus and the artifacts by the names it was given, relative ones too. With
// `emptied`, every entry the input left there is removed when it ends.
class InFolder {
public:
    explicit InFolder(bool emptied = false)
        : m_back(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), m_emptied(emptied) {
        require(m_back >= 0 && ::chdir(QFile::encodeName(folder()->path()).constData()) == 0);
    }
    ~InFolder() {
        if (m_emptied) empty();
        require(::fchdir(m_back) == 0);
        ::close(m_back);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    int m_back;
    bool m_emptied;
};

} // namespace fuzzing
