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
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include <csignal>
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

    QProcess* launch(const QString& folder, const QStringList& args = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(folder);
        p->start(QStringLiteral(ABISSOL_PROGRAM), args);
        m_copies.push_back(std::move(p));
        return m_copies.back().get();
    }

    // Whether a copy listens for launches on the folder.
    static bool listening(const QString& folder) {
        const QByteArray path = QFile::encodeName(shell::instancePaths(folder).socket);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.isEmpty() || path.size() >= qsizetype(sizeof(address.sun_path))) return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return connected;
    }

    // Until the copy listens on the folder; empty when it does.
    [[nodiscard]] static QString listens(const QString& folder, QProcess* copy) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < Wait) {
            if (copy->state() == QProcess::NotRunning)
                return QStringLiteral("the copy ended with status %1: %2")
                    .arg(copy->exitCode())
                    .arg(QString::fromLocal8Bit(copy->readAllStandardError()));
            if (listening(folder)) return {};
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

    // A copy that is stopped: the launch waits a few seconds, says so, and
    // ends with status 1.
    void copyThatDoesNotAnswer() {
        QTemporaryDir folder;
        QProcess* first = launch(folder.path());
        QCOMPARE(listens(folder.path(), first), QString());
        QCOMPARE(::kill(pid_t(first->processId()), SIGSTOP), 0);
        QProcess* second = launch(folder.path());
        QVERIFY(second->waitForFinished(Wait));
        QCOMPARE(second->exitCode(), 1);
        const QByteArray err = second->readAllStandardError();
        QVERIFY2(err.startsWith("abissol-book: a copy of the program runs on ") &&
                     err.endsWith(" but does not answer\n"),
                 err.constData());
        ::kill(pid_t(first->processId()), SIGCONT);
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
        QStringList heard;
        connect(server.get(), &shell::InstanceServer::launched, this, [&](const QStringList& f) { heard << f; });
        const QByteArray socket = QFile::encodeName(shell::instancePaths(folder.path()).socket);
        QVERIFY(QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                            QFile::ExeGroup | QFile::ExeOther));
        QCOMPARE(::chmod(socket.constData(), 0777), 0);

        // As "nobody": connects, sends a whole request, and reads what comes back.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socket.constData(), size_t(socket.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(3);
            const QByteArray request = QByteArrayLiteral("abissol-book launch 1 7\n/x.uddf") + '\0';
            if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) ::_exit(4);
            char answer[8];
            ::_exit(::recv(fd, answer, sizeof answer, 0) > 0 ? 5 : 0);
        }
        QVERIFY(child > 0);
        int status = -1;
        QElapsedTimer clock;
        clock.start();
        while (::waitpid(child, &status, WNOHANG) == 0 && clock.elapsed() < Wait) QTest::qWait(10);
        QVERIFY(QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
        QTest::qWait(50);
        QCOMPARE(heard, QStringList());
        QVERIFY(listening(folder.path())); // its own user is still heard
    }
};

} // namespace

QTEST_MAIN(InstanceTest)
#include "tst_instance.moc"
