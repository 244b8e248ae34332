// No thread can be started: preloaded into a program (LD_PRELOAD), this library makes every
// pthread_create() fail with EAGAIN, as it fails once the user's limit of processes
// (ulimit -u) or the system's is reached. ABISSOL_REFUSED_THREADS, when set, names a file
// that gets one line for each thread refused.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" int pthread_create(unsigned long*, const void*, void* (*)(void*), void*) noexcept {
    if (const char* log = std::getenv("ABISSOL_REFUSED_THREADS")) {
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, "refused\n", 8);
            ::close(fd);
        }
    }
    return EAGAIN;
}
