// A crash at a chosen file-system step: preloaded into a program (LD_PRELOAD), this library
// counts the program's steps that change one folder, or make its data durable, and kills the
// program with SIGKILL just before the step of a given number, as a power cut or `kill -9`
// would stop it there. testing::runSteps() (killatstep.h) runs a program so; by hand:
//
//   export ABISSOL_STEP_FOLDER=$PWD/logbook LD_PRELOAD=build/tests/support/libkillatstep.so
//   ABISSOL_STEP_LOG=/tmp/steps abissol-uddf --logbook logbook import a.uddf
//   wc -l /tmp/steps                                  # the steps: n
//   ABISSOL_KILL_AT_STEP=7 abissol-uddf --logbook logbook import a.uddf    # killed before step 7
//
// ABISSOL_STEP_FOLDER  the folder (an absolute path) whose steps count; without it nothing is
//                      counted and nothing changes.
// ABISSOL_KILL_AT_STEP the process kills itself before its n-th step (counting from 1).
// ABISSOL_STEP_LOG     a file (outside the folder) that gets one line per step: its number,
//                      the call and the name it concerns.
//
// The system may also be made to behave as another would, for the ways a change takes on
// other systems:
// ABISSOL_STEP_NO_TMPFILE     opening a file without a name (O_TMPFILE) fails with EOPNOTSUPP,
//                             as on a file system that makes none (FAT, NFS);
// ABISSOL_STEP_NO_EMPTY_PATH  linkat(2) with AT_EMPTY_PATH fails with ENOENT, as for a process
//                             without CAP_DAC_READ_SEARCH on a kernel before 6.10;
// ABISSOL_STEP_FILE_LIMIT     the process may hold that many descriptors (soft and hard limit).
//
// A step is a call of one of: open/openat/creat that creates, truncates or opens for writing a
// file in the folder; write/pwrite on such a file; fsync/fdatasync/syncfs of a file in the
// folder or of the folder itself; ftruncate of such a file; rename/renameat/renameat2 or
// link/linkat whose source or target is in the folder; unlink/unlinkat of a name in it. The
// program under test must make these calls through the C library's functions (Qt and the
// logbook do). The functions the C library declares as throwing nothing are so declared here,
// as <string> may bring their declarations in.

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>

extern "C" {
ssize_t readlink(const char*, char*, size_t) noexcept;
char* getcwd(char*, size_t) noexcept;
pid_t getpid() noexcept;
}

namespace {

template <class F> F real(const char* name) { return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name)); }

thread_local bool inside = false; // the library's own calls are not steps

struct Guard {
    bool was;
    Guard() : was(inside) { inside = true; }
    ~Guard() { inside = was; }
};

const std::string& folder() {
    static const std::string f = [] {
        const char* v = std::getenv("ABISSOL_STEP_FOLDER");
        std::string s = v ? v : "";
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }();
    return f;
}

bool within(const std::string& path) {
    const std::string& f = folder();
    if (f.empty()) return false;
    return path == f || (path.size() > f.size() && path.compare(0, f.size(), f) == 0 && path[f.size()] == '/');
}

std::string linkOf(const std::string& procPath) {
    char buffer[4096];
    const ssize_t n = ::readlink(procPath.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

std::string fdPath(int fd) { return linkOf("/proc/self/fd/" + std::to_string(fd)); }

std::string pathAt(int dir, const char* path) {
    if (!path) return {};
    if (path[0] == '/') return path;
    std::string base;
    if (dir == AT_FDCWD) {
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer)) base = buffer;
    } else {
        base = fdPath(dir);
    }
    return base + "/" + path;
}

// Counts a step on `what` and dies before it when it is the chosen one.
void step(const char* call, const std::string& what) {
    static long count = 0;
    static const long killAt = [] {
        const char* v = std::getenv("ABISSOL_KILL_AT_STEP");
        return v ? std::atol(v) : 0L;
    }();
    const long n = ++count;
    if (const char* log = std::getenv("ABISSOL_STEP_LOG")) {
        static const auto open = real<int (*)(const char*, int, ...)>("open");
        static const auto write = real<ssize_t (*)(int, const void*, size_t)>("write");
        static const auto close = real<int (*)(int)>("close");
        const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const std::string line = std::to_string(n) + " " + call + " " + what + "\n";
            write(fd, line.data(), line.size());
            close(fd);
        }
    }
    if (n == killAt) ::kill(::getpid(), SIGKILL);
}

void onPath(const char* call, int dir, const char* path) {
    if (inside || folder().empty()) return;
    const Guard guard;
    const std::string p = pathAt(dir, path);
    if (within(p)) step(call, p);
}

void onFd(const char* call, int fd) {
    if (inside || folder().empty()) return;
    const Guard guard;
    const std::string p = fdPath(fd);
    if (within(p)) step(call, p);
}

bool writes(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_ACCMODE) != O_RDONLY; }

// An open the system refuses as one without unnamed files would.
bool refusedUnnamed(int flags) {
    if ((flags & O_TMPFILE) != O_TMPFILE || !std::getenv("ABISSOL_STEP_NO_TMPFILE")) return false;
    errno = EOPNOTSUPP;
    return true;
}

bool refusedEmptyPath(int flags) {
    if (!(flags & AT_EMPTY_PATH) || !std::getenv("ABISSOL_STEP_NO_EMPTY_PATH")) return false;
    errno = ENOENT;
    return true;
}

// The descriptor limit asked for, set as the library is loaded.
[[gnu::constructor]] void limitFiles() {
    if (const char* v = std::getenv("ABISSOL_STEP_FILE_LIMIT")) {
        const rlim_t n = rlim_t(std::atol(v));
        const struct rlimit limit { n, n };
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list a;
        va_start(a, flags);
        mode = va_arg(a, mode_t);
        va_end(a);
    }
    if (writes(flags)) onPath("open", AT_FDCWD, path);
    if (refusedUnnamed(flags)) return -1;
    static const auto next = real<int (*)(const char*, int, ...)>("open");
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list a;
        va_start(a, flags);
        mode = va_arg(a, mode_t);
        va_end(a);
    }
    if (writes(flags)) onPath("open", AT_FDCWD, path);
    if (refusedUnnamed(flags)) return -1;
    static const auto next = real<int (*)(const char*, int, ...)>("open64");
    return next(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list a;
        va_start(a, flags);
        mode = va_arg(a, mode_t);
        va_end(a);
    }
    if (writes(flags)) onPath("openat", dir, path);
    if (refusedUnnamed(flags)) return -1;
    static const auto next = real<int (*)(int, const char*, int, ...)>("openat");
    return next(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list a;
        va_start(a, flags);
        mode = va_arg(a, mode_t);
        va_end(a);
    }
    if (writes(flags)) onPath("openat", dir, path);
    if (refusedUnnamed(flags)) return -1;
    static const auto next = real<int (*)(int, const char*, int, ...)>("openat64");
    return next(dir, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    onPath("creat", AT_FDCWD, path);
    static const auto next = real<int (*)(const char*, mode_t)>("creat");
    return next(path, mode);
}

ssize_t write(int fd, const void* buffer, size_t n) {
    onFd("write", fd);
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    return next(fd, buffer, n);
}

ssize_t pwrite(int fd, const void* buffer, size_t n, off_t offset) {
    onFd("pwrite", fd);
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return next(fd, buffer, n, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t n, off_t offset) {
    onFd("pwrite", fd);
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    return next(fd, buffer, n, offset);
}

int fsync(int fd) {
    onFd("fsync", fd);
    static const auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

int fdatasync(int fd) {
    onFd("fdatasync", fd);
    static const auto next = real<int (*)(int)>("fdatasync");
    return next(fd);
}

int syncfs(int fd) noexcept {
    onFd("syncfs", fd);
    static const auto next = real<int (*)(int)>("syncfs");
    return next(fd);
}

int ftruncate(int fd, off_t length) noexcept {
    onFd("ftruncate", fd);
    static const auto next = real<int (*)(int, off_t)>("ftruncate");
    return next(fd, length);
}

int ftruncate64(int fd, off_t length) noexcept {
    onFd("ftruncate", fd);
    static const auto next = real<int (*)(int, off_t)>("ftruncate64");
    return next(fd, length);
}

int rename(const char* from, const char* to) noexcept {
    if (!inside && !folder().empty()) {
        const Guard guard;
        const std::string a = pathAt(AT_FDCWD, from), b = pathAt(AT_FDCWD, to);
        if (within(a) || within(b)) step("rename", a + " " + b);
    }
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    if (!inside && !folder().empty()) {
        const Guard guard;
        const std::string a = pathAt(fromDir, from), b = pathAt(toDir, to);
        if (within(a) || within(b)) step("renameat", a + " " + b);
    }
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
    if (!inside && !folder().empty()) {
        const Guard guard;
        const std::string a = pathAt(fromDir, from), b = pathAt(toDir, to);
        if (within(a) || within(b)) step("renameat2", a + " " + b);
    }
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return next(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) noexcept {
    if (!inside && !folder().empty()) {
        const Guard guard;
        const std::string a = pathAt(AT_FDCWD, from), b = pathAt(AT_FDCWD, to);
        if (within(a) || within(b)) step("link", a + " " + b);
    }
    static const auto next = real<int (*)(const char*, const char*)>("link");
    return next(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
    if (!inside && !folder().empty()) {
        const Guard guard;
        const std::string a = pathAt(fromDir, from), b = pathAt(toDir, to);
        if (within(a) || within(b)) step("linkat", a + " " + b);
    }
    if (refusedEmptyPath(flags)) return -1;
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return next(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) noexcept {
    onPath("unlink", AT_FDCWD, path);
    static const auto next = real<int (*)(const char*)>("unlink");
    return next(path);
}

int unlinkat(int dir, const char* path, int flags) noexcept {
    onPath("unlinkat", dir, path);
    static const auto next = real<int (*)(int, const char*, int)>("unlinkat");
    return next(dir, path, flags);
}

} // extern "C"
