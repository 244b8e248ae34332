#include "logbook/changerecovery.h"

#include "logbook/changerecord.h"

#include <QSet>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logbook::journal {

namespace {

enum class Outcome { Forward, Back, Left };

// Ends the change of a whole record: forward when every new file is in place or ready beside
// it, back otherwise. Left when a step cannot be done now (the record then stays).
Outcome resolve(const Folder& folder, const std::vector<RecordStep>& steps) {
    bool error = false;
    enum class State { Placed, Pending, Foreign, Done };
    std::vector<State> states;
    bool forward = true;
    for (const RecordStep& s : steps) {
        State state = State::Foreign;
        if (s.kind == StepKind::Remove) {
            state = folder.inode(s.name, &error) == s.oldInode ? State::Pending : State::Done;
        } else {
            const quint64 at = folder.inode(s.name, &error);
            const bool ready = s.tempInode != 0 && folder.inode(s.temp, &error) == s.tempInode;
            const bool old =
                s.kind == StepKind::Replace
                    ? (at == 0 ? s.oldInode == 0 : at == s.oldInode || (s.keptInode != 0 && at == s.keptInode))
                    : at == 0;
            if (at != 0 && at == s.tempInode)
                state = State::Placed;
            else if (ready && old)
                state = State::Pending;
            else if (s.kind == StepKind::Add)
                state = State::Done; // its name was taken: the file is simply not added
        }
        if (state == State::Foreign) forward = false;
        states.push_back(state);
    }
    if (error) return Outcome::Left;

    if (forward) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const RecordStep& s = steps[i];
            if (states[i] != State::Pending || s.kind == StepKind::Remove) continue;
            if (s.kind == StepKind::Replace) {
                if (!folder.rename(s.temp, s.name)) return Outcome::Left;
            } else {
                const int result = folder.takeName(s.temp, s.name);
                if (result != 0 && !(result == EEXIST && s.kind == StepKind::Add)) return Outcome::Left;
            }
        }
        if (!folder.sync()) return Outcome::Left;
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (states[i] == State::Pending && steps[i].kind == StepKind::Remove &&
                !folder.discard(steps[i].name, steps[i].trash ? Removal::ToTrash : Removal::Delete) && errno != ENOENT)
                return Outcome::Left;
    } else {
        for (std::size_t i = steps.size(); i-- > 0;) {
            const RecordStep& s = steps[i];
            if (states[i] != State::Placed) continue;
            if (s.kind == StepKind::Replace && !s.kept.isEmpty() && folder.inode(s.kept, &error) != 0) {
                if (!folder.rename(s.kept, s.name)) return Outcome::Left;
            } else if (s.kind != StepKind::Replace || s.oldInode == 0) {
                if (!folder.unlink(s.name)) return Outcome::Left;
            }
            // else: a replaced file whose kept copy is gone stays new
        }
        if (error) return Outcome::Left;
    }
    // What is left of the change: its temporary files and kept files.
    for (const RecordStep& s : steps) {
        if (!s.temp.isEmpty() && folder.inode(s.temp) == s.tempInode && s.tempInode != 0 && !folder.unlink(s.temp))
            return Outcome::Left;
        if (!s.kept.isEmpty() && !folder.unlink(s.kept)) return Outcome::Left;
    }
    return forward ? Outcome::Forward : Outcome::Back;
}

} // namespace

Recovery recoverLocked(const Folder& folder) {
    Recovery report;
    report.ran = true;
    const QList<QByteArray> names = folder.entries(true);
    QList<QByteArray> records, others;
    for (const QByteArray& n : names) {
        if (isRecordName(n))
            records.append(n);
        else if (isChangeFileName(n))
            others.append(n);
    }
    if (records.isEmpty() && others.isEmpty()) return report;
    std::sort(records.begin(), records.end());

    QSet<QByteArray> keep; // named by a record that stays
    bool changed = false;
    for (const QByteArray& r : std::as_const(records)) {
        ++report.records;
        QByteArray bytes;
        if (!folder.read(r, &bytes)) {
            ++report.left;
            continue;
        }
        const std::optional<std::vector<RecordStep>> steps = parseRecord(bytes);
        if (!steps) {
            // Cut by the crash before any file was put in place: its files are strays.
            if (folder.unlink(r)) {
                ++report.back;
                changed = true;
            } else {
                ++report.left;
            }
            continue;
        }
        const Outcome outcome = resolve(folder, *steps);
        if (outcome != Outcome::Left && folder.sync() && folder.unlink(r)) {
            ++(outcome == Outcome::Forward ? report.forward : report.back);
            changed = true;
            continue;
        }
        ++report.left;
        for (const RecordStep& s : *steps) {
            keep.insert(s.temp);
            keep.insert(s.kept);
        }
    }
    for (const QByteArray& n : std::as_const(others)) {
        if (keep.contains(n)) continue;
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

} // namespace logbook::journal
