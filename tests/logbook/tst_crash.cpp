// A crash, or a second writer, during a change of the logbook folder. Each action runs in a
// child process of this program: once to learn its file-system steps, then once per step,
// killed with SIGKILL just before it (the kill-at-step library, support/killatstep.h). After
// each kill the recovery runs (as the program's start and a listing run it, or as the next
// writer's lock does) and the folder must hold exactly what it held before the action or
// what the whole action leaves: each dive the old whole pair or the new whole pair, nothing
// else. Then timed kills of a save running in a loop, two writers of one dive at once, a
// writer that finds the lock taken, and a recovery in a folder it cannot write.
//
// Each test prints what it counted ("kills", "mixed pairs", "half pairs", "stray files").
// ABISSOL_TIMED_KILLS sets the number of timed kills (40 by default).

#include "logbooktest.h"

#include "identity.h"
#include "killatstep.h"
#include "logbook/change.h"
#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "logbook/textfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace logbook;

namespace {

using testing::Snapshot;
using testing::snapshot;

QStringList fields(const QString& site) {
    return {site, "Capo Noli", "12/07/1998", "calmo", "15", "18", "200", "50", "24.5", "S", "cernie"};
}

QStringList cells(int deepest) {
    QStringList c;
    for (int i = 0; i < ProfileCellCount; ++i) c.append(QString::number(qMin(deepest, 3 * (i + 1))));
    return c;
}

// What the folder holds when an action begins.
void setUp(const QString& folder, const QString& action) {
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    saveDive("altra", fields("Altra"), cells(10));
    if (action != QLatin1String("save a new dive")) saveDive("prova", fields("Vecchia"), cells(20));
    writeEquipment(QStringList(9, "vecchia"));
    if (action == QLatin1String("import three dives")) saveDive("2024-07-12_1030", fields("Prima"), cells(30));
    QVERIFY(QDir::setCurrent(previous));
}

// The action itself, in the child, in the folder.
int act(const QString& action) {
    try {
        if (action == QLatin1String("save over a dive") || action == QLatin1String("save a new dive")) {
            saveDive("prova", fields("Nuova"), cells(40));
        } else if (action == QLatin1String("delete a dive")) {
            deleteDive("prova.dat");
        } else if (action == QLatin1String("save the equipment")) {
            writeEquipment(QStringList(9, "nuova"));
        } else if (action == QLatin1String("import three dives")) {
            FolderLock lock;
            Change change(lock);
            for (int i = 0; i < 3; ++i) addDive(change, "2024-07-12_1030", fields(QString::number(i)), cells(10 + i));
            change.add(PersonalFile, quotedRecord(PersonalFile, QStringList(14, "diver")));
            change.commit();
        } else if (action == QLatin1String("save in a loop")) {
            QFile ready(qEnvironmentVariable("ABISSOL_CRASH_READY"));
            if (!ready.open(QIODevice::WriteOnly)) return 3;
            ready.close();
            for (int i = 0;; ++i) saveDive("prova", fields(i % 2 ? "Nuova" : "Vecchia"), cells(i % 2 ? 40 : 20));
        } else if (action == QLatin1String("save, another site")) {
            // A second writer: every save ends whole or says the folder is busy.
            for (int i = 0; i < 30; ++i) {
                try {
                    saveDive("prova", fields(qEnvironmentVariable("ABISSOL_CRASH_SITE")),
                             cells(qEnvironmentVariableIntValue("ABISSOL_CRASH_DEPTH")));
                } catch (const Failure& f) {
                    if (f.code() != LogbookBusy) throw;
                }
            }
        } else if (action == QLatin1String("hold the lock")) {
            FolderLock lock;
            QFile ready(qEnvironmentVariable("ABISSOL_CRASH_READY"));
            if (!ready.open(QIODevice::WriteOnly)) return 3;
            ready.close();
            QThread::msleep(qEnvironmentVariableIntValue("ABISSOL_CRASH_HOLD"));
        }
    } catch (const Failure& f) {
        return 100 + (f.code() % 100);
    }
    return 0;
}

// Runs this program as the child that does `action` in folder.
QProcessEnvironment childEnvironment(const QString& folder, const QString& action) {
    QProcessEnvironment env;
    env.insert("ABISSOL_CRASH_FOLDER", QDir(folder).absolutePath());
    env.insert("ABISSOL_CRASH_ACTION", action);
    return env;
}

QStringList childArguments(const char* function) { return {QString::fromLatin1(function)}; }

// Runs the recovery as one of the three places that run it: the program's start (recover()),
// the next writer (its lock, which ends the change of the current record; the strays that no
// record names go at the next start or listing), a listing of the dives.
void recoverAsOneOf(int which, const QString& folder) {
    switch (which % 3) {
    case 0: recover(folder); break;
    case 1: {
        {
            FolderLock lock(folder);
        }
        recover(folder);
        break;
    }
    default: {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder);
        listFiles(DataFilePattern);
        QDir::setCurrent(previous);
    }
    }
}

// What is wrong with a folder after a crash and its recovery, counted.
struct Count {
    int kills = 0, mixed = 0, half = 0, strays = 0, others = 0;
    void add(const Snapshot& now, const Snapshot& before, const Snapshot& after) {
        ++kills;
        for (const QString& name : now.keys())
            if (!before.contains(name) && !after.contains(name)) ++strays;
        QSet<QString> dives;
        for (const Snapshot* s : {&now, &before, &after})
            for (const QString& name : s->keys())
                if (name.endsWith(".dat") || name.endsWith(".grf")) dives.insert(name.chopped(4));
        for (const QString& d : dives) {
            const QString dat = d + ".dat", grf = d + ".grf";
            if (now.contains(dat) != now.contains(grf)) {
                ++half;
            } else if (now.contains(dat)) {
                const auto pair = std::make_pair(now[dat], now[grf]);
                const bool old = before.contains(dat) && pair == std::make_pair(before[dat], before.value(grf));
                const bool fresh = after.contains(dat) && pair == std::make_pair(after[dat], after.value(grf));
                if (!old && !fresh) ++mixed;
            }
        }
        if (now != before && now != after) ++others;
    }
    QString text() const {
        return QStringLiteral(
                   "%1 kills, %2 mixed pairs, %3 half pairs, %4 stray files, %5 folders neither before nor after")
            .arg(kills)
            .arg(mixed)
            .arg(half)
            .arg(strays)
            .arg(others);
    }
    bool clean() const { return mixed == 0 && half == 0 && strays == 0 && others == 0; }
};

// A save over the dive "prova" run to its end (the folder then in *after), and run again from
// the same start, killed right before its profile is put in place: the new data file beside
// the old profile, the change's record and kept files there (the folder then in *crashed).
// function is the test whose child makes the save.
void saveKilledBeforeProfile(const QString& folder, const char* function, Snapshot* after, Snapshot* crashed) {
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = childArguments(function);
    const QString action = "save over a dive";
    setUp(folder, action);
    const testing::StepRun all = testing::runSteps(program, arguments, folder, 0, childEnvironment(folder, action));
    QVERIFY2(all.exitCode == 0, all.output.constData());
    *after = snapshot(folder);
    int at = 0;
    for (int k = 1; k <= all.steps.size(); ++k)
        if (all.steps[k - 1].contains("rename") && all.steps[k - 1].endsWith("/prova.grf")) at = k;
    QVERIFY2(at > 0, qPrintable(all.steps.join(u'\n')));
    setUp(folder, action);
    QVERIFY(testing::runSteps(program, arguments, folder, at, childEnvironment(folder, action)).killed);
    *crashed = snapshot(folder);
}

} // namespace

class CrashTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        child();
        // A deleted dive goes to the Trash of a home of this run's own, by hand as under CTest.
        m_home.emplace();
        QVERIFY(m_home->isValid());
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath(".local/share")));
    }
    void init() { m_work.emplace(); }
    void cleanup() { m_work.reset(); }

    void killedAtEveryStep_data();
    void killedAtEveryStep();
    void timedKills();
    void twoWritersOfOneDive();
    void busyFolderWaitsThenFails_data();
    void busyFolderWaitsThenFails();
    void recoveryCannotWrite();
    void programStartRecovers();

private:
    // In a child: does the action and ends the process. True when this is the child.
    static bool child() {
        if (!qEnvironmentVariableIsSet("ABISSOL_CRASH_ACTION")) return false;
        if (!QDir::setCurrent(qEnvironmentVariable("ABISSOL_CRASH_FOLDER"))) ::_exit(2);
        ::_exit(act(qEnvironmentVariable("ABISSOL_CRASH_ACTION")));
    }
    std::optional<testing::WorkFolder> m_work;
    std::optional<QTemporaryDir> m_home; // made by the test, not by its children
};

void CrashTest::killedAtEveryStep_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("copy"); // how the folder is copied between the kill and recovery
    for (const char* copy : {"", "cp -a", "tar"})
        for (const char* action :
             {"save over a dive", "save a new dive", "delete a dive", "save the equipment", "import three dives"})
            QTest::addRow("%s%s%s", action, *copy ? ", copied with " : "", copy)
                << QString::fromLatin1(action) << QString::fromLatin1(copy);
}

void CrashTest::killedAtEveryStep() {
    QFETCH(QString, action);
    QFETCH(QString, copy);
    const QString folder = QDir::current().absoluteFilePath("logbook");
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = childArguments("killedAtEveryStep");

    setUp(folder, action);
    const Snapshot before = snapshot(folder);
    const testing::StepRun all = testing::runSteps(program, arguments, folder, 0, childEnvironment(folder, action));
    QVERIFY2(all.exitCode == 0, all.output.constData());
    const Snapshot after = snapshot(folder);
    QVERIFY(after != before);
    QVERIFY(!all.steps.isEmpty());

    // A deleted dive is in the Trash, both files: nothing is lost.
    const QDir trash(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files");
    const auto trashed = [&trash] {
        QList<QByteArray> files;
        for (const QString& name : trash.entryList(QDir::Files)) files << testing::readBytes(trash.filePath(name));
        std::sort(files.begin(), files.end());
        return files;
    };
    QList<QByteArray> deleted{before.value("prova.dat"), before.value("prova.grf")};
    std::sort(deleted.begin(), deleted.end());
    Count count;
    int recovered = 0, lost = 0;
    for (int k = 1; k <= all.steps.size(); ++k) {
        QDir(trash).removeRecursively();
        setUp(folder, action);
        const testing::StepRun run = testing::runSteps(program, arguments, folder, k, childEnvironment(folder, action));
        QVERIFY2(run.killed, qPrintable(QStringLiteral("step %1 (%2) not reached: %3")
                                            .arg(k)
                                            .arg(all.steps[k - 1], QString::fromUtf8(run.output))));
        const Snapshot crashed = snapshot(folder);
        recovered += crashed != before && crashed != after;
        if (!copy.isEmpty()) {
            // A copy of the folder, as a backup or a friend's zip gives it: every file with a
            // new inode; the crash's own folder is gone.
            QVERIFY(testing::copyFolder(folder, copy));
            QVERIFY(snapshot(folder) == crashed);
        }
        recoverAsOneOf(k, folder);
        const Snapshot now = snapshot(folder);
        count.add(now, before, after);
        QVERIFY2(now == before || now == after,
                 qPrintable(QStringLiteral("killed before step %1 (%2), then recovered: %3")
                                .arg(k)
                                .arg(all.steps[k - 1], QStringList(now.keys()).join(u' '))));
        if (action == QLatin1String("delete a dive") && trashed() != (now == after ? deleted : QList<QByteArray>()))
            ++lost;
    }
    qInfo("%s: %lld steps; %s; %d kills left something to recover, %d lost files", qPrintable(action),
          qlonglong(all.steps.size()), qPrintable(count.text()), recovered, lost);
    QVERIFY(count.clean());
    QCOMPARE(lost, 0);
}

// A save over one dive, again and again, killed at a random moment; then the recovery.
void CrashTest::timedKills() {
    const QString folder = QDir::current().absoluteFilePath("logbook");
    const QString ready = QDir::current().absoluteFilePath("ready");
    const int rounds =
        qEnvironmentVariableIsSet("ABISSOL_TIMED_KILLS") ? qEnvironmentVariableIntValue("ABISSOL_TIMED_KILLS") : 40;
    Count count;
    int leftovers = 0;
    setUp(folder, "save over a dive");
    const Snapshot a = snapshot(folder); // the two dives the loop saves by turns
    QVERIFY(QDir::setCurrent(folder));
    saveDive("prova", fields("Nuova"), cells(40));
    QVERIFY(QDir::setCurrent(".."));
    const Snapshot b = snapshot(folder);
    for (int round = 0; round < rounds; ++round) {
        setUp(folder, "save over a dive");
        QFile::remove(ready);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QProcessEnvironment mine = childEnvironment(folder, "save in a loop");
        for (const QString& key : mine.keys()) env.insert(key, mine.value(key));
        env.insert("ABISSOL_CRASH_READY", ready);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), childArguments("timedKills"));
        QVERIFY(p.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(ready) && t.elapsed() < 30000) QThread::usleep(200);
        QVERIFY(QFile::exists(ready));
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished());
        const Recovery r = recover(folder);
        leftovers += r.records + r.strays > 0;
        const Snapshot now = snapshot(folder);
        count.add(now, a, b);
        QVERIFY2(now == a || now == b, qPrintable(QStringList(now.keys()).join(u' ')));
    }
    qInfo("timed kills of a save in a loop: %s; %d kills left something to recover", qPrintable(count.text()),
          leftovers);
    QVERIFY(count.clean());
}

// Two programs save one dive at once, thirty times each: the dive is always one of them whole.
void CrashTest::twoWritersOfOneDive() {
    const QString folder = QDir::current().absoluteFilePath("logbook");
    setUp(folder, "save over a dive");
    Snapshot first, second;
    for (int round = 0; round < 2; ++round) {
        QDir::setCurrent(folder);
        saveDive("prova", fields(round ? "Seconda" : "Prima"), cells(round ? 30 : 15));
        QDir::setCurrent("..");
        (round ? second : first) = snapshot(folder);
    }
    Count count;
    for (int round = 0; round < 5; ++round) {
        QProcess writers[2];
        for (int w = 0; w < 2; ++w) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            const QProcessEnvironment mine = childEnvironment(folder, "save, another site");
            for (const QString& key : mine.keys()) env.insert(key, mine.value(key));
            env.insert("ABISSOL_CRASH_SITE", w ? "Seconda" : "Prima");
            env.insert("ABISSOL_CRASH_DEPTH", w ? "30" : "15");
            writers[w].setProcessEnvironment(env);
            writers[w].setProcessChannelMode(QProcess::MergedChannels);
            writers[w].start(QCoreApplication::applicationFilePath(), childArguments("twoWritersOfOneDive"));
        }
        for (QProcess& w : writers) {
            QVERIFY(w.waitForFinished(120000));
            QVERIFY2(w.exitStatus() == QProcess::NormalExit && w.exitCode() == 0, w.readAll().constData());
        }
        const Snapshot now = snapshot(folder);
        count.add(now, first, second);
        QVERIFY2(now == first || now == second, qPrintable(QStringList(now.keys()).join(u' ')));
    }
    qInfo("two writers of one dive, 5 rounds of 2 x 30 saves: %d mixed pairs, %d half pairs, %d stray files",
          count.mixed, count.half, count.strays);
    QVERIFY(count.clean());
}

// Another program holds the lock: a save waits for it, and when it is not given up within
// FolderLock::Wait says that the logbook is busy, the old dive intact; reading never waits.
void CrashTest::busyFolderWaitsThenFails_data() {
    QTest::addColumn<int>("hold"); // milliseconds
    QTest::addColumn<int>("code");
    QTest::newRow("given up in time") << 500 << 0;
    QTest::newRow("held too long") << int(FolderLock::Wait.count()) + 3000 << int(LogbookBusy);
}

void CrashTest::busyFolderWaitsThenFails() {
    QFETCH(int, hold);
    QFETCH(int, code);
    const QString folder = QDir::current().absoluteFilePath("logbook");
    const QString ready = QDir::current().absoluteFilePath("ready");
    setUp(folder, "save over a dive");
    const Snapshot before = snapshot(folder);
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QProcessEnvironment mine = childEnvironment(folder, "hold the lock");
    for (const QString& key : mine.keys()) env.insert(key, mine.value(key));
    env.insert("ABISSOL_CRASH_READY", ready);
    env.insert("ABISSOL_CRASH_HOLD", QString::number(hold));
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), childArguments("busyFolderWaitsThenFails"));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(ready) && t.elapsed() < 30000) QThread::usleep(200);
    QVERIFY(QFile::exists(ready));

    QVERIFY(QDir::setCurrent(folder));
    t.restart();
    QCOMPARE(listFiles(DataFilePattern), (QStringList{"altra.dat", "prova.dat"}));
    QCOMPARE(readDiveData("prova.dat"), fields("Vecchia"));
    QVERIFY2(t.elapsed() < FolderLock::Wait.count() / 2, "reading waited for the lock");
    t.restart();
    QCOMPARE(failureCode([] { saveDive("prova", fields("Nuova"), cells(40)); }), code);
    const qint64 waited = t.elapsed();
    if (code == LogbookBusy) {
        QVERIFY2(waited >= FolderLock::Wait.count(), qPrintable(QString::number(waited)));
        std::optional<Failure> busy;
        try {
            saveDive("prova", fields("Nuova"), cells(40));
        } catch (const Failure& f) {
            busy = f;
        }
        QVERIFY2(busy, "the save while another program holds the lock threw nothing");
        QCOMPARE(busy->fileName(), QStringLiteral("prova.dat"));
        // The entry window's message for it: tst_messages.
        QCOMPARE(failureReason(*busy), QStringLiteral("il registro e' occupato da un altro programma"));
    }
    QVERIFY(QDir::setCurrent(".."));
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(snapshot(folder) == before, code != 0);
}

// A crash leaves a dive half put in place and its record; the folder then takes no writes.
// The recovery leaves everything as it is (the record too), and ends the change once the
// folder can be written again.
void CrashTest::recoveryCannotWrite() {
    // The superuser writes anywhere: the case then runs as "nobody", in a child process.
    if (testing::ranAsOrdinaryUser()) return;
    const QString folder = QDir::current().absoluteFilePath("logbook");
    Snapshot after, crashed;
    saveKilledBeforeProfile(folder, "recoveryCannotWrite", &after, &crashed);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(crashed.value("prova.dat"), after.value("prova.dat"));
    QVERIFY(crashed.value("prova.grf") != after.value("prova.grf"));
    // The record as the README gives it: both files replaced, each kept.
    QString record;
    for (const QString& name : crashed.keys())
        if (name.startsWith(".abissol-change-")) record = name;
    QCOMPARE(record, QStringLiteral(".abissol-change-00000000")); // the one name of the current record
    const QStringList lines = QString::fromLatin1(crashed.value(record)).split(u'\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("abissol-book change 2"));
    for (const char* name : {"prova.dat", "prova.grf"}) {
        // The new file and the old one, each by its size and the CRC-32 of its bytes.
        const QString identity = QStringLiteral("f(\\d+):([0-9a-f]{8})");
        const QRegularExpression step(
            QStringLiteral("^replace (\\.abissol-new-[a-z0-9]{8}) %1 (\\.abissol-old-[a-z0-9]{8}) "
                           "%2 %2$")
                .arg(QRegularExpression::escape(name), identity));
        const QRegularExpressionMatch m = step.match(lines[name[6] == 'd' ? 1 : 2]);
        QVERIFY2(m.hasMatch(), qPrintable(lines.join(u'\n')));
        QVERIFY(crashed.contains(m.captured(2))); // the old file, kept
        QCOMPARE(m.captured(3).toLongLong(), after.value(QString::fromLatin1(name)).size());
        QCOMPARE(m.captured(5).toLongLong(), crashed.value(m.captured(2)).size());
    }
    QVERIFY(QRegularExpression("^end 2 [0-9a-f]{8}$").match(lines[3]).hasMatch());
    QCOMPARE(lines[4], QString());

    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const Recovery result = recover(folder);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QVERIFY(result.ran);
    QCOMPARE(result.records, 1);
    QCOMPARE(result.left, 1);
    QVERIFY(snapshot(folder) == crashed); // nothing lost, nothing removed, the record in place

    const Recovery later = recover(folder);
    QCOMPARE(later.forward, 1);
    QVERIFY(snapshot(folder) == after);
}

// The program, started in a folder where a save was killed half way, ends the change at once.
void CrashTest::programStartRecovers() {
    const QString folder = QDir::current().absoluteFilePath("logbook");
    Snapshot after, crashed;
    saveKilledBeforeProfile(folder, "programStartRecovers", &after, &crashed);
    if (QTest::currentTestFailed()) return;
    QVERIFY(crashed != after);

    QProcess abissol;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    abissol.setProcessEnvironment(env);
    abissol.setWorkingDirectory(folder);
    abissol.setProcessChannelMode(QProcess::MergedChannels);
    abissol.start(QStringLiteral(ABISSOL_PROGRAM), {});
    QVERIFY(abissol.waitForStarted());
    QElapsedTimer t;
    t.start();
    while (snapshot(folder) != after && t.elapsed() < 60000 && abissol.state() == QProcess::Running)
        QThread::msleep(20);
    abissol.kill();
    abissol.waitForFinished();
    QVERIFY2(snapshot(folder) == after, abissol.readAll().constData());
}

QTEST_GUILESS_MAIN(CrashTest)
#include "tst_crash.moc"
