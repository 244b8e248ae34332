// A disk that gives up just when a file is put in place: loaded into a test's child process
// with LD_PRELOAD, it makes every rename or link onto a name that ends with
// $ABISSOL_FAIL_PLACING fail with EIO, after the file's bytes were written beside it; with
// $ABISSOL_FAIL_RENAMES_AFTER=n, every rename after the first n fails with EIO; with
// $ABISSOL_FAIL_SYNC=n, every fsync of a folder after the first n fails with EIO. Nothing else
// changes.
// (No <cstdio> or <unistd.h>: they declare these functions.)

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

bool refused(const char* to);

// A rename that fails, counted over every rename of the process.
bool renameRefused(const char* to) {
    static int renames = 0;
    if (const char* passing = std::getenv("ABISSOL_FAIL_RENAMES_AFTER"); passing && renames++ >= std::atoi(passing)) {
        errno = EIO;
        return true;
    }
    return refused(to);
}

bool refused(const char* to) {
    const char* suffix = std::getenv("ABISSOL_FAIL_PLACING");
    if (!suffix || !*suffix || !to) return false;
    const std::size_t n = std::strlen(to), m = std::strlen(suffix);
    if (n < m || std::strcmp(to + n - m, suffix) != 0) return false;
    errno = EIO;
    return true;
}

template <class F> F real(const char* name) { return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name)); }

} // namespace

extern "C" {

int rename(const char* from, const char* to) {
    if (renameRefused(to)) return -1;
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (renameRefused(to)) return -1;
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (renameRefused(to)) return -1;
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return next(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    if (refused(to)) return -1;
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return next(fromDir, from, toDir, to, flags);
}

int fsync(int fd) {
    static int folderSyncs = 0;
    struct stat st;
    const char* passing = std::getenv("ABISSOL_FAIL_SYNC");
    if (passing && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && folderSyncs++ >= std::atoi(passing)) {
        errno = EIO;
        return -1;
    }
    static const auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

} // extern "C"
