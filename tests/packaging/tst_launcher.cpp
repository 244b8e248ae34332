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
// ABISSOL_INSTALL_PREFIX names the install tree that check_package_install made;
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

#include "identity.h"
#include "shell/mainwindow.h"
#include "xdisplay.h"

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
    // The folder and the arguments in the record, the home folder it was given beside it.
    return writeFile(path, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > \"$ABISSOL_TEST_RECORD\"\n"
                           "printf '%s' \"${HOME-<unset>}\" > \"$ABISSOL_TEST_RECORD.home\"\n") &&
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
            if (c == QLatin1Char('"'))
                quoted = false;
            else if (c == QLatin1Char('\\') && i + 1 < exec.size())
                arg += exec.at(++i);
            else
                arg += c;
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
        QTest::newRow("/usr/local, first start")
            << "usr/local" << unset << "" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("/opt/abissol, first start")
            << "opt/abissol" << unset << "" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("~/.local, first start")
            << "home/.local" << unset << "" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("empty ABISSOL_LOGBOOK is the default") << "usr"
                                                              << "<empty>"
                                                              << "" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("ABISSOL_LOGBOOK, nested, made") << "opt/abissol"
                                                       << "~/dives/2026 estate"
                                                       << "" << true << QStringList() << "~/dives/2026 estate";
        QTest::newRow("existing folder without sample")
            << "usr/local" << unset << "dir" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("folder's own sample kept")
            << "usr" << unset << "own" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("dangling link kept") << "usr" << unset << "link" << true << QStringList() << "~/AbissolBook";
        QTest::newRow("sample from the data folders")
            << "opt/abissol" << unset << "" << false << QStringList() << "~/AbissolBook";
        // The shell's own meanings of a folder name are not the launcher's.
        QTest::newRow("ABISSOL_LOGBOOK=- is a folder called -, not $OLDPWD")
            << "usr"
            << "-"
            << "" << true << QStringList{QStringLiteral("OLDPWD=@/oldpwd")} << "@/work/-";
        QTest::newRow("relative ABISSOL_LOGBOOK, from the current folder")
            << "usr"
            << "Immersioni"
            << "" << true << QStringList() << "@/work/Immersioni";
        QTest::newRow("relative ABISSOL_LOGBOOK, not along CDPATH")
            << "usr"
            << "Immersioni"
            << "" << true << QStringList{QStringLiteral("CDPATH=@/decoy")} << "@/work/Immersioni";
        QTest::newRow("CDPATH with the default folder")
            << "usr" << unset << "" << true << QStringList{QStringLiteral("CDPATH=@/decoy")} << "~/AbissolBook";
        // Without HOME, the account's home folder.
        QTest::newRow("HOME unset: the account's home")
            << "usr" << unset << "" << true << QStringList{QStringLiteral("HOME")} << "@/account/AbissolBook";
        QTest::newRow("HOME empty: the account's home")
            << "usr/local" << unset << "" << true << QStringList{QStringLiteral("HOME=")} << "@/account/AbissolBook";
        QTest::newRow("HOME unset, ABISSOL_LOGBOOK set")
            << "opt/abissol"
            << "@/logbook"
            << "" << false << QStringList{QStringLiteral("HOME")} << "@/logbook";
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
            if (p.startsWith(QLatin1Char('~')))
                p = home + p.mid(1);
            else if (p.startsWith(QLatin1Char('@')))
                p = root.path() + p.mid(1);
            return p;
        };
        const QString folder = resolve(expectedFolder);
        const QByteArray own = "3 6 9\r\n";
        if (!existing.isEmpty()) QVERIFY(QDir().mkpath(folder));
        if (existing == QLatin1String("own"))
            QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("napoli.num")), own));
        if (existing == QLatin1String("link"))
            QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere")),
                                QDir(folder).filePath(QStringLiteral("napoli.num"))));

        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + qEnvironmentVariable("PATH"));
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("no-data-home")));
        e.insert(QStringLiteral("XDG_DATA_DIRS"), sampleBeside ? root.filePath(QStringLiteral("no-data")) : data);
        e.insert(QStringLiteral("ABISSOL_TEST_RECORD"), record);
        e.insert(QStringLiteral("ABISSOL_TEST_ACCOUNT_HOME"), root.filePath(QStringLiteral("account")));
        if (logbook == QLatin1String("<empty>"))
            e.insert(QStringLiteral("ABISSOL_LOGBOOK"), QString());
        else if (logbook != QLatin1String("<unset>"))
            e.insert(QStringLiteral("ABISSOL_LOGBOOK"), resolve(logbook));
        for (const QString& entry : std::as_const(env)) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            if (eq < 0)
                e.remove(entry);
            else
                e.insert(entry.left(eq), resolve(entry.mid(eq + 1)));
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
        const QStringList expectedArgs{QStringLiteral("-style=fusion"),
                                       from + QStringLiteral("/dive 1.uddf"),
                                       QStringLiteral("/abs/2.uddf"),
                                       from + QStringLiteral("/../up.uddf"),
                                       QStringLiteral("--"),
                                       from + QStringLiteral("/-odd.uddf")};
        QStringList args;
        for (qsizetype i = 1; i <= expectedArgs.size(); ++i) args << QString::fromLocal8Bit(lines.value(i));
        QCOMPARE(args, expectedArgs);
        // The program (Qt's Trash and data folders with it) has the home folder the launcher
        // used, also where it found it in the password database.
        const bool homeGiven = !env.contains(QStringLiteral("HOME")) && !env.contains(QStringLiteral("HOME="));
        QCOMPARE(QString::fromLocal8Bit(bytesOf(record + QStringLiteral(".home"))),
                 homeGiven ? home : root.filePath(QStringLiteral("account")));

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
            QVERIFY2(QDir(root.filePath(QString::fromLatin1(decoy)))
                         .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     decoy);
    }

    // The menu's way with files: the installed desktop entry's Exec line, its
    // %F replaced by the files as a file manager gives them, started from
    // another folder, hands the program every file by its absolute name in
    // the logbook folder.
    void desktopEntryOpensFiles() {
        const QString entry =
            QDir(m_installed)
                .filePath(QStringLiteral("share/applications/%1.desktop").arg(qEnvironmentVariable("ABISSOL_APP_ID")));
        QString exec;
        for (const QByteArray& line : bytesOf(entry).split('\n'))
            if (line.startsWith("Exec=")) exec = QString::fromUtf8(line.mid(5));
        QVERIFY2(!exec.isEmpty(), qPrintable(entry));

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString downloads = root.filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(downloads));
        const QStringList files{QStringLiteral("computer export.uddf"),
                                downloads + QStringLiteral("/other's \"log\".uddf")};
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

    // The launcher cannot open a logbook folder: it says why on standard
    // error in one line of its own (no tool's line), has the program show it
    // in its message box (from the menu nobody reads standard error), starts
    // the program for nothing else, and ends with status 1. The reason is in
    // words, and the folder is the logbook's ("registro") in every message.
    void cannotStart_data() {
        // logbook: ABISSOL_LOGBOOK ("" unset; "@" the root folder);
        // noHome: neither HOME nor the password database has a home folder;
        // asNobody: root would not be refused, so the case runs as nobody.
        QTest::addColumn<QString>("logbook");
        QTest::addColumn<bool>("noHome");
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a file where the folder would be")
            << "@/a-file" << false << false << "cannot make the logbook folder @/a-file: it is a file"
            << "Impossibile creare la cartella del registro @/a-file: e' un file";
        QTest::newRow("inside a file")
            << "@/a-file/logbook" << false << false
            << "cannot make the logbook folder @/a-file/logbook: @/a-file is a file"
            << "Impossibile creare la cartella del registro @/a-file/logbook: @/a-file e' un file";
        QTest::newRow("a link to nothing where the folder would be")
            << "@/dangling" << false << false << "cannot make the logbook folder @/dangling: it is a link to nothing"
            << "Impossibile creare la cartella del registro @/dangling: e' un collegamento che non porta a nulla";
        QTest::newRow("in a folder that cannot be written")
            << "@/closed/logbook" << false << true
            << "cannot make the logbook folder @/closed/logbook: permission denied"
            << "Impossibile creare la cartella del registro @/closed/logbook: accesso negato";
        QTest::newRow("a folder that cannot be entered")
            << "@/locked" << false << true << "cannot open the logbook folder @/locked: permission denied"
            << "Impossibile aprire la cartella del registro @/locked: accesso negato";
        QTest::newRow("no home folder")
            << "" << true << false
            << "there is no home folder for the logbook: set HOME, or ABISSOL_LOGBOOK to the logbook folder"
            << "Cartella home sconosciuta: impossibile aprire il registro. Impostare HOME, o ABISSOL_LOGBOOK con la "
               "cartella del registro.";
    }
    void cannotStart() {
        QFETCH(QString, logbook);
        QFETCH(bool, noHome);
        QFETCH(bool, asNobody);
        QFETCH(QString, said);
        QFETCH(QString, shown);
        // Root enters and writes any folder: such a case runs as an ordinary user, with a copy of
        // the install tree.
        if (asNobody && testing::ranAsOrdinaryUser({"ABISSOL_INSTALL_PREFIX"})) return;
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const auto resolve = [&](QString t) { return t.replace(QLatin1Char('@'), root.path()); };
        QVERIFY(writeFile(root.filePath(QStringLiteral("a-file")), "x"));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere")), root.filePath(QStringLiteral("dangling"))));
        const QString locked = root.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner));
        const QString closed = root.filePath(QStringLiteral("closed"));
        QVERIFY(QDir().mkpath(closed));
        QVERIFY(QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner));
        const QString tools = root.filePath(QStringLiteral("tools"));
        QVERIFY(writeFile(QDir(tools).filePath(QStringLiteral("getent")), "#!/bin/sh\nexit 2\n"));
        QVERIFY(QFile::setPermissions(QDir(tools).filePath(QStringLiteral("getent")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString program = root.filePath(QStringLiteral("abissol-book"));
        QVERIFY(writeStandIn(program));
        const QString record = root.filePath(QStringLiteral("started"));

        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"),
                 (noHome ? tools + QLatin1Char(':') : QString()) + qEnvironmentVariable("PATH"));
        if (!noHome) e.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        if (!logbook.isEmpty()) e.insert(QStringLiteral("ABISSOL_LOGBOOK"), resolve(logbook));
        e.insert(QStringLiteral("ABISSOL_PROGRAM"), program);
        e.insert(QStringLiteral("ABISSOL_TEST_RECORD"), record);
        QProcess p;
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(root.path());
        p.start(QDir(m_installed).filePath(Launcher), {QStringLiteral("dive.uddf")});
        QVERIFY(p.waitForFinished(30000));
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(p.exitCode(), 1);
        // One line, the launcher's own.
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()),
                 QStringLiteral("abissol-book: ") + resolve(said) + u'\n');
        // The program was asked for the message and nothing else.
        const QList<QByteArray> lines = bytesOf(record).split('\n');
        QCOMPARE(lines.mid(1), (QList<QByteArray>{"--show-message=" + resolve(shown).toLocal8Bit(), QByteArray()}));
        QCOMPARE(bytesOf(root.filePath(QStringLiteral("a-file"))), QByteArray("x"));
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("home/AbissolBook"))));
    }

    // A logbook folder that takes no new file: the sample cannot be copied
    // into it, which the launcher says in words, and the program starts all
    // the same.
    void sampleCannotBeCopied() {
        if (testing::ranAsOrdinaryUser({"ABISSOL_INSTALL_PREFIX"})) return; // root writes anywhere
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString book = root.filePath(QStringLiteral("book"));
        QVERIFY(QDir().mkpath(book));
        QVERIFY(QFile::setPermissions(book, QFile::ReadOwner | QFile::ExeOwner));
        const QString program = root.filePath(QStringLiteral("abissol-book"));
        QVERIFY(writeStandIn(program));
        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        e.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        e.insert(QStringLiteral("ABISSOL_LOGBOOK"), book);
        e.insert(QStringLiteral("ABISSOL_PROGRAM"), program);
        e.insert(QStringLiteral("ABISSOL_TEST_RECORD"), root.filePath(QStringLiteral("started")));
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(QDir(m_installed).filePath(Launcher), {});
        QVERIFY(p.waitForFinished(30000));
        QFile::setPermissions(book, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(
            QString::fromLocal8Bit(p.readAllStandardError()),
            QStringLiteral("abissol-book: could not copy the sample profile into %1: permission denied\n").arg(book));
        QCOMPARE(
            QFileInfo(QString::fromLocal8Bit(bytesOf(root.filePath(QStringLiteral("started"))).split('\n').value(0)))
                .canonicalFilePath(),
            QFileInfo(book).canonicalFilePath());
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
        const QString installed =
            QFileInfo(QDir(tree).filePath(QStringLiteral("bin/abissol-book"))).canonicalFilePath();
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(QStringLiteral("/proc/%1/exe").arg(p.processId())).canonicalFilePath(),
                                  installed, 10000);
        // Started by a clean path, which is what ps and a system monitor show.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0)), installed);
        QVERIFY(!p.waitForFinished(1500)); // still running: it started
        QCOMPARE(bytesOf(QDir(folder).filePath(QStringLiteral("napoli.num"))), m_sample);
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
    }

    // The file manager's route, whole: the installed desktop entry's Exec
    // line, %F replaced by a UDDF file, run on a display (Xvfb) as the menu
    // runs it; the file's dive arrives in the logbook folder.
    void fileManagerImports() {
        if (!testing::XServer::installed()) QSKIP("Xvfb is not installed");
        testing::XServer x;
        QCOMPARE(x.start(), QString());
        QTemporaryDir root;
        QVERIFY(root.isValid());

        const QString downloads = root.filePath(QStringLiteral("Downloads"));
        const QString file = QStringLiteral("dive from the computer.uddf");
        QVERIFY(writeFile(QDir(downloads).filePath(file),
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" version=\"3.2.0\">\n"
                          "<generator><name>dive computer</name></generator>\n"
                          "<profiledata><repetitiongroup id=\"g\"><dive id=\"a\">\n"
                          "<informationbeforedive><datetime>2024-07-12T10:30:00</datetime></informationbeforedive>\n"
                          "<samples><waypoint><depth>0</depth><divetime>0</divetime></waypoint>"
                          "<waypoint><depth>18</depth><divetime>600</divetime></waypoint>"
                          "<waypoint><depth>0</depth><divetime>1800</divetime></waypoint></samples>\n"
                          "<informationafterdive><greatestdepth>18</greatestdepth></informationafterdive>\n"
                          "</dive></repetitiongroup></profiledata></uddf>\n"));
        QString exec;
        const QString entry =
            QDir(m_installed)
                .filePath(QStringLiteral("share/applications/%1.desktop").arg(qEnvironmentVariable("ABISSOL_APP_ID")));
        for (const QByteArray& line : bytesOf(entry).split('\n'))
            if (line.startsWith("Exec=")) exec = QString::fromUtf8(line.mid(5));
        const QStringList command = execCommand(exec, {file});
        QVERIFY2(command.size() == 2, qPrintable(exec));

        const QString runtime = root.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("ABISSOL_LOGBOOK"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(downloads);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(command.first(), command.mid(1));
        QVERIFY(program.waitForStarted(10000));
        const QDir logbook(root.filePath(QStringLiteral("home/AbissolBook")));
        QTRY_VERIFY_WITH_TIMEOUT(logbook.exists(QStringLiteral("2024-07-12_1030.dat")) &&
                                     logbook.exists(QStringLiteral("2024-07-12_1030.grf")),
                                 20000);
        QVERIFY2(program.state() == QProcess::Running, "the program did not stay up to tell about the import");
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        // The file stays where it was.
        QVERIFY(QFileInfo::exists(QDir(downloads).filePath(file)));
    }

    // The installed program finds the sample beside its own folder under any
    // prefix, even when no data folder of the desktop names that prefix.
    void programFindsItsSample_data() {
        QTest::addColumn<QString>("prefix");
        for (const char* p : {"usr", "usr/local", "opt/abissol", "home/.local"})
            QTest::newRow(p) << QString::fromLatin1(p);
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
