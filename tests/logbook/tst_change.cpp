// A change of the logbook folder without a crash: what commit() leaves, names taken
// exclusively, a change dropped, the syncs of a small and of a large change, the lock held
// per process, and what recovery removes and what it never touches.

#include "logbooktest.h"

#include "logbook/change.h"
#include "logbook/changerecord.h"
#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "logbook/textfile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "identity.h"
#include "killatstep.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace logbook;

namespace {

QStringList entries() { return testing::WorkFolder::entries(); }

// True when a process other than this one finds the folder's lock taken.
bool lockedForOthers() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The other program's own open of the folder, and its lock.
        const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

} // namespace

class ChangeTest : public QObject {
    Q_OBJECT
private slots:
    void init() { m_work.emplace(); }
    void cleanup() { m_work.reset(); }

    void commitMakesEveryFile();
    void droppedChangeLeavesNothing();
    void nameTakenMeanwhile_data();
    void nameTakenMeanwhile();
    void importFailingWhilePlacing();
    void replaceKeepsPermissions();
    void committedOnce();
    void syncs_data();
    void syncs();
    void lockIsThePrograms();
    void recoveryTouchesOnlyItsOwnFiles();
    void nextLockFindsWhatOthersLeft();
    void plantedLinkIsReplaced_data();
    void plantedLinkIsReplaced();
    void linkInAFolderTakingNoNames();
    void hostileRecordsAreLeftAlone_data();
    void hostileRecordsAreLeftAlone();

private:
    std::optional<testing::WorkFolder> m_work;
};

// Files replaced, made from a stem (never over a name in any letter case), added only where
// the name is free, removed: all there after commit(), and nothing else.
void ChangeTest::commitMakesEveryFile() {
    QVERIFY(testing::writeBytes("vecchio.txt", "old"));
    QVERIFY(testing::writeBytes("via.txt", "goes"));
    QVERIFY(testing::writeBytes("STEM.DAT", "someone else's"));
    QVERIFY(testing::writeBytes("Datiper.Dot", "mine"));
    FolderLock lock;
    Change change(lock);
    const int replaced = change.replace("vecchio.txt", "new");
    const int first = change.addNew("stem", {{".dat", "a"}, {".grf", "A"}});
    const int second = change.addNew("stem", {{".dat", "b"}, {".grf", "B"}});
    const int personal = change.add(PersonalFile, "not mine");
    const int equipment = change.add(EquipmentFile, "equipment");
    const int removed = change.remove("via.txt");
    QCOMPARE(change.size(), 6);
    QVERIFY(change.isNameTaken("stem_2.GRF"));
    QVERIFY(!change.isNameTaken("stem_4.dat"));
    change.commit();
    QCOMPARE(change.nameOf(replaced), QStringLiteral("vecchio.txt"));
    QCOMPARE(change.nameOf(first), QStringLiteral("stem_2"));
    QCOMPARE(change.nameOf(second), QStringLiteral("stem_3"));
    QCOMPARE(change.nameOf(removed), QStringLiteral("via.txt"));
    QVERIFY(!change.added(personal));
    QVERIFY(change.added(equipment));
    QCOMPARE(entries(), (QStringList{"Datiper.Dot", "STEM.DAT", "attrezza.dot", "stem_2.dat", "stem_2.grf",
                                     "stem_3.dat", "stem_3.grf", "vecchio.txt"}));
    QCOMPARE(fileBytes("vecchio.txt"), QByteArray("new"));
    QCOMPARE(fileBytes("stem_3.grf"), QByteArray("B"));
    QCOMPARE(fileBytes("Datiper.Dot"), QByteArray("mine"));
    QCOMPARE(fileBytes("STEM.DAT"), QByteArray("someone else's"));
}

// A change destroyed without commit(), or one whose file fails, removes what it wrote.
void ChangeTest::droppedChangeLeavesNothing() {
    QVERIFY(testing::writeBytes("a.txt", "old"));
    {
        FolderLock lock;
        Change change(lock);
        change.replace("a.txt", "new");
        change.addNew("b", {{".dat", "b"}});
        QCOMPARE(entries().size(), 3); // the two new files are there, under names of their own
    }
    QCOMPARE(entries(), QStringList{"a.txt"});
    QCOMPARE(fileBytes("a.txt"), QByteArray("old"));

    QVERIFY(QDir().mkdir("cartella.txt"));
    FolderLock lock;
    Change change(lock);
    change.replace("a.txt", "new");
    QCOMPARE(failureCode([&] { change.replace("cartella.txt", "x"); }), int(PathFileAccess));
    QCOMPARE(failureCode([&] { change.remove("nessuno.txt"); }), int(FileNotFound));
    QCOMPARE(failureCode([&] { change.replace("dentro/a.txt", "x"); }), int(BadFileName));
    change.commit(); // what did not fail
    QCOMPARE(entries(), (QStringList{"a.txt", "cartella.txt"}));
    QCOMPARE(fileBytes("a.txt"), QByteArray("new"));
}

// A name that appears between choosing it and committing is never replaced: a new dive moves
// on to the next free name, a file added by name is not added.
void ChangeTest::nameTakenMeanwhile_data() {
    QTest::addColumn<bool>("byProc");
    QTest::newRow("linked as the system lets") << false;
    // As for an ordinary user on a kernel that wants a privilege for AT_EMPTY_PATH: the files
    // made without a name are linked through /proc/self/fd; in a child, the system made so
    // (support/killatstep.h).
    QTest::newRow("linked through /proc/self/fd") << true;
}

void ChangeTest::nameTakenMeanwhile() {
    QFETCH(bool, byProc);
    if (byProc && !qEnvironmentVariableIsSet("ABISSOL_STEP_NO_EMPTY_PATH")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ABISSOL_STEP_NO_EMPTY_PATH", "1");
        env.insert("LD_PRELOAD", testing::killAtStepLibrary());
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(QDir::currentPath());
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("nameTakenMeanwhile:%1").arg(QString::fromLatin1(QTest::currentDataTag()))});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitCode() == 0 && output.contains("PASS   : ChangeTest::nameTakenMeanwhile"),
                 output.constData());
        return;
    }
    FolderLock lock;
    Change change(lock);
    const int dive = addDive(change, "immersione", QStringList(11, "nuova"), QStringList(30, "9"));
    // (The first file of a change has a temporary name, the others none: both kinds meet one.)
    const int second = addDive(change, "secca", QStringList(11, "seconda"), QStringList(30, "7"));
    const int diver = change.add(PersonalFile, "new");
    const int other = change.replace("altro.txt", "x");
    QCOMPARE(change.nameOf(dive), QStringLiteral("immersione"));
    QCOMPARE(change.nameOf(second), QStringLiteral("secca"));
    // Another program, which takes no lock, writes meanwhile.
    QVERIFY(testing::writeBytes("immersione.grf", "theirs"));
    QVERIFY(testing::writeBytes("secca.grf", "theirs too"));
    QVERIFY(testing::writeBytes(PersonalFile, "theirs"));
    change.commit();
    QCOMPARE(change.nameOf(dive), QStringLiteral("immersione_2"));
    QCOMPARE(change.nameOf(second), QStringLiteral("secca_2"));
    QVERIFY(!change.added(diver));
    QCOMPARE(change.nameOf(other), QStringLiteral("altro.txt"));
    QCOMPARE(entries(), (QStringList{"altro.txt", "datiper.dot", "immersione.grf", "immersione_2.dat",
                                     "immersione_2.grf", "secca.grf", "secca_2.dat", "secca_2.grf"}));
    QCOMPARE(fileBytes("immersione.grf"), QByteArray("theirs"));
    QCOMPARE(fileBytes("secca.grf"), QByteArray("theirs too"));
    QCOMPARE(fileBytes(PersonalFile), QByteArray("theirs"));
    QCOMPARE(readDiveData("immersione_2.dat"), QStringList(11, "nuova"));
    QCOMPARE(readDiveData("secca_2.dat"), QStringList(11, "seconda"));
}

// An import whose disk fails as its second dive's profile is put in place: every file put in
// place before is taken back, those that took their names by a link as those renamed from a
// temporary name, and nothing of the change is left. In a child, the failing disk preloaded.
void ChangeTest::importFailingWhilePlacing() {
    if (qEnvironmentVariableIsSet("ABISSOL_FAILING_FOLDER")) {
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("ABISSOL_FAILING_FOLDER")));
        const int code = failureCode([] {
            FolderLock lock;
            Change change(lock);
            for (int i = 0; i < 3; ++i) addDive(change, "d", QStringList(11, "x"), QStringList(30, QString::number(i)));
            change.commit();
        });
        QVERIFY(testing::writeBytes("../code", QByteArray::number(code)));
        return;
    }
    QVERIFY(QDir().mkdir("logbook"));
    QVERIFY(testing::writeBytes("logbook/prova.dat", "a dive"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ABISSOL_FAIL_PLACING", "d_2.grf");
    env.insert("ABISSOL_FAILING_FOLDER", QDir("logbook").absolutePath());
    env.insert("LD_PRELOAD", FAIL_PLACING_LIBRARY);
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("importFailingWhilePlacing")});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitCode() == 0, child.readAll().constData());
    QCOMPARE(fileBytes("code"), QByteArray::number(int(DeviceIO)));
    QCOMPARE(QDir("logbook").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"prova.dat"});
}

void ChangeTest::replaceKeepsPermissions() {
    QVERIFY(testing::writeBytes("privato.dot", "old"));
    QCOMPARE(::chmod("privato.dot", 0600), 0);
    OutFile out("privato.dot");
    out.writeQuotedLine({"new"});
    out.commit();
    struct stat st;
    QCOMPARE(::stat("privato.dot", &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0600);
}

void ChangeTest::committedOnce() {
    FolderLock lock;
    Change change(lock);
    change.replace("a.txt", "a");
    change.commit();
    QCOMPARE(failureCode([&] { change.commit(); }), int(BadHandle));
    QCOMPARE(failureCode([&] { change.replace("b.txt", "b"); }), int(BadHandle));
    QCOMPARE(entries(), QStringList{"a.txt"});
}

// Each new file of a small change is synced by itself; a large one syncs the file system
// once, whatever its size. Either way the record and the folder are synced before anything
// is put in place and after. Seen through strace, in a child process.
void ChangeTest::syncs_data() {
    QTest::addColumn<int>("dives");
    QTest::addColumn<int>("syncfs");
    QTest::addColumn<int>("fileSyncs"); // of the new files, at the least
    QTest::newRow("one dive") << 1 << 0 << 2;
    QTest::newRow("200 dives") << 200 << 1 << 0;
}

void ChangeTest::syncs() {
    QFETCH(int, dives);
    QFETCH(int, syncfs);
    QFETCH(int, fileSyncs);
    if (qEnvironmentVariableIsSet("ABISSOL_TRACED_CHANGE")) {
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("ABISSOL_TRACED_CHANGE")));
        FolderLock lock;
        Change change(lock);
        for (int i = 0; i < dives; ++i) addDive(change, "d", QStringList(11, "x"), QStringList(30, "5"));
        change.commit();
        return;
    }
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) QSKIP("strace is not installed (scripts/install-deps.sh installs it)");
    const QString log = QDir::current().absoluteFilePath(QStringLiteral("strace.log"));
    QVERIFY(QDir().mkdir("logbook"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ABISSOL_TRACED_CHANGE"), QDir("logbook").absolutePath());
    for (const QString& options : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS")})
        env.insert(options, env.value(options) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.start(strace, {"-f", "-qq", "-e", "trace=fsync,syncfs,openat,close", "-o", log,
                         QCoreApplication::applicationFilePath(),
                         QStringLiteral("syncs:%1").arg(QString::fromLatin1(QTest::currentDataTag()))});
    QVERIFY(child.waitForFinished(60000));
    if (child.exitCode() != 0 && fileBytes(log).contains("PTRACE")) QSKIP("this machine allows no tracing");
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().right(2000).constData());
    const QString trace = QString::fromUtf8(fileBytes(log));
    QCOMPARE(int(trace.count(QRegularExpression("syncfs\\(\\d+\\)\\s*= 0"))), syncfs);
    // Syncs of the new files' descriptors: opened O_EXCL under the change's temporary names, or
    // made without a name (O_TMPFILE).
    QSet<QString> temporary;
    int synced = 0;
    for (const QString& line : trace.split(u'\n')) {
        const QRegularExpressionMatch open =
            QRegularExpression("openat\\(.*(\"\\.abissol-new-[a-z0-9]{8}\".*O_EXCL|O_TMPFILE).*= (\\d+)").match(line);
        if (open.hasMatch()) temporary.insert(open.captured(2));
        const QRegularExpressionMatch close = QRegularExpression("close\\((\\d+)\\)").match(line);
        if (close.hasMatch()) temporary.remove(close.captured(1));
        const QRegularExpressionMatch sync = QRegularExpression("fsync\\((\\d+)\\)\\s*= 0").match(line);
        if (sync.hasMatch()) synced += temporary.contains(sync.captured(1));
    }
    QVERIFY2(synced >= fileSyncs, qPrintable(trace.right(3000)));
    if (fileSyncs == 0) QCOMPARE(synced, 0);
    QCOMPARE(QDir("logbook").entryList(QDir::Files | QDir::Hidden).size(), 2 * dives);
}

// The lock is the process's: a second FolderLock in the program is taken at once, another
// program finds it taken until the last holder here lets it go.
void ChangeTest::lockIsThePrograms() {
    QVERIFY(!lockedForOthers());
    {
        FolderLock lock;
        QVERIFY(lock.holds());
        QVERIFY(lockedForOthers());
        {
            FolderLock again(QStringLiteral("."), {}, std::chrono::milliseconds(0));
            QVERIFY(FolderLock::tryTake());
            // While this program changes the folder, a listing does not run recovery.
            QCOMPARE(recover().ran, false);
        }
        QVERIFY(lockedForOthers());
        std::optional<FolderLock> moved = std::move(lock);
        QVERIFY(lockedForOthers());
    }
    QVERIFY(!lockedForOthers());
    QCOMPARE(recover().ran, true);
}

// Recovery removes the stray files of a change and a cut record, and never a file whose name
// only looks like theirs.
void ChangeTest::recoveryTouchesOnlyItsOwnFiles() {
    const QStringList users{".abissol-new-short",     ".abissol-new-ABCDEFGH", ".abissol-old-abcdefgh.dat",
                            ".abissol-new-abcdefgh0", "attrezza.dot.x1Y2z3",   "prova.dat.123456",
                            "abissol-new-abcdefgh"};
    for (const QString& name : users) QVERIFY(testing::writeBytes(name, "a user's file"));
    QVERIFY(QDir().mkdir(".abissol-new-folder00"));
    for (const char* stray : {".abissol-new-abcdefgh", ".abissol-old-12345678"})
        QVERIFY(testing::writeBytes(stray, "stray"));
    QVERIFY(testing::writeBytes(".abissol-change-aaaaaaaa", "abissol-book change 1\nreplace .abissol-new-a"));
    const Recovery r = recover();
    QVERIFY(r.ran);
    QCOMPARE(r.records, 1);
    QCOMPARE(r.back, 1);
    QCOMPARE(r.strays, 2);
    QStringList expected = users;
    expected << ".abissol-new-folder00";
    expected.sort();
    QCOMPARE(entries(), expected);
    QCOMPARE(recover().records, 0);
}

// What another program left since this program's last change, however soon after that change
// (the folder's times may not have moved): a record under the current record's name is found
// by the next lock, with one look at that name; a stray file that no record names, by the next
// listing of the dives (the program's start lists too), not by every lock.
void ChangeTest::nextLockFindsWhatOthersLeft() {
    saveDive("prova", QStringList(11, "x"), QStringList(30, "3"));
    { FolderLock lock; }
    QVERIFY(testing::writeBytes(".abissol-new-abcdefgh", "stray"));
    QVERIFY(testing::writeBytes(".abissol-change-00000000", "abissol-book change 2\nreplace .abissol-new-a"));
    { FolderLock lock; }
    QCOMPARE(entries(), (QStringList{".abissol-new-abcdefgh", "prova.dat", "prova.grf"}));
    QCOMPARE(listFiles(DataFilePattern), QStringList{"prova.dat"});
    QCOMPARE(entries(), (QStringList{"prova.dat", "prova.grf"}));
}

// A symbolic link planted at a name the program writes is replaced by the new file; the file
// it leads to, outside the folder, is never written.
void ChangeTest::plantedLinkIsReplaced_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("writer");
    QTest::newRow("filstamp, by the hand-off") << QString(HandOffFile) << 0;
    QTest::newRow("a dive's profile, by a save") << QStringLiteral("dive9.grf") << 1;
    QTest::newRow("a dive's data, by a save") << QStringLiteral("dive9.dat") << 1;
    QTest::newRow("attrezza.dot") << QString(EquipmentFile) << 2;
    QTest::newRow("datiper.dot") << QString(PersonalFile) << 3;
}

void ChangeTest::plantedLinkIsReplaced() {
    QFETCH(QString, name);
    QFETCH(int, writer);
    QVERIFY(QDir().mkdir("logbook"));
    QVERIFY(testing::writeBytes("outside.txt", "a thesis"));
    QCOMPARE(::symlink("../outside.txt", QFile::encodeName("logbook/" + name).constData()), 0);
    QVERIFY(QDir::setCurrent("logbook"));
    switch (writer) {
    case 0: writeHandOff("$(id>PWNED).dat"); break;
    case 1: saveDive("dive9", QStringList(11, "nuova"), QStringList(30, "9")); break;
    case 2: writeEquipment(QStringList(9, "nuova")); break;
    default: writePersonal(QStringList(14, "nuova"));
    }
    QVERIFY(QDir::setCurrent(".."));
    QCOMPARE(fileBytes("outside.txt"), QByteArray("a thesis"));
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName("logbook/" + name).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
}

// Where the folder takes no new names, a link cannot be replaced: the write is refused, and
// the link and what it leads to stay as they were. (A regular file there is rewritten in
// place.)
void ChangeTest::linkInAFolderTakingNoNames() {
    if (testing::ranAsOrdinaryUser()) return;
    QVERIFY(QDir().mkdir("logbook"));
    QVERIFY(testing::writeBytes("outside.txt", "a thesis"));
    QCOMPARE(::symlink("../outside.txt", "logbook/filstamp"), 0);
    QVERIFY(testing::writeBytes("logbook/attrezza.dot", "old"));
    QCOMPARE(::chmod("logbook", 0555), 0);
    QVERIFY(QDir::setCurrent("logbook"));
    const int refused = failureCode([] { writeHandOff("prova.dat"); });
    writeEquipment(QStringList(9, "nuova"));
    QVERIFY(QDir::setCurrent(".."));
    QCOMPARE(::chmod("logbook", 0755), 0);
    QCOMPARE(refused, int(PermissionDenied));
    QCOMPARE(fileBytes("outside.txt"), QByteArray("a thesis"));
    QCOMPARE(readEquipment(), QStringList(9, QString())); // none outside the folder
    QVERIFY(QDir::setCurrent("logbook"));
    QCOMPARE(readEquipment(), QStringList(9, "nuova"));
    QVERIFY(QDir::setCurrent(".."));
}

// Whatever lies under a record's name, recovery neither aborts nor reads without a bound, and
// a record that names a file no change makes changes nothing.
void ChangeTest::hostileRecordsAreLeftAlone_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("a link to /dev/zero") << "zero";
    QTest::newRow("a sparse file of 3 GB") << "sparse";
    QTest::newRow("a pipe") << "pipe";
    QTest::newRow("a step naming napoli.num%00.dat") << "nul";
}

void ChangeTest::hostileRecordsAreLeftAlone() {
    QFETCH(QString, what);
    QVERIFY(testing::writeBytes("napoli.num", "the sample"));
    saveDive("prova", QStringList(11, "x"), QStringList(30, "3"));
    for (const char* name : {".abissol-change-zzzzzzzz", ".abissol-change-00000000"}) {
        if (what == "zero") {
            QCOMPARE(::symlink("/dev/zero", name), 0);
        } else if (what == "sparse") {
            const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::ftruncate(fd, off_t(3) << 30), 0);
            ::close(fd);
        } else if (what == "pipe") {
            QCOMPARE(::mkfifo(name, 0600), 0);
        } else {
            // With the right inodes, and a new file ready, as a roll forward would want.
            struct stat st, ready;
            QCOMPARE(::stat("napoli.num", &st), 0);
            const QByteArray temp = name[16] == '0' ? ".abissol-new-aaaaaaaa" : ".abissol-new-bbbbbbbb";
            QVERIFY(testing::writeBytes(temp, "x"));
            QCOMPARE(::stat(temp.constData(), &ready), 0);
            QByteArray body = "abissol-book change 1\nremove napoli.num%00.dat " +
                              QByteArray::number(qulonglong(st.st_ino)) + " delete\nnew " + temp + ' ' +
                              QByteArray::number(qulonglong(ready.st_ino)) + " evil" + temp.right(1) + ".dat\n";
            QVERIFY(testing::writeBytes(
                name, body + "end 2 " + QByteArray::number(journal::checksum(body), 16).rightJustified(8, '0') + "\n"));
        }
    }
    { FolderLock lock; }                                            // the current record's name
    const Recovery r = recover();                                   // every name
    QCOMPARE(listFiles(DataFilePattern), QStringList{"prova.dat"}); // a listing
    saveDive("prova", QStringList(11, "y"), QStringList(30, "4"));
    QCOMPARE(readDiveData("prova.dat"), QStringList(11, "y"));
    QCOMPARE(fileBytes("napoli.num"), QByteArray("the sample"));
    if (what == "nul") {
        QCOMPARE(r.aside, 1); // set aside once, the other at the lock before
        QCOMPARE(recover().aside, 0);
    } else {
        QCOMPARE(r.ignored, 2);
    }
}

QTEST_GUILESS_MAIN(ChangeTest)
#include "tst_change.moc"
