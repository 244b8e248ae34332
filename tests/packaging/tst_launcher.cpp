// The launcher that the desktop entry runs, installed under several prefixes:
// it opens ~/AbissolBook or $ABISSOL_LOGBOOK, makes it on first use, copies
// the installed sample into it only when the folder has none, and starts the
// program of its own prefix in it. The installed program's own lookup of the
// sample, from the folder it is installed in, is checked under the same
// prefixes.
//
// The launcher also makes the file names it is given absolute, so that the
// program finds them from the logbook folder (the desktop entry's Exec line
// is run with files, as a file manager runs it), and takes no folder name
// the way the shell would ("-", CDPATH), and finds the home folder without
// HOME.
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

// A stand-in for the program: records the folder it was started in and its
// arguments, one a line, in $ABISSOL_TEST_RECORD.
bool writeStandIn(const QString& path) {
    return writeFile(path, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > \"$ABISSOL_TEST_RECORD\"\n") &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A desktop entry's Exec value as the command a desktop starts: the
// arguments split at blanks outside double quotes, a quoted one unescaped
// (\", \`, \$, \\), %F replaced by the files, one argument each, %% by %.
QStringList execCommand(const QString& exec, const QStringList& files) {
    QStringList out;
    QString arg;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) quoted = false;
            else if (c == QLatin1Char('\\') && i + 1 < exec.size()) arg += exec.at(++i);
            else arg += c;
        } else if (c == QLatin1Char(' ')) {
            if (inArg) out << arg;
            arg.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            quoted = inArg = true;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec.at(++i);
            if (code == QLatin1Char('%')) {
                arg += code;
                inArg = true;
            } else if (code == QLatin1Char('F') && !inArg) {
                out << files;
            }
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg) out << arg;
    return out;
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
        // logbook: ABISSOL_LOGBOOK ("<unset>", "<empty>", or a folder: "~"
        //   stands for the home folder, "@" for the root folder; a relative
        //   one is taken from the folder the launcher is started in, "@/work");
        // existing: what the logbook folder holds before ("" nothing, "dir"
        //   the folder without a sample, "own" its own sample, "link" a
        //   dangling link in the sample's place);
        // sampleBeside: the sample is installed in the prefix; when not, it
        //   is found in a data folder named by XDG_DATA_DIRS;
        // env: further environment ("NAME=value", "NAME" unsets it; "~" and
        //   "@" as above); HOME is "@/home" unless env says otherwise, and the
        //   account's home folder in the password database is "@/account".
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("logbook");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("sampleBeside");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QString>("expectedFolder");
        const QString unset = QStringLiteral("<unset>");
        QTest::newRow("/usr, first start") << "usr" << unset << "" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("/usr/local, first start") << "usr/local" << unset << "" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("/opt/abissol, first start") << "opt/abissol" << unset << "" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("~/.local, first start") << "home/.local" << unset << "" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("empty ABISSOL_LOGBOOK is the default")
            << "usr" << "<empty>" << "" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("ABISSOL_LOGBOOK, nested, made")
            << "opt/abissol" << "~/dives/2026 estate" << "" << true << QStringList() << "~/dives/2026 estate";
        QTest::newRow("existing folder without sample") << "usr/local" << unset << "dir" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("folder's own sample kept") << "usr" << unset << "own" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("dangling link kept") << "usr" << unset << "link" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("sample from the data folders")
            << "opt/abissol" << unset << "" << false << QStringList() << "~/AbissolBook";
        // The shell's own meanings of a folder name are not the launcher's.
        QTest::newRow("ABISSOL_LOGBOOK=- is a folder called -, not $OLDPWD")
            << "usr" << "-" << "" << true << QStringList{QStringLiteral("OLDPWD=@/oldpwd")} << "@/work/-";
        QTest::newRow("relative ABISSOL_LOGBOOK, from the current folder")
            << "usr" << "Immersioni" << "" << true << QStringList() << "@/work/Immersioni";
        QTest::newRow("relative ABISSOL_LOGBOOK, not along CDPATH")
            << "usr" << "Immersioni" << "" << true << QStringList{QStringLiteral("CDPATH=@/decoy")}
            << "@/work/Immersioni";
        QTest::newRow("CDPATH with the default folder")
            << "usr" << unset << "" << true << QStringList{QStringLiteral("CDPATH=@/decoy")} << "~/AbissolBook";
        // Without HOME, the account's home folder.
        QTest::newRow("HOME unset: the account's home")
            << "usr" << unset << "" << true << QStringList{QStringLiteral("HOME")} << "@/account/AbissolBook";
        QTest::newRow("HOME empty: the account's home")
            << "usr/local" << unset << "" << true << QStringList{QStringLiteral("HOME=")} << "@/account/AbissolBook";
        QTest::newRow("HOME unset, ABISSOL_LOGBOOK set")
            << "opt/abissol" << "@/logbook" << "" << false << QStringList{QStringLiteral("HOME")} << "@/logbook";
    }
    void launch() {
        QFETCH(QString, prefix);
        QFETCH(QString, logbook);
        QFETCH(QString, existing);
        QFETCH(bool, sampleBeside);
        QFETCH(QStringList, env);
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
        QVERIFY(writeStandIn(program));
        // The password database, as the launcher asks it for the account's home.
        const QString tools = root.filePath(QStringLiteral("tools"));
        QVERIFY(writeFile(QDir(tools).filePath(QStringLiteral("getent")),
                          "#!/bin/sh\n[ \"$1\" = passwd ] && printf 'diver:x:%s:100::%s:/bin/sh\\n' \"$2\" "
                          "\"$ABISSOL_TEST_ACCOUNT_HOME\"\n"));
        QVERIFY(QFile::setPermissions(QDir(tools).filePath(QStringLiteral("getent")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The folder the launcher is started in, and a decoy for CDPATH.
        const QString work = root.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("decoy/Immersioni"))));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("decoy/AbissolBook"))));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("oldpwd"))));

        const auto resolve = [&](QString p) {
            if (p.startsWith(QLatin1Char('~'))) p = home + p.mid(1);
            else if (p.startsWith(QLatin1Char('@'))) p = root.path() + p.mid(1);
            return p;
        };
        const QString folder = resolve(expectedFolder);
        const QByteArray own = "3 6 9\r\n";
        if (!existing.isEmpty()) QVERIFY(QDir().mkpath(folder));
        if (existing == QLatin1String("own")) QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("napoli.num")), own));
        if (existing == QLatin1String("link"))
            QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere")), QDir(folder).filePath(QStringLiteral("napoli.num"))));

        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + qEnvironmentVariable("PATH"));
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("no-data-home")));
        e.insert(QStringLiteral("XDG_DATA_DIRS"), sampleBeside ? root.filePath(QStringLiteral("no-data")) : data);
        e.insert(QStringLiteral("ABISSOL_TEST_RECORD"), record);
        e.insert(QStringLiteral("ABISSOL_TEST_ACCOUNT_HOME"), root.filePath(QStringLiteral("account")));
        if (logbook == QLatin1String("<empty>")) e.insert(QStringLiteral("ABISSOL_LOGBOOK"), QString());
        else if (logbook != QLatin1String("<unset>")) e.insert(QStringLiteral("ABISSOL_LOGBOOK"), resolve(logbook));
        for (const QString& entry : std::as_const(env)) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            if (eq < 0) e.remove(entry);
            else e.insert(entry.left(eq), resolve(entry.mid(eq + 1)));
        }

        // Qt's own option with its value joined, file names relative to the
        // current folder and absolute, and after "--" a name like an option.
        QProcess p;
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(work);
        p.start(QDir(tree).filePath(Launcher),
                {QStringLiteral("-style=fusion"), QStringLiteral("dive 1.uddf"), QStringLiteral("/abs/2.uddf"),
                 QStringLiteral("../up.uddf"), QStringLiteral("--"), QStringLiteral("-odd.uddf")});
        QVERIFY(p.waitForFinished(30000));
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());

        // The program ran in the folder, with the launcher's arguments, the
        // file names made absolute from where the launcher was started.
        const QList<QByteArray> lines = bytesOf(record).split('\n');
        QCOMPARE(QFileInfo(QString::fromLocal8Bit(lines.value(0))).canonicalFilePath(),
                 QFileInfo(folder).canonicalFilePath());
        const QString from = QFileInfo(work).canonicalFilePath();
        const QStringList expectedArgs{QStringLiteral("-style=fusion"), from + QStringLiteral("/dive 1.uddf"),
                                       QStringLiteral("/abs/2.uddf"), from + QStringLiteral("/../up.uddf"),
                                       QStringLiteral("--"), from + QStringLiteral("/-odd.uddf")};
        QStringList args;
        for (qsizetype i = 1; i <= expectedArgs.size(); ++i) args << QString::fromLocal8Bit(lines.value(i));
        QCOMPARE(args, expectedArgs);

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
        // Nothing but the sample is put in the folder, nothing loose in the
        // home folder, and nothing in the decoys.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("napoli.num")});
        if (!folder.startsWith(home + QStringLiteral("/AbissolBook")))
            QVERIFY(!QFileInfo::exists(QDir(home).filePath(QStringLiteral("AbissolBook"))));
        for (const char* decoy : {"decoy/Immersioni", "decoy/AbissolBook", "oldpwd"})
            QVERIFY2(QDir(root.filePath(QString::fromLatin1(decoy))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     decoy);
    }

    // Neither HOME nor the password database gives a home folder, and no
    // ABISSOL_LOGBOOK names the logbook: the launcher says so and starts
    // nothing.
    void noHomeFolder() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString tools = root.filePath(QStringLiteral("tools"));
        QVERIFY(writeFile(QDir(tools).filePath(QStringLiteral("getent")), "#!/bin/sh\nexit 2\n"));
        QVERIFY(QFile::setPermissions(QDir(tools).filePath(QStringLiteral("getent")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString program = root.filePath(QStringLiteral("abissol-book"));
        QVERIFY(writeStandIn(program));
        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + qEnvironmentVariable("PATH"));
        e.insert(QStringLiteral("ABISSOL_PROGRAM"), program);
        e.insert(QStringLiteral("ABISSOL_TEST_RECORD"), root.filePath(QStringLiteral("started")));
        QProcess p;
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(root.path());
        p.start(QDir(m_installed).filePath(Launcher), {});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains("no home folder") && err.contains("ABISSOL_LOGBOOK"), err.constData());
        QVERIFY2(!err.contains("parameter not set"), err.constData());
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("started"))));
    }

    // The menu's way with files: the installed desktop entry's Exec line, its
    // %F replaced by the files as a file manager gives them, started from
    // another folder, hands the program every file by its absolute name in
    // the logbook folder.
    void desktopEntryOpensFiles() {
        const QString entry = QDir(m_installed).filePath(QStringLiteral("share/applications/%1.desktop")
                                                             .arg(qEnvironmentVariable("ABISSOL_APP_ID")));
        QString exec;
        for (const QByteArray& line : bytesOf(entry).split('\n'))
            if (line.startsWith("Exec=")) exec = QString::fromUtf8(line.mid(5));
        QVERIFY2(!exec.isEmpty(), qPrintable(entry));

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString downloads = root.filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(downloads));
        const QStringList files{QStringLiteral("computer export.uddf"), downloads + QStringLiteral("/other's \"log\".uddf")};
        const QStringList command = execCommand(exec, files);
        QVERIFY2(command.size() == 3, qPrintable(command.join(QLatin1Char('|'))));

        const QString program = root.filePath(QStringLiteral("abissol-book"));
        QVERIFY(writeStandIn(program));
        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        e.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        e.insert(QStringLiteral("ABISSOL_PROGRAM"), program);
        e.insert(QStringLiteral("ABISSOL_TEST_RECORD"), root.filePath(QStringLiteral("started")));
        QProcess p;
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(downloads);
        p.start(command.first(), command.mid(1));
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
        const QList<QByteArray> lines = bytesOf(root.filePath(QStringLiteral("started"))).split('\n');
        QCOMPARE(QFileInfo(QString::fromLocal8Bit(lines.value(0))).canonicalFilePath(),
                 QFileInfo(root.filePath(QStringLiteral("home/AbissolBook"))).canonicalFilePath());
        const QString from = QFileInfo(downloads).canonicalFilePath();
        QCOMPARE(QString::fromLocal8Bit(lines.value(1)), from + QStringLiteral("/computer export.uddf"));
        QCOMPARE(QString::fromLocal8Bit(lines.value(2)), files.at(1));
        QCOMPARE(lines.value(3), QByteArray());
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
