// The launcher that the desktop entry runs, installed under several prefixes:
// it opens ~/AbissolBook or $ABISSOL_LOGBOOK, makes it on first use, copies
// the installed sample into it only when the folder has none, and starts the
// program of its own prefix in it. The installed program's own lookup of the
// sample, from the folder it is installed in, is checked under the same
// prefixes.
//
// ABISSOL_INSTALL_PREFIX names the install tree that packaging_install made;
// each case copies it to another prefix and puts a stand-in in place of the
// program, which records the folder it was started in and its arguments; two
// cases start the real installed program (offscreen).

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "shell/mainwindow.h"

namespace {

const QString Launcher = QStringLiteral("libexec/abissol-book/abissol-book-launcher");
const QString Sample = QStringLiteral("share/abissol-book/napoli.num");

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Copies the install tree below `from` to `to`, keeping the permissions.
bool copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target)) return false;
    }
    return true;
}

} // namespace

class LauncherTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        m_installed = qEnvironmentVariable("ABISSOL_INSTALL_PREFIX");
        if (m_installed.isEmpty()) QSKIP("ABISSOL_INSTALL_PREFIX is not set");
        QVERIFY2(QFileInfo(QDir(m_installed).filePath(Launcher)).isExecutable(), "the launcher is not installed");
        m_sample = bytesOf(QDir(m_installed).filePath(Sample));
        QVERIFY2(!m_sample.isEmpty(), "the installed sample is missing or empty");
    }

    void launch_data() {
        // prefix: where the tree is installed, below a fresh root folder;
        // logbook: ABISSOL_LOGBOOK ("" leaves it unset, "-" sets it empty),
        //   "~" standing for the home folder;
        // existing: what the logbook folder holds before ("" nothing, "dir"
        //   the folder without a sample, "own" its own sample, "link" a
        //   dangling link in the sample's place);
        // sampleBeside: the sample is installed in the prefix; when not, it
        //   is found in a data folder named by XDG_DATA_DIRS.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("logbook");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("sampleBeside");
        QTest::addColumn<QString>("expectedFolder");
        QTest::newRow("/usr, first start") << "usr" << "" << "" << true << "~/AbissolBook";
        QTest::newRow("/usr/local, first start") << "usr/local" << "" << "" << true << "~/AbissolBook";
        QTest::newRow("/opt/abissol, first start") << "opt/abissol" << "" << "" << true << "~/AbissolBook";
        QTest::newRow("~/.local, first start") << "home/.local" << "" << "" << true << "~/AbissolBook";
        QTest::newRow("empty ABISSOL_LOGBOOK is the default") << "usr" << "-" << "" << true << "~/AbissolBook";
        QTest::newRow("ABISSOL_LOGBOOK, nested, made")
            << "opt/abissol" << "~/dives/2026 estate" << "" << true << "~/dives/2026 estate";
        QTest::newRow("existing folder without sample") << "usr/local" << "" << "dir" << true << "~/AbissolBook";
        QTest::newRow("folder's own sample kept") << "usr" << "" << "own" << true << "~/AbissolBook";
        QTest::newRow("dangling link kept") << "usr" << "" << "link" << true << "~/AbissolBook";
        QTest::newRow("sample from the data folders")
            << "opt/abissol" << "" << "" << false << "~/AbissolBook";
    }
    void launch() {
        QFETCH(QString, prefix);
        QFETCH(QString, logbook);
        QFETCH(QString, existing);
        QFETCH(bool, sampleBeside);
        QFETCH(QString, expectedFolder);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString home = root.filePath(QStringLiteral("home"));
        const QString tree = root.filePath(prefix);
        QVERIFY(copyTree(m_installed, tree));
        const QString data = root.filePath(QStringLiteral("elsewhere/share"));
        if (!sampleBeside) {
            QVERIFY(writeFile(QDir(data).filePath(QStringLiteral("abissol-book/napoli.num")), m_sample));
            QVERIFY(QFile::remove(QDir(tree).filePath(Sample)));
        }
        // The stand-in for the program.
        const QString record = root.filePath(QStringLiteral("started"));
        const QString program = QDir(tree).filePath(QStringLiteral("bin/abissol-book"));
        QVERIFY(QFile::remove(program));
        QVERIFY(writeFile(program, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > \"$ABISSOL_TEST_RECORD\"\n"));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        const auto resolve = [&home](const QString& p) {
            return p.startsWith(QLatin1Char('~')) ? home + p.mid(1) : p;
        };
        const QString folder = resolve(expectedFolder);
        const QByteArray own = "3 6 9\r\n";
        if (!existing.isEmpty()) QVERIFY(QDir().mkpath(folder));
        if (existing == QLatin1String("own")) QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("napoli.num")), own));
        if (existing == QLatin1String("link"))
            QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere")), QDir(folder).filePath(QStringLiteral("napoli.num"))));

        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("no-data-home")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), sampleBeside ? root.filePath(QStringLiteral("no-data")) : data);
        env.insert(QStringLiteral("ABISSOL_TEST_RECORD"), record);
        if (logbook == QLatin1String("-")) env.insert(QStringLiteral("ABISSOL_LOGBOOK"), QString());
        else if (!logbook.isEmpty()) env.insert(QStringLiteral("ABISSOL_LOGBOOK"), resolve(logbook));

        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(root.path());
        p.start(QDir(tree).filePath(Launcher), {QStringLiteral("-style"), QStringLiteral("a b")});
        QVERIFY(p.waitForFinished(30000));
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());

        // The program ran in the folder, with the launcher's arguments.
        const QList<QByteArray> lines = bytesOf(record).split('\n');
        QCOMPARE(QFileInfo(QString::fromLocal8Bit(lines.value(0))).canonicalFilePath(),
                 QFileInfo(folder).canonicalFilePath());
        QCOMPARE(lines.value(1), QByteArray("-style"));
        QCOMPARE(lines.value(2), QByteArray("a b"));

        const QString sample = QDir(folder).filePath(QStringLiteral("napoli.num"));
        if (existing == QLatin1String("own")) {
            QCOMPARE(bytesOf(sample), own);
        } else if (existing == QLatin1String("link")) {
            QVERIFY(QFileInfo(sample).isSymLink());
            QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("nowhere"))));
        } else {
            QCOMPARE(bytesOf(sample), m_sample);
            QVERIFY(QFileInfo(sample).isWritable());
        }
        // Nothing but the sample is put in the folder, and nothing loose in the home folder.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("napoli.num")});
        if (!folder.startsWith(home + QStringLiteral("/AbissolBook")))
            QVERIFY(!QFileInfo::exists(QDir(home).filePath(QStringLiteral("AbissolBook"))));
    }

    // A logbook folder that cannot be made: the launcher says so and does not
    // start the program somewhere else.
    void folderCannotBeMade() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString blocker = root.filePath(QStringLiteral("a-file"));
        QVERIFY(writeFile(blocker, "x"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ABISSOL_LOGBOOK"), blocker);
        env.insert(QStringLiteral("ABISSOL_PROGRAM"), QStringLiteral("/bin/true"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QDir(m_installed).filePath(Launcher), {});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains(blocker.toLocal8Bit()));
        QCOMPARE(bytesOf(blocker), QByteArray("x"));
    }

    // The installed program itself, started by the launcher from a prefix of
    // its own: it comes up and stays up, working in the logbook folder.
    void realProgramStarts_data() {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("/opt/abissol") << QStringLiteral("opt/abissol");
        QTest::newRow("~/.local") << QStringLiteral("home/.local");
    }
    void realProgramStarts() {
        QFETCH(QString, prefix);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString tree = root.filePath(prefix);
        QVERIFY(copyTree(m_installed, tree));
        QVERIFY(QFile::setPermissions(QDir(tree).filePath(QStringLiteral("bin/abissol-book")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString home = root.filePath(QStringLiteral("home"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), root.filePath(QStringLiteral("no-data")));
        env.remove(QStringLiteral("ABISSOL_LOGBOOK"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QDir(tree).filePath(Launcher), {});
        QVERIFY(p.waitForStarted(10000));
        const QString folder = QDir(home).filePath(QStringLiteral("AbissolBook"));
        const QString cwd = QStringLiteral("/proc/%1/cwd").arg(p.processId());
        // The launcher replaces itself with the program: the same process.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(cwd).canonicalFilePath(), QFileInfo(folder).canonicalFilePath(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(QStringLiteral("/proc/%1/exe").arg(p.processId())).canonicalFilePath(),
                                  QFileInfo(QDir(tree).filePath(QStringLiteral("bin/abissol-book"))).canonicalFilePath(),
                                  10000);
        QVERIFY(!p.waitForFinished(1500)); // still running: it started
        QCOMPARE(bytesOf(QDir(folder).filePath(QStringLiteral("napoli.num"))), m_sample);
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
    }

    // The installed program finds the sample beside its own folder under any
    // prefix, even when no data folder of the desktop names that prefix.
    void programFindsItsSample_data() {
        QTest::addColumn<QString>("prefix");
        for (const char* p : {"usr", "usr/local", "opt/abissol", "home/.local"}) QTest::newRow(p) << QString::fromLatin1(p);
    }
    void programFindsItsSample() {
        QFETCH(QString, prefix);
        QTemporaryDir root, work;
        QVERIFY(root.isValid() && work.isValid());
        const QString tree = root.filePath(prefix);
        QVERIFY(copyTree(m_installed, tree));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("no-data-home"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root.filePath(QStringLiteral("no-data"))));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(work.path());
        const QString found = shell::sampleProfilePath(QDir(tree).filePath(QStringLiteral("bin")));
        QDir::setCurrent(previous);
        QCOMPARE(found, QDir::cleanPath(QDir(tree).filePath(Sample)));
    }

private:
    QString m_installed;
    QByteArray m_sample;
};

QTEST_GUILESS_MAIN(LauncherTest)
#include "tst_launcher.moc"
