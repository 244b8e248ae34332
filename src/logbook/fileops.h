#pragma once
// What the file layer's writers share inside the logbook library: native names, the codes of
// failed system calls, and the one in-place rewrite of a file. Not for use outside it.

#include "logbook/failure.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace logbook::fileops {

QByteArray nativeName(const QString& name);
// The folder part of name ("." when it has none).
QString directoryPart(const QString& name);
// The last part of name.
QString lastPart(const QString& name);

// Throws Failure(BadFileName) for a name no file can have: empty, an empty base before the
// extension (".dat"), a NUL, a trailing '/', a broken UTF-16 pair, a last part longer than
// the system allows.
void checkName(const QString& name);

// The code for a failed system call on name (a path as the caller gave it).
int codeFor(int error, const QString& name, int fallback);
[[noreturn]] void fail(int error, const QString& name, int fallback);
// A folder, or another non-file, where the file should be.
[[noreturn]] void failNotAFile(mode_t mode, const QString& name);

// Whether this process may write the path (relative to the folder descriptor dir, or to the
// working folder when dir is -1), by its effective ids.
bool mayWrite(int dir, const QByteArray& path);

// Closes a descriptor on every path.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// Writes all of bytes to fd; false with errno set when the disk refuses.
bool writeAll(int fd, const QByteArray& bytes);

// Rewrites an existing file in place (truncated, written, synced): the one way the logbook
// writes a file where no temporary file can be made beside it. path is relative to the
// folder descriptor dir (-1: the working folder); failures name shownName.
void rewriteInPlace(int dir, const QByteArray& path, const QByteArray& bytes, const QString& shownName);

} // namespace logbook::fileops
