#include "logbook/changerecovery.h"

#include "logbook/changerecord.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook::journal {

namespace {

enum class Outcome { Forward, Back, Left, Aside };
enum class State { Placed, Pending, Untouched, Done, ToRemove, Removed, Foreign };

// Says one line on standard error, once in the life of the process for each text.
void sayOnce(const QString& text) {
    static QMutex mutex;
    static std::unordered_set<QString> said;
    const QMutexLocker lock(&mutex);
    if (!said.insert(text).second) return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The state of a step of a version 2 record, by what its files hold.
State stateOf(const Folder& folder, const RecordStep& s, bool* error) {
    if (s.kind == StepKind::Remove) {
        if (folder.holds(s.name, s.old, error)) return State::ToRemove;
        return folder.exists(s.name, error) ? State::Done : State::Removed; // another file since: left
    }
    if (folder.holds(s.name, s.fresh, error)) return State::Placed;
    // A new file made without a name is never ready: it went with the process.
    const bool ready = !s.temp.isEmpty() && folder.holds(s.temp, s.fresh, error);
    const bool old = s.kind == StepKind::Replace ? folder.holds(s.name, s.old, error) : !folder.exists(s.name, error);
    if (old) return ready ? State::Pending : State::Untouched;
    if (s.kind == StepKind::Add) return State::Done;
    return State::Foreign;
}

// The same by inode, for a record of version 1; only a match proves anything (a copy of the
// folder gives its files new inodes: there every step is foreign, and nothing is touched).
State stateOfVersion1(const Folder& folder, const RecordStep& s, bool* error) {
    const quint64 at = folder.inode(s.name, error);
    if (s.kind == StepKind::Remove)
        return at == s.oldInode ? State::ToRemove : at == 0 ? State::Removed : State::Foreign;
    if (at != 0 && at == s.tempInode) return State::Placed;
    const quint64 temp = s.tempInode != 0 ? folder.inode(s.temp, error) : 0;
    if (temp != 0 && temp != s.tempInode) return State::Foreign; // a copy's, or another file
    const bool old = s.kind == StepKind::Replace ? (at == 0 ? s.oldInode == 0 : at == s.oldInode) : at == 0;
    if (old) return temp != 0 ? State::Pending : State::Untouched;
    // Taken by another file while the new one waits; with the new one gone, the name's file
    // may as well be it, in a copy.
    if (s.kind == StepKind::Add && at != 0 && temp != 0) return State::Done;
    return State::Foreign;
}

bool tempIsOurs(const Folder& folder, const Record& r, const RecordStep& s, bool* error) {
    return r.version == 2 ? folder.holds(s.temp, s.fresh, error)
                          : s.tempInode != 0 && folder.inode(s.temp, error) == s.tempInode;
}

bool keptIsOld(const Folder& folder, const Record& r, const RecordStep& s, bool* error) {
    if (s.kept.isEmpty()) return false;
    return r.version == 2 ? folder.holds(s.kept, s.old, error)
                          : s.keptInode != 0 && folder.inode(s.kept, error) == s.keptInode;
}

// Ends the change of a whole record (see changerecovery.h).
Outcome resolve(const Folder& folder, const Record& record) {
    const std::vector<RecordStep>& steps = record.steps;
    bool error = false;
    std::vector<State> states;
    states.reserve(steps.size());
    bool forward = true, back = true;
    for (const RecordStep& s : steps) {
        const State state = record.version == 2 ? stateOf(folder, s, &error) : stateOfVersion1(folder, s, &error);
        if (state == State::Foreign || state == State::Untouched) forward = false;
        if (state == State::Foreign || state == State::Removed) back = false;
        if (state == State::Placed && s.kind == StepKind::Replace) {
            const bool hadOld = record.version == 2 ? s.old.kind != Identity::Kind::None : s.oldInode != 0;
            if (hadOld && !keptIsOld(folder, record, s, &error)) back = false; // the old file is not there to put back
        }
        states.push_back(state);
    }
    if (error) return Outcome::Left;
    if (!forward && !back) return Outcome::Aside;

    if (forward) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const RecordStep& s = steps[i];
            if (states[i] != State::Pending) continue;
            if (s.kind == StepKind::Replace) {
                if (!folder.rename(s.temp, s.name)) return Outcome::Left;
            } else {
                const int result = folder.takeName(s.temp, s.name);
                if (result != 0 && !(result == EEXIST && s.kind == StepKind::Add)) return Outcome::Left;
            }
        }
        if (!folder.sync()) return Outcome::Left;
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (states[i] == State::ToRemove &&
                !folder.discard(steps[i].name, steps[i].trash ? Removal::ToTrash : Removal::Delete) && errno != ENOENT)
                return Outcome::Left;
    } else {
        for (std::size_t i = steps.size(); i-- > 0;) {
            const RecordStep& s = steps[i];
            if (states[i] != State::Placed) continue;
            if (s.kind == StepKind::Replace && !s.kept.isEmpty()) {
                if (!folder.rename(s.kept, s.name)) return Outcome::Left;
            } else if (!folder.unlink(s.name)) {
                return Outcome::Left;
            }
        }
    }
    // What is left of the change: its temporary files and kept files, each removed only when
    // it holds what the record says.
    for (const RecordStep& s : steps) {
        if (!s.temp.isEmpty() && tempIsOurs(folder, record, s, &error) && !folder.unlink(s.temp)) return Outcome::Left;
        if (keptIsOld(folder, record, s, &error) && !folder.unlink(s.kept)) return Outcome::Left;
    }
    return forward ? Outcome::Forward : Outcome::Back;
}

// What is at a record's name, when it is not a regular file of a size a record can have.
const char* notARecord(const Folder& folder, const QByteArray& name) {
    struct stat st;
    if (::fstatat(folder.at(), folder.rel(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return nullptr;
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
    if (st.st_size > MaxRecordBytes) return "larger than any record";
    return nullptr;
}

// Renames a record that cannot be applied to a name recovery then ignores. False when it
// cannot be renamed now.
bool setAside(const Folder& folder, const QByteArray& name, QByteArray* aside) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *aside = freshName(AsidePrefix);
        const int result = folder.takeName(name, *aside);
        if (result == 0) return true;
        if (result != EEXIST) return false;
    }
    return false;
}

// Ends the change of one record found at name (see changerecovery.h); the files it names,
// when it stays or is set aside, join keep.
void recoverRecord(const Folder& folder, const QByteArray& name, Recovery* report, std::unordered_set<QByteArray>* keep,
                   bool* changed) {
    if (const char* what = notARecord(folder, name)) {
        ++report->ignored;
        sayOnce(QStringLiteral("%1: not a change record of this program (%2): left as it is")
                    .arg(folder.shown(name), QLatin1String(what)));
        return;
    }
    ++report->records;
    QByteArray bytes;
    if (!folder.read(name, &bytes)) {
        if (errno == ENOENT) { // gone meanwhile
            --report->records;
            return;
        }
        ++report->left;
        return;
    }
    ParsedRecord parsed = readRecord(bytes);
    if (parsed.reading == Reading::Cut) {
        // Cut by the crash before any file was put in place: its files are strays.
        if (folder.unlink(name)) {
            ++report->back;
            *changed = true;
        } else {
            ++report->left;
        }
        return;
    }
    const Outcome outcome = parsed.reading == Reading::Whole ? resolve(folder, parsed.record) : Outcome::Aside;
    if ((outcome == Outcome::Forward || outcome == Outcome::Back) && folder.sync() && folder.unlink(name)) {
        ++(outcome == Outcome::Forward ? report->forward : report->back);
        *changed = true;
        return;
    }
    for (const QByteArray& n : namesMentioned(bytes)) keep->insert(n);
    QByteArray aside;
    if (outcome == Outcome::Aside && setAside(folder, name, &aside)) {
        ++report->aside;
        *changed = true;
        sayOnce(QStringLiteral("%1: %2; every file it names is kept, the record set aside as %3")
                    .arg(folder.shown(name),
                         QLatin1String(parsed.reading == Reading::Refused
                                           ? "names files that no change of this program makes"
                                           : "the change it records can be proved neither finished nor undone"),
                         QFile::decodeName(aside)));
        return;
    }
    ++report->left;
}

Recovery recoverUnguarded(const Folder& folder, Look look) {
    Recovery report;
    report.ran = true;
    // Named by a record that stays or is set aside. (Standard containers throw when they cannot
    // grow, which recovery catches; Qt's hashes end the process.)
    std::unordered_set<QByteArray> keep;
    bool changed = false;
    if (look == Look::Record) {
        recoverRecord(folder, CurrentRecord.toByteArray(), &report, &keep, &changed);
        if (changed) folder.sync();
        return report;
    }
    const QList<QByteArray> names = folder.entries();
    QList<QByteArray> records, others, asides;
    for (const QByteArray& n : names) {
        if (isRecordName(n))
            records.append(n);
        else if (isChangeFileName(n))
            others.append(n);
        else if (hasSuffix(n, AsidePrefix))
            asides.append(n);
    }
    if (records.isEmpty() && others.isEmpty()) return report;
    std::sort(records.begin(), records.end());
    for (const QByteArray& r : std::as_const(records)) recoverRecord(folder, r, &report, &keep, &changed);
    // The files of records set aside earlier are kept too.
    for (const QByteArray& a : std::as_const(asides)) {
        QByteArray bytes;
        if (folder.read(a, &bytes))
            for (const QByteArray& n : namesMentioned(bytes)) keep.insert(n);
    }
    for (const QByteArray& n : std::as_const(others)) {
        if (keep.count(n) != 0 || isRecordName(n)) continue;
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

Recovery recoverLocked(const Folder& folder, Look look) {
    try {
        return recoverUnguarded(folder, look);
    } catch (...) {
        // Out of memory, or anything else: the folder stays as it is, for the next recovery.
        Recovery report;
        report.ran = true;
        report.left = 1;
        sayOnce(
            QStringLiteral("%1: a crashed change could not be looked at now; it is left as it is").arg(folder.path));
        return report;
    }
}

} // namespace logbook::journal
