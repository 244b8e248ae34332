// Recovery of a change that a crash cut short, one table of what a crash can leave: for every
// kind of step (replace, replace of a name that was free, a new dive's file, a file added only
// where its name is free, a removal, a removal to the Trash) the folder as the crash left it
// with its files ready, put in place or gone, and the intent record. Each row says whether
// recovery ends the change forward (every new file in place), back (the kept files back) or
// not at all, and which files the folder then holds. Records that are cut, altered or not of
// this program are rows too, and so is a file that is neither the old nor the new one. Each row
// runs with a record of this version (files named by what they hold) and of the previous one
// (by inode), in the folder itself and in a copy of it (cp -a: new inodes), where the
// previous version's record proves nothing and recovery keeps every file.

#include "logbooktest.h"

#include "logbook/change.h"
#include "logbook/changerecord.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

using namespace logbook;
using namespace logbook::journal;

namespace {

// New and Add steps of a new file made without a name (NewUnnamed, AddUnnamed) have no
// temporary file: theirs is in place or gone.
enum class Kind { Replace, Fresh, New, Add, Remove, Trash, NewUnnamed, AddUnnamed };
// Where the crash left a step: its new file ready beside its place, put in place (for a
// removal: removed), its new file gone, or another file at its place.
enum class At { Ready, Placed, Gone, Foreign };

struct Step {
    Kind kind;
    QByteArray name;
    At at;
};

// How a row's record is spoilt after it is written.
enum class Spoilt { No, Checksum, Cut, Count, LineAfterEnd, Header, Duplicate, ForeignTemporary };

} // namespace

Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(Spoilt)

namespace {

QByteArray oldBytes(const QByteArray& name) { return "old " + name; }
QByteArray newBytes(const QByteArray& name) { return "new " + name; }
QByteArray foreignBytes(const QByteArray& name) { return "foreign " + name; }

quint64 inodeOf(const QByteArray& name) {
    struct stat st;
    return ::lstat(name.constData(), &st) == 0 ? st.st_ino : 0;
}

// A system call of the set-up that must succeed.
void succeeds(int result) { QCOMPARE(result, 0); }

// A file written under a name of its own, then given `name`: a new inode at name.
void put(const QByteArray& name, const QByteArray& bytes) {
    QVERIFY(testing::writeBytes(QString::fromLatin1(name + ".tmp"), bytes));
    QCOMPARE(::rename(name + ".tmp", name.constData()), 0);
}

int counter = 0;
QByteArray hiddenName(QByteArrayView prefix) {
    return prefix.toByteArray() + QByteArray::number(++counter).rightJustified(SuffixLength, '0');
}

// The folder as the crash left it and the record's step for it.
RecordStep plant(const Step& s) {
    RecordStep r;
    r.name = s.name;
    switch (s.kind) {
    case Kind::Replace:
    case Kind::Fresh:
        r.kind = StepKind::Replace;
        if (s.kind == Kind::Replace) {
            put(s.name, oldBytes(s.name));
            r.oldInode = inodeOf(s.name);
            r.old = Identity::of(oldBytes(s.name));
            r.kept = hiddenName(OldPrefix);
            succeeds(::link(s.name.constData(), r.kept.constData()));
            r.keptInode = r.oldInode;
        }
        break;
    case Kind::New: r.kind = StepKind::New; break;
    case Kind::Add: r.kind = StepKind::Add; break;
    case Kind::NewUnnamed:
    case Kind::AddUnnamed:
        r.kind = s.kind == Kind::NewUnnamed ? StepKind::New : StepKind::Add;
        r.fresh = Identity::of(newBytes(s.name));
        if (s.at == At::Placed) put(s.name, newBytes(s.name));
        if (s.at == At::Foreign) put(s.name, foreignBytes(s.name));
        return r;
    case Kind::Remove:
    case Kind::Trash:
        r.kind = StepKind::Remove;
        r.trash = s.kind == Kind::Trash;
        put(s.name, oldBytes(s.name));
        r.oldInode = inodeOf(s.name);
        r.old = Identity::of(oldBytes(s.name));
        if (s.at == At::Placed) succeeds(::unlink(s.name.constData()));
        if (s.at == At::Foreign) put(s.name, foreignBytes(s.name));
        return r;
    }
    r.temp = hiddenName(NewPrefix);
    put(r.temp, newBytes(s.name));
    r.tempInode = inodeOf(r.temp);
    r.fresh = Identity::of(newBytes(s.name));
    if (s.at == At::Placed) succeeds(::rename(r.temp.constData(), s.name.constData()));
    if (s.at == At::Gone) succeeds(::unlink(r.temp.constData()));
    if (s.at == At::Foreign) put(s.name, foreignBytes(s.name));
    return r;
}

QByteArray spoil(Spoilt how, const std::vector<RecordStep>& steps, int version) {
    const auto recordBytes = version == 2 ? journal::recordBytes : recordBytesVersion1;
    QByteArray record = recordBytes(steps);
    const qsizetype end = record.lastIndexOf("end ");
    switch (how) {
    case Spoilt::No: break;
    case Spoilt::Checksum: record[record.size() - 2] = record[record.size() - 2] == '0' ? '1' : '0'; break;
    case Spoilt::Cut: record.truncate(end); break;
    case Spoilt::Count: record = recordBytes(steps).replace("\nend 2 ", "\nend 3 "); break;
    case Spoilt::LineAfterEnd: record += record.mid(record.indexOf('\n') + 1, end - record.indexOf('\n') - 1); break;
    case Spoilt::Header: record.replace("abissol-book change ", "abissol-book chance "); break;
    case Spoilt::Duplicate: {
        std::vector<RecordStep> twice = steps;
        twice[1].name = twice[0].name;
        record = recordBytes(twice);
        break;
    }
    case Spoilt::ForeignTemporary: {
        std::vector<RecordStep> other = steps;
        succeeds(::rename(other[0].temp.constData(), "prova.tmp"));
        other[0].temp = "prova.tmp";
        record = recordBytes(other);
        break;
    }
    }
    return record;
}

// The folder's files that are not hidden, as "name:which" (old, new, foreign) in name order.
QString visibleFiles() {
    QStringList out;
    for (const QString& name : testing::WorkFolder::entries()) {
        if (name.startsWith(u'.')) continue;
        const QByteArray bytes = fileBytes(name);
        const QByteArray n = QFile::encodeName(name);
        const char* which = bytes == oldBytes(n)       ? "old"
                            : bytes == newBytes(n)     ? "new"
                            : bytes == foreignBytes(n) ? "foreign"
                                                       : "other";
        out << name + u':' + QLatin1String(which);
    }
    return out.join(u' ');
}

QStringList hiddenFiles() {
    QStringList out;
    for (const QString& name : testing::WorkFolder::entries())
        if (name.startsWith(u'.')) out << name;
    return out;
}

} // namespace

class RecoveryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A removal to the Trash goes to the Trash of a home of this run's own.
        m_home.emplace();
        QVERIFY(m_home->isValid());
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath(".local/share")));
    }
    void init() { m_work.emplace(); }
    void cleanup() { m_work.reset(); }

    void endsTheChange_data();
    void endsTheChange();

private:
    std::optional<testing::WorkFolder> m_work;
    std::optional<QTemporaryDir> m_home;
};

void RecoveryTest::endsTheChange_data() {
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<Spoilt>("spoilt");
    QTest::addColumn<QString>("outcome"); // forward, back, cut (the record removed, nothing done)
    QTest::addColumn<QString>("files");   // the folder's files after recovery
    QTest::addColumn<QString>("trash");   // the files in the Trash after recovery
    QTest::addColumn<int>("version");     // of the record
    QTest::addColumn<bool>("copied");     // recovered in a copy of the folder

    using enum Kind;
    using enum At;
    const auto row = [](const char* tag, QList<Step> steps, const char* outcome, const char* files,
                        Spoilt spoilt = Spoilt::No, const char* trash = "") {
        // Files made without a name are of this version only.
        bool unnamed = false;
        for (const Step& s : steps) unnamed = unnamed || s.kind == NewUnnamed || s.kind == AddUnnamed;
        for (const int version : {2, 1})
            for (const bool copied : {false, true}) {
                if (unnamed && version == 1) continue;
                // In a copy, a record of the previous version proves nothing: whole, it is set
                // aside and every file kept as the crash left it ("kept" below).
                const bool kept = version == 1 && copied && qstrcmp(outcome, "cut") != 0;
                QTest::addRow("%s, version %d%s", tag, version, copied ? ", copied" : "")
                    << steps << spoilt << QString::fromLatin1(kept ? "kept" : outcome)
                    << QString::fromLatin1(kept ? "" : files) << QString::fromLatin1(kept ? "" : trash) << version
                    << copied;
            }
    };
    // A save over a dive: both files replaced.
    row("replace, both ready: forward", {{Replace, "a.dat", Ready}, {Replace, "a.grf", Ready}}, "forward",
        "a.dat:new a.grf:new");
    row("replace, one in place: forward", {{Replace, "a.dat", Placed}, {Replace, "a.grf", Ready}}, "forward",
        "a.dat:new a.grf:new");
    row("replace in place, another step's file gone: back", {{Replace, "a.dat", Placed}, {New, "b.dat", Gone}}, "back",
        "a.dat:old");
    // A save of a new dive: names that were free, replaced.
    row("replace of a free name, ready: forward", {{Fresh, "c.dat", Ready}, {Fresh, "c.grf", Ready}}, "forward",
        "c.dat:new c.grf:new");
    row("replace of a free name in place, another gone: back", {{Fresh, "c.dat", Placed}, {Fresh, "c.grf", Gone}},
        "back", "");
    // An imported dive: its files under a fresh name.
    row("new dive, one in place: forward", {{New, "n.dat", Placed}, {New, "n.grf", Ready}}, "forward",
        "n.dat:new n.grf:new");
    row("new dive, one in place, the other gone: back", {{New, "n.dat", Placed}, {New, "n.grf", Gone}}, "back", "");
    // The diver's files of an import: added only where the name is free.
    row("add, ready: forward", {{Add, "datiper.dot", Ready}, {New, "n.dat", Ready}}, "forward",
        "datiper.dot:new n.dat:new");
    row("add whose name was taken: forward without it", {{Add, "datiper.dot", Foreign}, {New, "n.dat", Ready}},
        "forward", "datiper.dot:foreign n.dat:new");
    row("add in place, another gone: back", {{Add, "datiper.dot", Placed}, {New, "n.grf", Gone}}, "back", "");
    // An imported dive whose files were made without names: each in place, or gone with the
    // process that made it.
    row("new dive made without names, both in place: forward",
        {{NewUnnamed, "n.dat", Placed}, {NewUnnamed, "n.grf", Placed}}, "forward", "n.dat:new n.grf:new");
    row("new dive made without names, one in place: back", {{NewUnnamed, "n.dat", Placed}, {NewUnnamed, "n.grf", Gone}},
        "back", "");
    row("new dive made without names, neither in place: back",
        {{NewUnnamed, "n.dat", Gone}, {NewUnnamed, "n.grf", Gone}}, "back", "");
    row("a temporary ready, a file made without a name gone: back",
        {{New, "n.dat", Ready}, {NewUnnamed, "n.grf", Gone}}, "back", "");
    row("a temporary in place, a file made without a name in place: forward",
        {{New, "n.dat", Placed}, {NewUnnamed, "n.grf", Placed}, {AddUnnamed, "datiper.dot", Placed}}, "forward",
        "datiper.dot:new n.dat:new n.grf:new");
    row("add made without a name whose name was taken: forward without it",
        {{AddUnnamed, "datiper.dot", Foreign}, {NewUnnamed, "n.dat", Placed}}, "forward",
        "datiper.dot:foreign n.dat:new");
    row("a foreign file where a file made without a name goes",
        {{NewUnnamed, "n.dat", Foreign}, {NewUnnamed, "n.grf", Placed}}, "kept", "");
    row("a foreign file where a file made without a name goes, another gone",
        {{NewUnnamed, "n.dat", Foreign}, {NewUnnamed, "n.grf", Gone}}, "kept", "");
    // A deleted dive.
    row("remove, the other step in place: forward", {{Replace, "a.dat", Placed}, {Remove, "z.dat", Ready}}, "forward",
        "a.dat:new");
    row("remove to the Trash: forward", {{Trash, "z.dat", Ready}, {Trash, "z.grf", Ready}}, "forward", "", Spoilt::No,
        "z.dat:old z.grf:old");
    row("remove, another step gone: back", {{New, "n.dat", Gone}, {Remove, "z.dat", Ready}}, "back", "z.dat:old");
    row("remove to the Trash, another step gone: back", {{New, "n.dat", Gone}, {Trash, "z.dat", Ready}}, "back",
        "z.dat:old");
    // Another file at a step's place since: never replaced by the change.
    row("a foreign file where a new file goes", {{Replace, "a.dat", Foreign}, {Replace, "a.grf", Ready}}, "kept", "");
    // Records that are not whole: cut by the crash before anything was put in place.
    const QList<Step> ready{{Replace, "a.dat", Ready}, {Replace, "a.grf", Ready}};
    row("record: checksum wrong", ready, "cut", "a.dat:old a.grf:old", Spoilt::Checksum);
    row("record: cut before its end", ready, "cut", "a.dat:old a.grf:old", Spoilt::Cut);
    row("record: count of steps wrong", ready, "cut", "a.dat:old a.grf:old", Spoilt::Count);
    row("record: a step after its end", ready, "cut", "a.dat:old a.grf:old", Spoilt::LineAfterEnd);
    row("record: not this program's header", ready, "cut", "a.dat:old a.grf:old", Spoilt::Header);
    // Whole records that name what no change makes: refused whole, set aside, nothing touched.
    row("record: one name in two steps", ready, "kept", "", Spoilt::Duplicate);
    row("record: a temporary file of another name", ready, "kept", "", Spoilt::ForeignTemporary);
    row("record: a name no change makes", {{Replace, "a.dat", Ready}, {Remove, "napoli.num", Ready}}, "kept", "");
}

void RecoveryTest::endsTheChange() {
    QFETCH(QList<Step>, steps);
    QFETCH(Spoilt, spoilt);
    QFETCH(QString, outcome);
    QFETCH(QString, files);
    QFETCH(QString, trash);
    QFETCH(int, version);
    QFETCH(bool, copied);

    std::vector<RecordStep> record;
    for (const Step& s : std::as_const(steps)) {
        record.push_back(plant(s));
        if (QTest::currentTestFailed()) return;
    }
    const QByteArray bytes = spoil(spoilt, record, version);
    if (QTest::currentTestFailed()) return;
    QVERIFY(testing::writeBytes(".abissol-change-aaaaaaaa", bytes));
    if (copied) {
        const QString copy = m_work->path() + QStringLiteral("-copy");
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), m_work->path(), copy}), 0);
        QDir(m_work->path()).removeRecursively();
        QVERIFY(QDir().rename(copy, m_work->path()));
        QVERIFY(QDir::setCurrent(m_work->path()));
    }
    const testing::Snapshot crashed = testing::snapshot(QStringLiteral("."));

    const Recovery r = recover();
    QVERIFY(r.ran);
    QCOMPARE(r.records, 1);
    QCOMPARE(r.left, 0);
    if (outcome == QLatin1String("kept")) {
        // Nothing removed, nothing replaced: the record under a name of its own, which the next
        // recovery does not read again, and every file it names still there.
        QCOMPARE(r.aside, 1);
        testing::Snapshot now = testing::snapshot(QStringLiteral("."));
        QStringList aside;
        for (const QString& name : now.keys())
            if (name.startsWith(QLatin1String(".abissol-aside-"))) aside << name;
        QCOMPARE(aside.size(), 1);
        now.insert(QStringLiteral(".abissol-change-aaaaaaaa"), now.take(aside.front()));
        QVERIFY(now == crashed);
        const Recovery again = recover();
        QCOMPARE(again.records, 0);
        QCOMPARE(again.strays, 0);
        return;
    }
    QCOMPARE(r.forward, int(outcome == QLatin1String("forward")));
    QCOMPARE(r.back, int(outcome == QLatin1String("back") || outcome == QLatin1String("cut")));
    QCOMPARE(visibleFiles(), files);
    QCOMPARE(hiddenFiles(), QStringList());

    QStringList trashed;
    const QDir bin(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files");
    for (const QString& name : bin.entryList(QDir::Files)) {
        const QByteArray n = QFile::encodeName(name);
        trashed << name + (testing::readBytes(bin.filePath(name)) == oldBytes(n) ? ":old" : ":other");
        QFile::remove(bin.filePath(name));
    }
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/info").removeRecursively();
    QCOMPARE(trashed.join(u' '), trash);
}

QTEST_GUILESS_MAIN(RecoveryTest)
#include "tst_recovery.moc"
