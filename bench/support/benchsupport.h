#pragma once
// What the benchmark programs share: their run count, the median of a run's
// figures, the baseline of plainly reading files whole, this process's peak
// memory, and a program run as a child with its time and peak memory.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// How many runs of each measurement: the first argument when given (at least 1), else
// `fallback`.
inline int runsFromArguments(int argc, char** argv, int fallback) {
    return argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : fallback;
}

// This process's peak resident memory so far (VmHWM), in KiB; -1 when it cannot be read.
inline long peakKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The median of the figures; -1 when there are none.
inline double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

// Opens every named file and reads it whole, parsing nothing; the bytes read.
inline qint64 plainRead(const QStringList& names) {
    qint64 bytes = 0;
    for (const QString& name : names) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly)) bytes += f.readAll().size();
    }
    return bytes;
}

// What a program run as a child took: its wall time, its peak resident memory, its status
// (-1 when it did not end normally).
struct ChildFigures {
    double milliseconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs the program with its arguments in the working folder, its output to /dev/null, and
// measures it (wait4 gives the child's own peak, whatever this process holds).
inline ChildFigures runChild(const QString& program, const QStringList& arguments, const QString& folder,
                             const QString& input = QStringLiteral("/dev/null")) {
    ChildFigures f;
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& a : arguments) storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : storage) argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, QFile::encodeName(input).constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray previous = QFile::encodeName(QDir::currentPath());
    if (::chdir(QFile::encodeName(folder).constData()) != 0) return f;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (::chdir(previous.constData()) != 0 || spawned != 0) return f;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return f;
    f.milliseconds = t.nsecsElapsed() / 1e6;
    f.peakKiB = usage.ru_maxrss;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

// Runs programs as runChild() does, from a small process of its own, forked when the Spawner
// is made: a child's peak memory (wait4's ru_maxrss) takes in what the process that started
// it held, so a benchmark that holds large data itself makes its Spawner first, while it is
// small, and starts its children through it.
class Spawner {
public:
    Spawner() {
        int request[2], reply[2];
        if (::pipe2(request, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(request[1]);
            ::close(reply[0]);
            serve(request[0], reply[1]);
            ::_exit(0);
        }
        ::close(request[0]);
        ::close(reply[1]);
        m_request = request[1];
        m_reply = reply[0];
    }
    ~Spawner() {
        if (m_request >= 0) ::close(m_request);
        if (m_reply >= 0) ::close(m_reply);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    }
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    ChildFigures run(const QString& program, const QStringList& arguments, const QString& folder,
                     const QString& input = QStringLiteral("/dev/null")) {
        ChildFigures f;
        QByteArray message;
        for (const QString& word : QStringList{program, folder, input} + arguments) {
            const QByteArray bytes = QFile::encodeName(word);
            const quint32 size = quint32(bytes.size());
            message.append(reinterpret_cast<const char*>(&size), sizeof size).append(bytes);
        }
        const quint32 total = quint32(message.size());
        message.prepend(reinterpret_cast<const char*>(&total), sizeof total);
        if (!writeAll(m_request, message.constData(), message.size()) || !readAll(m_reply, &f, sizeof f)) return {};
        return f;
    }

private:
    static bool writeAll(int fd, const void* data, qsizetype size) {
        for (qsizetype done = 0; done < size;) {
            const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size_t(size - done));
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }
    static bool readAll(int fd, void* data, qsizetype size) {
        for (qsizetype done = 0; done < size;) {
            const ssize_t n = ::read(fd, static_cast<char*>(data) + done, size_t(size - done));
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }
    static void serve(int requests, int replies) {
        for (;;) {
            quint32 total = 0;
            if (!readAll(requests, &total, sizeof total)) return;
            QByteArray message(qsizetype(total), Qt::Uninitialized);
            if (!readAll(requests, message.data(), total)) return;
            QStringList words;
            for (qsizetype at = 0; at + qsizetype(sizeof(quint32)) <= message.size();) {
                quint32 size = 0;
                std::memcpy(&size, message.constData() + at, sizeof size);
                at += sizeof size;
                words.append(QFile::decodeName(message.mid(at, size)));
                at += size;
            }
            if (words.size() < 3) return;
            const ChildFigures f = runChild(words[0], words.mid(3), words[1], words[2]);
            if (!writeAll(replies, &f, sizeof f)) return;
        }
    }

    pid_t m_pid = -1;
    int m_request = -1, m_reply = -1;
};

} // namespace bench
