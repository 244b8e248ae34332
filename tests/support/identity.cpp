#include "identity.h"

#include "killatstep.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing {

namespace {

// The status of a child that could not take its identity; it says why on its
// standard error first, in a line ChildFailed reads back.
constexpr int NoIdentity = 125;
// Must match the line failInChild() writes. Multiline mode lets it be found anywhere in the
// child's merged output.
const QRegularExpression ChildFailed(QStringLiteral("^abissol-identity: (.*): errno (\\d+)$"),
                                     QRegularExpression::MultilineOption);

// Between fork and exec only async-signal-safe calls may be made: a fixed
// text, the number of errno in digits, one write().
[[noreturn]] void failInChild(const char* what) {
    // Saved first, before a later call can overwrite it.
    const int e = errno;
    char line[200];
    size_t n = 0;
    // Text stops at 188 of the 200 bytes, which leaves 12 for at most 11 digits and the newline.
    const auto put = [&](const char* s) {
        while (*s && n < sizeof line - 12) line[n++] = *s++;
    };
    put("abissol-identity: ");
    put(what);
    put(": errno ");
    char digits[12];
    int d = 0;
    unsigned v = unsigned(e);
    // Digits come out lowest first and are copied back in reverse: 13 is stored as '3', '1' and
    // written as "13". The do loop gives 0 its one digit.
    do {
        digits[d++] = char('0' + v % 10);
        v /= 10;
    } while (v && d < 11);
    while (d) line[n++] = digits[--d];
    line[n++] = '\n';
    [[maybe_unused]] const ssize_t w = ::write(2, line, n);
    ::_exit(NoIdentity);
}

bool writeInChild(const char* file, const QByteArray& text) {
    // Without O_CREAT a file the kernel does not offer fails with ENOENT, which the caller tests
    // for.
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One write() for the whole text, because the kernel takes an ID map in a single write and
    // refuses a second one.
    const bool whole = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return whole;
}

// Runs the current case of this program in a child that `becomeChild` sets
// up after fork, and makes its outcome the case's own. `as` says who the
// child is, for the messages.
void runCase(const QString& as, const QString& program, const QProcessEnvironment& env, const QString& workDir,
             const std::function<void()>& becomeChild) {
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    // Null when the case has no data row; the child is then asked for the function alone,
    // otherwise for "function:tag", so it runs just this case.
    const char* tag = QTest::currentDataTag();
    const QString tagText = tag ? QString::fromUtf8(tag) : QString();
    QProcess child;
    child.setProgram(program);
    child.setArguments({tag ? function + u':' + tagText : function});
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(workDir);
    // Puts the identity failure line, written to standard error, into the same text as the test
    // report.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier(becomeChild);
    child.start();
    if (!child.waitForStarted(30000)) {
        QFAIL(qPrintable(QStringLiteral("%1: %2 did not start: %3").arg(as, program, child.errorString())));
        return;
    }
    const bool ended = child.waitForFinished(240000);
    // After the kill, the second wait collects the process and its remaining output. `ended` stays
    // false, so this is still reported as a timeout below.
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QString out = QString::fromLocal8Bit(child.readAll());

    const QRegularExpressionMatch noIdentity = ChildFailed.match(out);
    // The status alone is not enough: a QTest program exits with its number of failures, which
    // could also be 125. Only together with the line does it mean the identity was refused, and
    // then the case is skipped, not failed.
    if (ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == NoIdentity &&
        noIdentity.hasMatch()) {
        const QString why = QString::fromLocal8Bit(std::strerror(noIdentity.captured(2).toInt()));
        QSKIP(qPrintable(QStringLiteral("cannot run %1 here: %2: %3").arg(as, noIdentity.captured(1), why)));
    }

    // The child's own report, without its totals: this program's totals
    // alone tell CTest what this run did.
    QStringList report;
    // For function "opens" and tag "big" this is "::opens(big)", and "::opens()" without a tag, as
    // QTest prints it in result lines.
    const QString signature = QStringLiteral("::%1(%2)").arg(function, tagText);
    QString skipped;
    bool passed = false;
    for (const QString& line : out.split(u'\n')) {
        if (line.startsWith(QLatin1String("Totals:")) || line.startsWith(QLatin1String("*********")) ||
            line.startsWith(QLatin1String("Config:")) || line.isEmpty())
            continue;
        report.append(line);
        const qsizetype at = line.indexOf(signature);
        if (at < 0) continue;
        if (line.startsWith(QLatin1String("PASS   :"))) passed = true;
        // What follows the signature is the reason for the skip. `skipped` stays null as long as
        // no such line is seen.
        if (line.startsWith(QLatin1String("SKIP   :"))) skipped = line.mid(at + signature.size()).trimmed();
    }
    const QString whole = report.join(u'\n');
    if (!ended) {
        QFAIL(qPrintable(QStringLiteral("%1: the child did not end within 240 s:\n%2").arg(as, whole)));
        return;
    }
    // Checked before the skip, so a child that both skipped and failed counts as failed.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        QFAIL(qPrintable(QStringLiteral("%1: the child failed (%2):\n%3")
                             .arg(as,
                                  child.exitStatus() == QProcess::NormalExit
                                      ? QStringLiteral("status %1").arg(child.exitCode())
                                      : QStringLiteral("it crashed"),
                                  whole)));
        return;
    }
    if (!skipped.isNull()) QSKIP(qPrintable(QStringLiteral("%1: %2").arg(as, skipped)));
    // Exit status 0 does not prove that the case ran; a PASS line with its signature is required.
    if (!passed) {
        QFAIL(qPrintable(QStringLiteral("%1: the child did not run the case:\n%2").arg(as, whole)));
        return;
    }
    qInfo("%s: passed", qPrintable(as));
}

constexpr QFileDevice::Permissions OpenToAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions ReadableByAll =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Copies a file, or a folder and all it holds, to `to`, which others can
// read (and run, where the original can be run); false when a part failed.
bool copyOpenToAll(const QString& from, const QString& to) {
    const QFileInfo source(from);
    if (!source.isDir()) {
        QFile::remove(to);
        return QFile::copy(from, to) && QFile::setPermissions(to, source.isExecutable() ? OpenToAll : ReadableByAll);
    }
    if (!QDir().mkpath(to) || !QFile::setPermissions(to, OpenToAll)) return false;
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (!copyOpenToAll(entry.filePath(), QDir(to).filePath(entry.fileName()))) return false;
    return true;
}

// The ordinary user's side of the children: "nobody", and a folder of its
// own in /tmp holding its home, runtime and temporary folders and copies of
// what the children run (the build folder may be closed to others, as /root
// is).
struct OrdinaryUser {
    uid_t uid = 0;
    gid_t gid = 0;
    // Must be checked before the other members are used: the constructor returns at the first
    // failing step and leaves the rest unset.
    QString error; // why there is none
    // Owns the folder on disk, which is deleted together with this object.
    std::unique_ptr<QTemporaryDir> base;
    QString program;
    QProcessEnvironment env;

    OrdinaryUser() {
        const passwd* pw = ::getpwnam("nobody");
        if (!pw) {
            error = QStringLiteral("there is no user nobody");
            return;
        }
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        base = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/abissol-nobody-XXXXXX"));
        if (!base->isValid()) {
            error = QStringLiteral("no folder for nobody in /tmp: %1").arg(base->errorString());
            return;
        }
        QFile::setPermissions(base->path(), OpenToAll);
        program = base->filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        if (!QFile::copy(QCoreApplication::applicationFilePath(), program) ||
            !QFile::setPermissions(program, OpenToAll)) {
            error = QStringLiteral("this program could not be copied to %1").arg(program);
            return;
        }
        env = QProcessEnvironment::systemEnvironment();
        const QString library = killAtStepLibrary();
        if (QFileInfo::exists(library)) {
            const QString copy = base->filePath(QFileInfo(library).fileName());
            if (!copyOpenToAll(library, copy)) {
                error = QStringLiteral("the kill-at-step library could not be copied to %1").arg(copy);
                return;
            }
            env.insert(QString::fromLatin1(KillAtStepVariable), copy);
        }
        const QString home = base->filePath(QStringLiteral("home"));
        for (const char* folder : {"home", "tmp", "runtime"}) {
            const QString path = base->filePath(QString::fromLatin1(folder));
            if (!QDir().mkpath(path) || ::chown(QFile::encodeName(path).constData(), uid, gid) != 0 ||
                ::chmod(QFile::encodeName(path).constData(), 0700) != 0) {
                error = QStringLiteral("no folder %1 for nobody").arg(path);
                return;
            }
        }
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("TMPDIR"), base->filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base->filePath(QStringLiteral("runtime")));
        // A sanitizer that cannot read its suppressions stops the program:
        // they come along, readable by all.
        static const QRegularExpression suppressions(QStringLiteral("(^|:)suppressions=([^:]+)"));
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const QString var = QString::fromLatin1(name);
            QString options = env.value(var);
            const QRegularExpressionMatch m = suppressions.match(options);
            if (!m.hasMatch()) continue;
            const QString copy = base->filePath(var + QStringLiteral(".supp"));
            QFile::copy(m.captured(2), copy);
            QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            options.replace(m.capturedStart(2), m.capturedLength(2), copy);
            env.insert(var, options);
        }
    }

    // Copies what the variable names into this user's folder, once, and names
    // the copy in the children's environment; why not, when it cannot.
    QString carry(const QString& variable) {
        const QString original = qEnvironmentVariable(qPrintable(variable));
        if (original.isEmpty() || carried.value(variable) == original) return {};
        const QString copy =
            base->filePath(QStringLiteral("carried/%1/%2").arg(variable, QFileInfo(original).fileName()));
        if (!QDir().mkpath(QFileInfo(copy).path()) ||
            !QFile::setPermissions(base->filePath(QStringLiteral("carried")), OpenToAll) ||
            !QFile::setPermissions(QFileInfo(copy).path(), OpenToAll) || !copyOpenToAll(original, copy))
            return QStringLiteral("%1 (%2) could not be copied to %3").arg(variable, original, copy);
        carried.insert(variable, original);
        env.insert(variable, copy);
        return {};
    }
    QMap<QString, QString> carried; // variable -> the original it names
};

} // namespace

bool ranAsOrdinaryUser(const QStringList& carried) {
    if (::geteuid() != 0) return false;
    static OrdinaryUser user;
    const QString as = QStringLiteral("as nobody (uid %1)").arg(user.uid);
    QString error = user.error;
    for (const QString& variable : carried)
        if (error.isEmpty()) error = user.carry(variable);
    if (!error.isEmpty()) {
        QTest::qSkip(qPrintable(QStringLiteral("root cannot run this case as an ordinary user: %1").arg(error)),
                     __FILE__, __LINE__);
        return true;
    }
    const uid_t uid = user.uid;
    const gid_t gid = user.gid;
    runCase(as, user.program, user.env, user.base->filePath(QStringLiteral("tmp")), [uid, gid] {
        if (::setgroups(0, nullptr) != 0) failInChild("setgroups");
        if (::setgid(gid) != 0) failInChild("setgid");
        if (::setuid(uid) != 0) failInChild("setuid");
    });
    return true;
}

bool ranWithMounts() {
    // True for real root as well as for the child, whose user is mapped to 0 by then.
    if (::geteuid() == 0) return false;
    // The namespace's root is this user, its group this group.
    const QByteArray uidMap = "0 " + QByteArray::number(::geteuid()) + " 1\n";
    // For group 1000 this reads "0 1000 1": ID 0 inside stands for 1000 outside, for a range of
    // one. Both maps are built before the fork, while allocating memory is still allowed.
    const QByteArray gidMap = "0 " + QByteArray::number(::getegid()) + " 1\n";
    runCase(QStringLiteral("as root of a user and mount namespace"), QCoreApplication::applicationFilePath(),
            QProcessEnvironment::systemEnvironment(), QDir::currentPath(), [uidMap, gidMap] {
                // With both flags in one call the user namespace is made first, and its rights
                // permit the mount namespace without real root.
                if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) failInChild("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
                // Groups cannot be mapped while setgroups() is allowed; old
                // kernels have no such switch.
                if (!writeInChild("/proc/self/setgroups", "deny") && errno != ENOENT)
                    failInChild("/proc/self/setgroups");
                // Written after unshare(), so that it applies to the new namespace, and before
                // exec, which would drop the new rights from a user not mapped to 0.
                if (!writeInChild("/proc/self/uid_map", uidMap)) failInChild("/proc/self/uid_map");
                if (!writeInChild("/proc/self/gid_map", gidMap)) failInChild("/proc/self/gid_map");
            });
    return true;
}

} // namespace testing
