// One copy of the program per logbook folder, through the real program (on
// the offscreen platform, each with the runtime folder of this test): a
// second launch on the same folder hands over and ends with status 0, on
// another folder it runs beside the first; a copy killed outright does not
// stop the next; launches at the same moment leave exactly one copy; a copy
// that does not answer is said to. The running copy brings its main window
// to the front and imports a later launch's files (here in this very test
// program, so that its message is recorded). That the main window comes to
// the front under a window manager is a step of the journey.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program.h"
#include "shell/instance.h"
#include "testfolder.h"
#include "ui/windownames.h"

namespace {

constexpr int Wait = 20000;

class InstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime{QDir::temp().filePath(QStringLiteral("abissol-rt-XXXXXX"))};
    std::vector<std::unique_ptr<QProcess>> m_copies; // all ended after each case

    QProcess* launch(const QString& folder, const QStringList& args = {}, const QString& runtime = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.isEmpty() ? m_runtime.path() : runtime);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(folder);
        p->start(QStringLiteral(ABISSOL_PROGRAM), args);
        m_copies.push_back(std::move(p));
        return m_copies.back().get();
    }

    // Whether something listens at the local socket's address: a path, or
    // an abstract name.
    static bool connects(const QByteArray& name, bool abstract) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t at = abstract ? 1 : 0;
        if (name.isEmpty() || at + size_t(name.size()) >= sizeof(address.sun_path)) return false;
        std::memcpy(address.sun_path + at, name.constData(), size_t(name.size()));
        const socklen_t length =
            abstract ? socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size())) : sizeof(address);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        ::close(fd);
        return connected;
    }

    // Whether a copy listens for launches on the folder: at the socket file,
    // and at the abstract socket.
    static bool listening(const QString& folder) {
        const shell::InstancePaths paths = shell::instancePaths(folder);
        return connects(QFile::encodeName(paths.socket), false) && connects(paths.abstractName, true);
    }
    static bool listeningAbstract(const QString& folder) {
        return connects(shell::instancePaths(folder).abstractName, true);
    }

    // Until the copy listens on the folder (at the abstract socket alone, when
    // `abstractOnly`); empty when it does.
    [[nodiscard]] static QString listens(const QString& folder, QProcess* copy, bool abstractOnly = false) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < Wait) {
            if (copy->state() == QProcess::NotRunning)
                return QStringLiteral("the copy ended with status %1: %2")
                    .arg(copy->exitCode())
                    .arg(QString::fromLocal8Bit(copy->readAllStandardError()));
            if (abstractOnly ? listeningAbstract(folder) : listening(folder)) return {};
            QTest::qWait(20);
        }
        return QStringLiteral("no copy listens on %1").arg(folder);
    }

    // Until the launch has ended (handling this program's events meanwhile):
    // its status, or what went wrong.
    [[nodiscard]] static QString ended(QProcess* launch, int status) {
        QElapsedTimer clock;
        clock.start();
        while (launch->state() != QProcess::NotRunning && clock.elapsed() < Wait) QTest::qWait(10);
        if (launch->state() != QProcess::NotRunning) return QStringLiteral("the launch is still running");
        if (launch->exitStatus() != QProcess::NormalExit) return QStringLiteral("the launch crashed");
        const QByteArray err = launch->readAllStandardError();
        if (launch->exitCode() != status)
            return QStringLiteral("the launch ended with status %1, not %2: %3")
                .arg(launch->exitCode())
                .arg(status)
                .arg(QString::fromLocal8Bit(err));
        return {};
    }

private slots:
    void initTestCase() {
        QVERIFY(m_runtime.isValid());
        QVERIFY(QFileInfo(QStringLiteral(ABISSOL_PROGRAM)).isExecutable());
        // This program's own copy (below) meets the launches in the same place.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void cleanup() {
        for (const auto& p : m_copies) {
            if (p->state() == QProcess::NotRunning) continue;
            ::kill(pid_t(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(5000);
        }
        m_copies.clear();
    }

    void secondLaunchOnTheSameFolder() {
        QTemporaryDir folder, links;
        QProcess* first = launch(folder.path());
        QCOMPARE(listens(folder.path(), first), QString());
        QCOMPARE(ended(launch(folder.path()), 0), QString());
        // The same folder reached through a link is the same logbook.
        QVERIFY(QFile::link(folder.path(), links.filePath(QStringLiteral("book"))));
        QProcess* linked = launch(links.filePath(QStringLiteral("book")));
        QCOMPARE(ended(linked, 0), QString());
        QCOMPARE(linked->readAllStandardOutput(), QByteArray());
        QCOMPARE(first->state(), QProcess::Running);
    }

    void anotherFolderRunsBeside() {
        QTemporaryDir one, two;
        QProcess* first = launch(one.path());
        QCOMPARE(listens(one.path(), first), QString());
        QProcess* beside = launch(two.path());
        QCOMPARE(listens(two.path(), beside), QString());
        QVERIFY(listening(one.path()));
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Killed outright, a copy leaves its socket; the next launch replaces it
    // and is the copy that later launches reach.
    void killedCopyStopsNothing() {
        QTemporaryDir folder;
        QProcess* first = launch(folder.path());
        QCOMPARE(listens(folder.path(), first), QString());
        first->kill();
        QVERIFY(first->waitForFinished(5000));
        QVERIFY(QFileInfo::exists(shell::instancePaths(folder.path()).socket));
        QVERIFY(!listening(folder.path()));
        QProcess* next = launch(folder.path());
        QCOMPARE(listens(folder.path(), next), QString());
        QCOMPARE(ended(launch(folder.path()), 0), QString());
        QCOMPARE(next->state(), QProcess::Running);
    }

    // Launched at the same moment on one folder, round after round: exactly
    // one copy is left, listening; the others handed over.
    void simultaneousLaunches() {
        constexpr int Rounds = 8, AtOnce = 3;
        for (int round = 0; round < Rounds; ++round) {
            QTemporaryDir folder;
            std::vector<QProcess*> copies;
            for (int i = 0; i < AtOnce; ++i) copies.push_back(launch(folder.path()));
            QElapsedTimer clock;
            clock.start();
            const auto running = [&copies] {
                return int(std::count_if(copies.begin(), copies.end(),
                                         [](QProcess* p) { return p->state() != QProcess::NotRunning; }));
            };
            while (running() > 1 && clock.elapsed() < Wait) QTest::qWait(10);
            QVERIFY2(running() == 1, qPrintable(QStringLiteral("round %1: %2 copies run").arg(round).arg(running())));
            for (QProcess* p : copies) {
                if (p->state() != QProcess::NotRunning) {
                    QCOMPARE(listens(folder.path(), p), QString());
                    continue;
                }
                QCOMPARE(p->exitStatus(), QProcess::NormalExit);
                QCOMPARE(p->exitCode(), 0);
            }
            cleanup();
        }
    }

    // A copy that is stopped: the launch waits a few seconds, says so on
    // standard error and in its message box (which the journey closes on a
    // display; here it stays up), and ends with status 1 once it is closed.
    void copyThatDoesNotAnswer() {
        QTemporaryDir folder;
        QProcess* first = launch(folder.path());
        QCOMPARE(listens(folder.path(), first), QString());
        QCOMPARE(::kill(pid_t(first->processId()), SIGSTOP), 0);
        QProcess* second = launch(folder.path());
        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        while (!err.contains('\n') && second->state() != QProcess::NotRunning && clock.elapsed() < Wait) {
            second->waitForReadyRead(100);
            err += second->readAllStandardError();
        }
        const QByteArray line = err.left(err.indexOf('\n') + 1);
        QVERIFY2(line.startsWith("abissol-book: a copy of the program runs on ") &&
                     line.endsWith(" but does not answer\n"),
                 err.constData());
        QVERIFY2(!second->waitForFinished(1000), "the launch ended without showing its message");
        ::kill(pid_t(first->processId()), SIGCONT);
        QCOMPARE(shell::noAnswerMessage(QStringLiteral("/home/sub/AbissolBook")),
                 QStringLiteral(" Il programma e' gia' aperto sulla cartella del registro /home/sub/AbissolBook, "
                                "ma non risponde "));
    }

    // Where the socket file cannot be had, copies meet at the abstract
    // socket: a file or a folder sits at its path, or the runtime folder's
    // path makes the socket's longer than a local socket's address holds.
    void socketFileCannotBeHad_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("a file at its path") << QStringLiteral("file");
        QTest::newRow("a folder at its path") << QStringLiteral("folder");
        QTest::newRow("a runtime folder of a long path") << QStringLiteral("long");
    }
    void socketFileCannotBeHad() {
        QFETCH(QString, what);
        QTemporaryDir folder;
        QString runtime = m_runtime.path();
        const QString socket = shell::instancePaths(folder.path()).socket;
        if (what == QLatin1String("file")) QVERIFY(QFile(socket).open(QIODevice::WriteOnly));
        if (what == QLatin1String("folder")) QVERIFY(QDir().mkdir(socket));
        if (what == QLatin1String("long")) {
            runtime = m_runtime.filePath(QString(100, u'r'));
            QVERIFY(QDir().mkdir(runtime));
            QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(QFile::encodeName(runtime).size() + 60 > 108);
        }
        QProcess* first = launch(folder.path(), {}, runtime);
        QCOMPARE(listens(folder.path(), first, true), QString());
        QProcess* second = launch(folder.path(), {}, runtime);
        QCOMPARE(ended(second, 0), QString());
        QCOMPARE(first->state(), QProcess::Running);
        const QByteArray err = first->readAllStandardError();
        QVERIFY2(!err.contains("cannot reach this copy"), err.constData()); // guarded: nothing to say
        QFile::remove(socket);
        QDir().rmdir(socket);
    }

    // No guard at all: a folder at the socket's path, and the abstract
    // socket's name held by another account (which is not taken for a copy
    // of this user's, nor asked). The copy starts all the same, says on
    // standard error that a second copy may open the folder, and the main
    // window says it in a message.
    void noGuardIsSaid() {
        if (::geteuid() != 0) QSKIP("another account to hold the abstract socket's name needs root to be taken");
        testing::WorkFolder folder;
        const shell::InstancePaths paths = shell::instancePaths(folder.path());
        QVERIFY(QDir().mkdir(paths.socket));
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, paths.abstractName.constData(), size_t(paths.abstractName.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(paths.abstractName.size()));
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0)
                ::_exit(3);
            if (::write(ready[1], "r", 1) != 1) ::_exit(4);
            for (;;) ::pause();
        }
        QVERIFY(holder > 0);
        ::close(ready[1]);
        char r = 0;
        const bool held = ::read(ready[0], &r, 1) == 1;
        ::close(ready[0]);
        const auto release = qScopeGuard([&] {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
            QDir().rmdir(paths.socket);
        });
        QVERIFY2(held, "the other account could not take the name");

        QElapsedTimer clock;
        clock.start();
        shell::Launch here(folder.path());
        QCOMPARE(here.handOver({}), shell::Launch::Outcome::First);
        QVERIFY2(clock.elapsed() < 2000, "the launch waited for the other account's socket to answer");
        std::unique_ptr<shell::InstanceServer> server = here.listen();
        QVERIFY(!server);
        testing::Program program({{}, std::move(server), true});
        QCOMPARE(program.messages(), QStringList{shell::unguardedMessage()});
        QCOMPARE(program.messages().first(),
                 QStringLiteral(" Impossibile proteggere il registro da una seconda copia del programma: non aprire "
                                "il registro due volte "));

        // The real program: up, and saying why on standard error.
        QProcess* copy = launch(folder.path());
        QByteArray err;
        clock.restart();
        while (!err.contains("another copy may open this logbook folder") && copy->state() != QProcess::NotRunning &&
               clock.elapsed() < Wait) {
            copy->waitForReadyRead(100);
            err += copy->readAllStandardError();
        }
        QVERIFY2(err.contains("abissol-book: later launches cannot reach this copy, and another copy may open this "
                              "logbook folder (") &&
                     err.contains(QFile::encodeName(paths.socket)),
                 err.constData());
        QCOMPARE(copy->state(), QProcess::Running);
    }

    // The running copy (this test program) takes a later launch: its main
    // window comes to the front, the launch's files are imported, named from
    // where it was started, and one message tells it.
    void runningCopyTakesTheLaunch() {
        testing::WorkFolder folder;
        QVERIFY(QDir().mkdir(QStringLiteral("scaricati")));
        QVERIFY(testing::writeBytes(QStringLiteral("scaricati/computer.uddf"),
                                    testing::uddfDocument({"2025-08-01T09:30:00", "2025-08-01T14:10:00"})));
        shell::Launch here(folder.path());
        QCOMPARE(here.handOver({}), shell::Launch::Outcome::First);
        testing::Program program({{}, here.listen()});
        QVERIFY(listening(folder.path()));
        ui::Form* viewer = program.show(ui::window::DiveViewer);
        QVERIFY(viewer);
        QTRY_COMPARE(QApplication::activeWindow(), viewer);

        QCOMPARE(ended(launch(folder.path(), {QStringLiteral("scaricati/computer.uddf")}), 0), QString());
        QTRY_COMPARE(program.messages(), QStringList{QStringLiteral(" 2 immersioni aggiunte ")});
        QCOMPARE(QApplication::activeWindow(), program.window(ui::window::Main));
        for (const char* name :
             {"2025-08-01_0930.dat", "2025-08-01_0930.grf", "2025-08-01_1410.dat", "2025-08-01_1410.grf"})
            QVERIFY2(QFileInfo::exists(QString::fromLatin1(name)), name);

        // Without files: only to the front, no message.
        program.show(ui::window::DiveViewer);
        QTRY_COMPARE(QApplication::activeWindow(), viewer);
        QCOMPARE(ended(launch(folder.path()), 0), QString());
        QTRY_COMPARE(QApplication::activeWindow(), program.window(ui::window::Main));
        QCOMPARE(program.messages().size(), 1);
        QCOMPARE(program.missing(), QString());
    }

    // A launch of another account is not heard, even where the runtime folder and the socket
    // were opened to it: the copy answers only its own user.
    void otherAccountIsNotHeard() {
        if (::geteuid() != 0) QSKIP("a second account needs root to be taken");
        testing::WorkFolder folder;
        shell::Launch here(folder.path());
        QCOMPARE(here.handOver({}), shell::Launch::Outcome::First);
        const std::unique_ptr<shell::InstanceServer> server = here.listen();
        QVERIFY(server);
        QList<QByteArray> heard;
        connect(server.get(), &shell::InstanceServer::launched, this, [&](const QList<QByteArray>& f) { heard << f; });
        const QByteArray socket = QFile::encodeName(shell::instancePaths(folder.path()).socket);
        QVERIFY(QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                            QFile::ExeGroup | QFile::ExeOther));
        QCOMPARE(::chmod(socket.constData(), 0777), 0);

        // As "nobody": connects to the socket file and to the abstract socket,
        // sends a whole request to each, and reads what comes back.
        const QByteArray abstract = shell::instancePaths(folder.path()).abstractName;
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            for (const bool isAbstract : {false, true}) {
                const QByteArray& name = isAbstract ? abstract : socket;
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::memcpy(address.sun_path + (isAbstract ? 1 : 0), name.constData(), size_t(name.size()));
                const socklen_t length =
                    isAbstract ? socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size())) : sizeof(address);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) ::_exit(3);
                const QByteArray request = QByteArrayLiteral("abissol-book launch 1 7\n/x.uddf") + '\0';
                if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) ::_exit(4);
                char answer[8];
                if (::recv(fd, answer, sizeof answer, 0) > 0) ::_exit(5);
                ::close(fd);
            }
            ::_exit(0);
        }
        QVERIFY(child > 0);
        int status = -1;
        QElapsedTimer clock;
        clock.start();
        while (::waitpid(child, &status, WNOHANG) == 0 && clock.elapsed() < Wait) QTest::qWait(10);
        QVERIFY(QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
        QTest::qWait(50);
        QCOMPARE(heard, QList<QByteArray>());
        QVERIFY(listening(folder.path())); // its own user is still heard
    }
};

} // namespace

QTEST_MAIN(InstanceTest)
#include "tst_instance.moc"
