// abissol-uddf import when it crashes or does not write alone: killed before each of its
// file-system steps (the kill-at-step library, support/killatstep.h) and recovered, the folder
// holds what it held before or what the whole import leaves, and the import run again then
// adds only what is missing; two imports of 100 dives of one date and time into one folder,
// round after round, lose none; an import while a dive is saved again and again leaves every
// pair whole. And when no thread can be started, or memory runs out.
//
// Each test prints what it counted (kills or rounds, dives lost, mixed pairs, half pairs,
// stray files). ABISSOL_IMPORT_ROUNDS sets the rounds of the concurrent imports (20 by default).

#include "killatstep.h"
#include "testfolder.h"

#include "logbook/change.h"
#include "logbook/divefiles.h"
#include "logbook/textfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <unistd.h>

namespace {

using testing::Snapshot;
using testing::snapshot;

const QString Program = QStringLiteral(ABISSOL_UDDF_PROGRAM);

// A descriptor limit under which the import holds only some of its 24 new files open without a
// name (it leaves 64 descriptors to the rest of the process).
constexpr int FewDescriptors = 80;

struct Dive {
    QString site;
    int deepest;
};

// The dives, all at one date and time, told apart by their site and their deepest point; the
// diver's equipment when `diver`; and a placeholder dive, which no step writes.
QByteArray uddfOf(const QList<Dive>& list, bool diver) {
    QByteArray sites = "<divesite>", dives;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QByteArray id = "s" + QByteArray::number(i);
        sites += "<site id=\"" + id + "\"><name>" + list[i].site.toUtf8() + "</name></site>";
        dives += "<dive id=\"d" + QByteArray::number(i) + "\"><informationbeforedive><link ref=\"" + id +
                 "\"/><datetime>2024-07-12T10:30:00</datetime></informationbeforedive><samples>"
                 "<waypoint><depth>0</depth><divetime>0</divetime></waypoint>"
                 "<waypoint><depth>" +
                 QByteArray::number(list[i].deepest) +
                 "</depth><divetime>600</divetime></waypoint>"
                 "<waypoint><depth>0</depth><divetime>1200</divetime></waypoint></samples></dive>\n";
    }
    sites += "</divesite>\n";
    const QByteArray owner = diver ? "<diver><owner id=\"me\"><equipment><fins id=\"f\"><name>Jet</name></fins>"
                                     "</equipment></owner></diver>\n"
                                   : QByteArray();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" "
           "version=\"3.2.2\">\n" +
           owner + sites + "<profiledata><repetitiongroup id=\"g\">\n" + dives +
           "<dive id=\"p\"><informationbeforedive><surfaceintervalbeforedive><infinity/>"
           "</surfaceintervalbeforedive></informationbeforedive></dive>\n"
           "</repetitiongroup></profiledata></uddf>\n";
}

// count dives: site + " 0", " 1" ..., deepest points `first` m and on. Dives of one date and
// time with the same profile are one dive to an import, whatever their site: two files of dives
// that must all be added start at different depths.
QList<Dive> numbered(const QString& site, int count, int first = 5) {
    QList<Dive> list;
    for (int i = 0; i < count; ++i) list.append({QStringLiteral("%1 %2").arg(site).arg(i), first + i % 40});
    return list;
}

// `count` dives two hours apart, each with a profile of 31 samples and a paragraph of notes.
QByteArray manyDives(int count) {
    QByteArray dives;
    for (int i = 0; i < count; ++i) {
        QByteArray samples;
        for (int t = 0; t <= 30; ++t)
            samples += "<waypoint><depth>" + QByteArray::number((i + t * 7) % 40) + "</depth><divetime>" +
                       QByteArray::number(t * 180) + "</divetime></waypoint>";
        dives += "<dive id=\"d" + QByteArray::number(i) + "\"><informationbeforedive><datetime>" +
                 QDateTime(QDate(2010, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 7200).toString(Qt::ISODate).toUtf8() +
                 "</datetime></informationbeforedive><samples>" + samples +
                 "</samples><informationafterdive><notes><para>Immersione " + QByteArray::number(i) + " " +
                 QByteArray(300, 'x') + "</para></notes></informationafterdive></dive>\n";
    }
    return "<?xml version=\"1.0\"?>\n<uddf version=\"3.2.2\"><profiledata><repetitiongroup>\n" + dives +
           "</repetitiongroup></profiledata></uddf>\n";
}

bool import(const QString& folder, const QString& file, QByteArray* output = nullptr) {
    QProcess p;
    p.start(Program, {QStringLiteral("--logbook"), folder, QStringLiteral("import"), file});
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = p.readAll();
    return ok;
}

// The dives of a folder: each data file's texts and profile, by dive name; a pair whose two
// files are not both there is in `half`.
struct Dives {
    QMap<QString, QPair<QStringList, QByteArray>> pairs;
    QStringList half;
};

Dives divesOf(const QString& folder) {
    Dives d;
    const QDir dir(folder);
    QSet<QString> names;
    for (const QString& f : dir.entryList({QStringLiteral("*.dat"), QStringLiteral("*.grf")}, QDir::Files))
        names.insert(f.chopped(4));
    for (const QString& n : std::as_const(names)) {
        const QString dat = dir.filePath(n + QStringLiteral(".dat")), grf = dir.filePath(n + QStringLiteral(".grf"));
        if (!QFileInfo::exists(dat) || !QFileInfo::exists(grf)) {
            d.half.append(n);
            continue;
        }
        QStringList texts;
        try {
            texts = logbook::readDiveData(dat);
        } catch (const logbook::Failure&) {
            d.half.append(n);
            continue;
        }
        d.pairs.insert(n, {texts, testing::readBytes(grf)});
    }
    return d;
}

// Counts what a folder holds that neither the state before nor the state after holds.
struct Count {
    int runs = 0, lost = 0, mixed = 0, half = 0, strays = 0;
    QString text(const char* what) const {
        return QStringLiteral("%1 %2, %3 dives lost, %4 mixed pairs, %5 half pairs, %6 stray files")
            .arg(runs)
            .arg(QLatin1String(what))
            .arg(lost)
            .arg(mixed)
            .arg(half)
            .arg(strays);
    }
    bool clean() const { return lost == 0 && mixed == 0 && half == 0 && strays == 0; }
};

} // namespace

class ImportCrashTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAtEveryStep_data();
    void killedAtEveryStep();
    void twoImportsAtOnce();
    void importWhileADiveIsSaved();
    void noThreadToBeHad();
    void outOfMemoryImportsNothing();
};

void ImportCrashTest::initTestCase() {
    // The child that saves a dive again and again, until its parent removes the file it names.
    if (qEnvironmentVariableIsSet("ABISSOL_SAVE_UNTIL_GONE")) {
        const QString flag = qEnvironmentVariable("ABISSOL_SAVE_UNTIL_GONE");
        int saves = 0, busy = 0;
        for (int i = 0; QFileInfo::exists(flag); ++i) {
            try {
                QStringList cells(logbook::ProfileCellCount);
                cells[0] = QString::number(i);
                logbook::saveDive(QStringLiteral("prova"),
                                  {QStringLiteral("Salvata %1").arg(i), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}, cells);
                ++saves;
            } catch (const logbook::Failure& f) {
                if (f.code() != logbook::LogbookBusy) ::_exit(3);
                ++busy;
            }
        }
        std::printf("%d %d\n", saves, busy);
        std::fflush(stdout);
        ::_exit(saves > 0 ? 0 : 4);
    }
}

void ImportCrashTest::killedAtEveryStep_data() {
    QTest::addColumn<int>("count");      // dives in the file
    QTest::addColumn<QString>("copy");   // how the folder is copied between the kill and recovery
    QTest::addColumn<QString>("system"); // what the system lets the import do (support/killatstep.h)
    // Up to 16 new files are synced one by one, more with one sync of the file system. The new
    // files are made without names and take their names by links, where the system lets them.
    for (const char* copy : {"", "cp -a", "tar"}) {
        const char* copied = *copy ? ", copied with " : "";
        QTest::addRow("4 dives and the diver's equipment, each file synced%s%s", copied, copy)
            << 4 << QString(copy) << QString();
        QTest::addRow("12 dives, one sync of the file system%s%s", copied, copy) << 12 << QString(copy) << QString();
    }
    // Every file under a temporary name, renamed into its place, as where the file system
    // makes no file without a name.
    QTest::newRow("12 dives, no O_TMPFILE") << 12 << QString() << QStringLiteral("no O_TMPFILE");
    QTest::newRow("12 dives, no O_TMPFILE, copied with tar")
        << 12 << QStringLiteral("tar") << QStringLiteral("no O_TMPFILE");
    // The files linked into place through /proc/self/fd, as an ordinary user's on an older kernel.
    QTest::newRow("12 dives, no AT_EMPTY_PATH") << 12 << QString() << QStringLiteral("no AT_EMPTY_PATH");
    // More files than the process may hold open: the rest under temporary names.
    QTest::newRow("12 dives, few descriptors, copied with cp -a")
        << 12 << QStringLiteral("cp -a") << QStringLiteral("few descriptors");
}

void ImportCrashTest::killedAtEveryStep() {
    QFETCH(int, count);
    QFETCH(QString, copy);
    QFETCH(QString, system);
    QProcessEnvironment env;
    if (system == QLatin1String("no O_TMPFILE")) env.insert(QStringLiteral("ABISSOL_STEP_NO_TMPFILE"), "1");
    if (system == QLatin1String("no AT_EMPTY_PATH")) env.insert(QStringLiteral("ABISSOL_STEP_NO_EMPTY_PATH"), "1");
    if (system == QLatin1String("few descriptors"))
        env.insert(QStringLiteral("ABISSOL_STEP_FILE_LIMIT"), QString::number(FewDescriptors));
    testing::WorkFolder work;
    const QString folder = work.file(QStringLiteral("logbook"));
    const QString input = work.file(QStringLiteral("in.uddf"));
    QVERIFY(testing::writeBytes(input, uddfOf(numbered(QStringLiteral("Secca"), count), count < 8)));
    const QStringList arguments{QStringLiteral("--logbook"), folder, QStringLiteral("import"), input};
    // The logbook has the file's first dive, and another dive of that date and time.
    const QString first = work.file(QStringLiteral("first.uddf"));
    QVERIFY(testing::writeBytes(first, uddfOf({{QStringLiteral("Secca 0"), 5}, {QStringLiteral("Altra"), 70}}, false)));
    const auto setUp = [&] {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QVERIFY(import(folder, first));
    };
    setUp();
    const Snapshot before = snapshot(folder);
    QCOMPARE(divesOf(folder).pairs.size(), 2);
    const testing::StepRun all = testing::runSteps(Program, arguments, folder, 0, env);
    QVERIFY2(all.exitCode == 0, all.output.constData());
    // The steps are those the row says: files made without a name (opened as the folder
    // itself), files under temporary names, links through /proc.
    const QString withoutName = QDir(folder).absolutePath() + QStringLiteral("/.");
    int unnamed = 0, temporary = 0, byProc = 0;
    for (const QString& step : all.steps) {
        unnamed += step.contains(QStringLiteral(" open")) && step.endsWith(withoutName);
        temporary += step.contains(QStringLiteral(" open")) && step.contains(QStringLiteral("/.abissol-new-"));
        byProc += step.contains(QStringLiteral(" linkat /proc/self/fd/"));
    }
    // (Without O_TMPFILE, the one try the system refuses.)
    QVERIFY2(system == QLatin1String("no O_TMPFILE") ? unnamed == 1 : unnamed > 1, qPrintable(all.steps.join(u'\n')));
    if (system == QLatin1String("no O_TMPFILE") || system == QLatin1String("few descriptors"))
        QVERIFY2(temporary > 1, qPrintable(all.steps.join(u'\n')));
    QCOMPARE(byProc > 0, system == QLatin1String("no AT_EMPTY_PATH"));
    QVERIFY2(all.output.contains("already there 2024-07-12_1030.dat"), all.output.constData());
    QVERIFY2(all.output.contains("skipped a dive"), all.output.constData());
    const Snapshot after = snapshot(folder);
    QCOMPARE(divesOf(folder).pairs.size(), 2 + count - 1);
    QVERIFY(!all.steps.isEmpty());

    Count c;
    int between = 0;
    for (int k = 1; k <= all.steps.size(); ++k) {
        setUp();
        const testing::StepRun run = testing::runSteps(Program, arguments, folder, k, env);
        QVERIFY2(run.killed, qPrintable(QStringLiteral("step %1 (%2) not reached: %3")
                                            .arg(k)
                                            .arg(all.steps[k - 1], QString::fromUtf8(run.output))));
        between += snapshot(folder) != before && snapshot(folder) != after;
        // A copy of the folder, every file with a new inode, the crash's own folder gone.
        if (!copy.isEmpty()) QVERIFY(testing::copyFolder(folder, copy));
        // The recovery as the next writer runs it: its lock.
        logbook::recover(folder);
        const Snapshot now = snapshot(folder);
        ++c.runs;
        for (const QString& name : now.keys())
            if (!before.contains(name) && !after.contains(name)) ++c.strays;
        const Dives d = divesOf(folder);
        c.half += int(d.half.size());
        for (auto it = d.pairs.cbegin(); it != d.pairs.cend(); ++it) {
            const QString dat = it.key() + QStringLiteral(".dat"), grf = it.key() + QStringLiteral(".grf");
            const bool whole = (before.value(dat) == now.value(dat) && before.value(grf) == now.value(grf)) ||
                               (after.value(dat) == now.value(dat) && after.value(grf) == now.value(grf));
            c.mixed += !whole;
        }
        QVERIFY2(now == before || now == after,
                 qPrintable(QStringLiteral("killed before step %1 (%2)").arg(k).arg(all.steps[k - 1])));
        // Run again, the import adds just what is missing.
        QVERIFY(import(folder, input));
        if (snapshot(folder) != after) ++c.lost;
    }
    qInfo("%s (%d of them caught between the two states)", qPrintable(c.text("kills")), between);
    QVERIFY2(c.clean(), qPrintable(c.text("kills")));
    QVERIFY(between > 0); // the kills did come in the middle of the change
}

// Two imports at once, of 100 dives each of one date and time: both wait for the folder's
// lock in turn, and every dive of both ends in a pair of its own.
void ImportCrashTest::twoImportsAtOnce() {
    testing::WorkFolder work;
    const int rounds =
        qEnvironmentVariableIsSet("ABISSOL_IMPORT_ROUNDS") ? qEnvironmentVariableIntValue("ABISSOL_IMPORT_ROUNDS") : 20;
    constexpr int PerFile = 100;
    const QString a = work.file(QStringLiteral("a.uddf")), b = work.file(QStringLiteral("b.uddf"));
    QVERIFY(testing::writeBytes(a, uddfOf(numbered(QStringLiteral("Prima"), PerFile), false)));
    QVERIFY(testing::writeBytes(b, uddfOf(numbered(QStringLiteral("Seconda"), PerFile, 50), false)));
    // Every dive's two files, by its site, as an import alone writes them.
    QMap<QString, QPair<QStringList, QByteArray>> expected;
    for (const QString& file : {a, b}) {
        const QString alone = work.file(QStringLiteral("alone"));
        QVERIFY(QDir().mkpath(alone));
        QVERIFY(import(alone, file));
        for (const auto& pair : divesOf(alone).pairs) expected.insert(pair.first.value(0), pair);
        QDir(alone).removeRecursively();
    }
    QCOMPARE(expected.size(), 2 * PerFile);

    Count c;
    for (int round = 0; round < rounds; ++round) {
        const QString folder = work.file(QStringLiteral("logbook%1").arg(round));
        QVERIFY(QDir().mkpath(folder));
        QProcess first, second;
        first.start(Program, {QStringLiteral("--logbook"), folder, QStringLiteral("import"), a});
        second.start(Program, {QStringLiteral("--logbook"), folder, QStringLiteral("import"), b});
        QVERIFY(first.waitForFinished(120000) && second.waitForFinished(120000));
        QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
        QCOMPARE(first.readAllStandardOutput().count("added "), PerFile);
        QCOMPARE(second.readAllStandardOutput().count("added "), PerFile);
        ++c.runs;
        const Dives d = divesOf(folder);
        c.half += int(d.half.size());
        QSet<QString> found;
        for (const auto& pair : d.pairs) {
            c.mixed += expected.value(pair.first.value(0)) != pair;
            found.insert(pair.first.value(0));
        }
        c.lost += 2 * PerFile - int(found.size());
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            c.strays += !name.endsWith(QStringLiteral(".dat")) && !name.endsWith(QStringLiteral(".grf"));
        QDir(folder).removeRecursively();
    }
    qInfo("%s", qPrintable(c.text("rounds of two imports of 100 dives")));
    QVERIFY2(c.clean(), qPrintable(c.text("rounds")));
}

// A dive saved again and again (as the entry window saves it) while an import runs: every save
// and the import take the lock in turn; the saved dive is always one save's whole pair.
void ImportCrashTest::importWhileADiveIsSaved() {
    testing::WorkFolder work;
    const QString folder = work.file(QStringLiteral("logbook"));
    QVERIFY(QDir().mkpath(folder));
    const QString input = work.file(QStringLiteral("in.uddf"));
    QVERIFY(testing::writeBytes(input, uddfOf(numbered(QStringLiteral("Secca"), 100), false)));
    const QString flag = work.file(QStringLiteral("saving"));
    QVERIFY(testing::writeBytes(flag, "1"));

    QProcess saver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ABISSOL_SAVE_UNTIL_GONE"), flag);
    saver.setProcessEnvironment(env);
    saver.setWorkingDirectory(folder);
    saver.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(saver.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("prova.dat"))), 20000);

    Count c;
    for (int round = 0; round < 5; ++round) {
        QByteArray output;
        QVERIFY2(import(folder, input, &output), output.constData());
        ++c.runs;
    }
    QVERIFY(QFile::remove(flag));
    QVERIFY(saver.waitForFinished(60000));
    QCOMPARE(saver.exitCode(), 0);

    const Dives d = divesOf(folder);
    c.half += int(d.half.size());
    // 100 imported once (the later rounds find them there) and the saved one.
    c.lost += 101 - int(d.pairs.size());
    const auto saved = d.pairs.value(QStringLiteral("prova"));
    const QString n = saved.first.value(0).section(u' ', -1);
    c.mixed +=
        !saved.first.value(0).startsWith(QStringLiteral("Salvata ")) || !saved.second.startsWith(n.toLatin1() + ' ');
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        c.strays += !name.endsWith(QStringLiteral(".dat")) && !name.endsWith(QStringLiteral(".grf"));
    const QList<QByteArray> said = saver.readAllStandardOutput().trimmed().split(' ');
    qInfo("%s; the dive saved %s times meanwhile (%s times the folder was busy)",
          qPrintable(c.text("imports while a dive was saved")),
          said.value(said.size() - 2).split('\n').last().constData(), said.value(said.size() - 1).constData());
    QVERIFY2(c.clean(), qPrintable(c.text("imports")));
}

// Where no thread can be started (the user's limit of processes reached), the import reads and
// writes in one thread: every dive is added.
void ImportCrashTest::noThreadToBeHad() {
    testing::WorkFolder folder;
    // A file large enough to be read in a thread of its own.
    QVERIFY(testing::writeBytes(QStringLiteral("in.uddf"), manyDives(1000)));
    QTemporaryDir logbook;
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ABISSOL_NO_THREADS_LIBRARY));
    environment.insert(QStringLiteral("ABISSOL_REFUSED_THREADS"), folder.file(QStringLiteral("refused")));
    // A sanitized build wants its runtime first; the preloaded library comes before it.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    p.setProcessEnvironment(environment);
    p.start(Program,
            {QStringLiteral("--logbook"), logbook.path(), QStringLiteral("import"), QStringLiteral("in.uddf")});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QVERIFY2(QFileInfo::exists(folder.file(QStringLiteral("refused"))), "no thread was refused");
    QVERIFY(p.readAllStandardOutput().endsWith("1000 dives added, 0 already there, 0 skipped\n"));
    QCOMPARE(QDir(logbook.path()).entryList({QStringLiteral("*.dat")}, QDir::Files).size(), 1000);
}

// Memory that cannot be had, on the reading or the writing side, at any point of an import of
// 3,000 dives (the process's address space bounded at a range of sizes, from where the import
// fails early to where it first succeeds): the import either adds every dive or says "out of
// memory" and adds nothing. It never crashes; it may end in std::terminate only where Qt 6.4's
// QHash could not grow (its findOrInsert() is noexcept: the logbook's change and the dives
// already there hold such hashes), which is rare and is counted apart: without the import's
// own guard every bound would end so.
void ImportCrashTest::outOfMemoryImportsNothing() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than any bound here");
#endif
    testing::WorkFolder folder;
    QVERIFY(testing::writeBytes(QStringLiteral("in.uddf"), manyDives(3000)));
    int outOfMemory = 0, imported = 0, leftTemporary = 0, terminated = 0;
    for (int megabytes = 40; megabytes <= 400; ++megabytes) {
        QTemporaryDir logbook;
        QProcess p;
        p.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("ulimit -v %1 && exec \"$0\" --logbook \"$1\" import in.uddf").arg(megabytes * 1024),
                 Program, logbook.path()});
        QVERIFY(p.waitForFinished(120000));
        const QByteArray err = p.readAllStandardError();
        const QByteArray out = p.readAllStandardOutput();
        if (p.exitStatus() == QProcess::CrashExit &&
            err.startsWith("terminate called after throwing an instance of 'std::bad_alloc'")) {
            ++terminated;
            continue;
        }
        QVERIFY2(p.exitStatus() == QProcess::NormalExit,
                 qPrintable(QStringLiteral("%1 MB: crashed: %2").arg(megabytes).arg(QString::fromUtf8(err + out))));
        const QDir into(logbook.path());
        const QStringList pairs =
            into.entryList({QStringLiteral("*.dat"), QStringLiteral("*.grf"), QStringLiteral("*.dot")}, QDir::Files);
        if (p.exitCode() == 0) { // and with more memory still
            QCOMPARE(pairs.size(), 6000);
            ++imported;
            break;
        }
        // Too little for the program to be loaded at all (its libraries): no import began.
        if (!out.endsWith("1 file not imported\n")) continue;
        QVERIFY2(
            p.exitCode() == 1 && err == "abissol-uddf: in.uddf: out of memory; nothing imported from it\n",
            qPrintable(
                QStringLiteral("%1 MB: status %2: %3").arg(megabytes).arg(p.exitCode()).arg(QString::fromUtf8(err))));
        QVERIFY2(pairs.isEmpty(), qPrintable(QStringLiteral("%1 MB: %2 files").arg(megabytes).arg(pairs.size())));
        // Temporary files a change could not remove once memory ran out; the next start or
        // listing removes them.
        if (!into.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) ++leftTemporary;
        ++outOfMemory;
    }
    std::printf("out of memory at %d bounds (%d of them left temporary files), std::terminate at %d, imported at %d\n",
                outOfMemory, leftTemporary, terminated, imported);
    QVERIFY(outOfMemory > terminated);
    QVERIFY(imported > 0);
}

QTEST_GUILESS_MAIN(ImportCrashTest)
#include "tst_importcrash.moc"
