#include "shell/startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

#include "logbook/change.h"
#include "shell/application.h"
#include "shell/fileimport.h"
#include "shell/fontsetup.h"
#include "shell/instance.h"
#include "uddf/import.h"
#include "ui/layout.h"
#include "ui/message.h"
#include "ui/windownames.h"

namespace shell {

// ---- the running program ---------------------------------------------------------

Session::Session(std::unique_ptr<InstanceServer> server) : m_server(std::move(server)) {
    if (m_server) connect(m_server.get(), &InstanceServer::launched, this, &Session::launched);
}

Session::~Session() = default;

void Session::launched(const QList<QByteArray>& files) {
    m_registry.show(ui::window::Main);
    importAndTell(files, m_registry.window(ui::window::Main));
}

void Session::stopServing() {
    if (m_server) m_server->close();
}

QString unguardedMessage() {
    return QStringLiteral(" Impossibile proteggere il registro da una seconda copia del programma: "
                          "non aprire il registro due volte ");
}

QString noAnswerMessage(const QString& folder) {
    return QStringLiteral(" Il programma e' gia' aperto sulla cartella del registro %1, ma non risponde ")
        .arg(QDir::toNativeSeparators(folder));
}

std::unique_ptr<Session> start(StartOptions options) {
    setUpApplication(*qApp);
    logbook::recover(); // a change a crashed writer left in the logbook folder is ended first
    auto session = std::make_unique<Session>(std::move(options.server));
    WindowRegistry& registry = session->registry();
    registerProgramWindows(registry);
    registry.show(ui::window::Main);
    if (options.unguarded) ui::showMessage(registry.window(ui::window::Main), unguardedMessage());
    importAndTell(options.importFiles, registry.window(ui::window::Main));
    return session;
}

// ---- the process -----------------------------------------------------------------

namespace {

constexpr int Done = 0, Failed = 1, Usage = 2;

void say(const QString& line) { std::fprintf(stderr, "abissol-book: %s\n", qPrintable(line)); }

// What the command line asks, once Qt has taken its own options out of it.
struct CommandLine {
    std::optional<int> exit; // set: the answer is printed, the program ends with this status
    QStringList files;       // UDDF files to import, as given
    std::optional<QString> message;
};

// Reads the arguments that Qt left (QCoreApplication::arguments() once the
// application exists): Qt takes the options it reads itself (-platform,
// -style, -icon, -geometry, -display ...) out of the command line when the
// application is made, so what is left is the program's.
CommandLine readCommandLine(const QStringList& args) {
    QCommandLineParser parser;
    // "-help" is "--help", as "-style" is Qt's "--style".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Abissol Book, a personal dive logbook. It works on the logbook folder it is\n"
                       "started in; the menu entry starts it in ~/AbissolBook (or $ABISSOL_LOGBOOK).\n"
                       "The dives of the UDDF files given are added to the logbook. When a copy of the\n"
                       "program already runs on the folder, that copy comes to the front and imports\n"
                       "the files, and this one ends."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    // For the launcher, whose failures a diver who started the program from
    // the menu would never see on standard error:
    //   abissol-book --show-message=TEXT
    // shows TEXT in the program's message box ("Abissol Book", one OK) and
    // ends with status 1 once it is closed.
    QCommandLineOption message(QStringLiteral("show-message"), QStringLiteral("Show TEXT in a message box, exit 1."),
                               QStringLiteral("TEXT"));
    message.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({help, version, message});
    parser.addPositionalArgument(QStringLiteral("FILE.uddf"), QStringLiteral("UDDF files whose dives to add."),
                                 QStringLiteral("[FILE.uddf...]"));

    CommandLine line;
    if (!parser.parse(args)) {
        say(parser.errorText());
        std::fputs("Try 'abissol-book --help' for more information.\n", stderr);
        line.exit = Usage;
        return line;
    }
    if (parser.isSet(help)) {
        // The usage line names the program as it is known, not by the path it
        // was started by.
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ") + args.value(0);
        if (text.startsWith(usage)) text.replace(0, usage.size(), QStringLiteral("Usage: abissol-book"));
        std::fputs(qPrintable(text), stdout);
        line.exit = Done;
        return line;
    }
    if (parser.isSet(version)) {
        std::fputs("abissol-book " ABISSOL_VERSION "\n", stdout);
        line.exit = Done;
        return line;
    }
    if (parser.isSet(message)) line.message = parser.value(message);
    line.files = parser.positionalArguments();
    return line;
}

// Where the command line asks Qt to put the windows: the platform of Qt's
// -platform option (the last one, as Qt reads it), else QT_QPA_PLATFORM's;
// and the X display of the xcb platform's -display option.
struct Asked {
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    bool display = false;
};

Asked askedOf(int argc, char* argv[]) {
    Asked asked;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* option = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];
        if (std::strcmp(option, "-platform") == 0) asked.platform = QString::fromLocal8Bit(argv[++i]);
        if (std::strcmp(option, "-display") == 0) asked.display = *argv[++i] != '\0';
    }
    return asked;
}

// Whether the windows have somewhere to go: a platform that needs no display
// was asked for, or a display was, or the session names an X or a Wayland
// display.
bool hasDisplay(const Asked& asked) {
    static const QStringList withoutDisplay{QStringLiteral("offscreen"),   QStringLiteral("minimal"),
                                            QStringLiteral("vnc"),         QStringLiteral("linuxfb"),
                                            QStringLiteral("eglfs"),       QStringLiteral("minimalegl"),
                                            QStringLiteral("vkkhrdisplay")};
    for (const QString& p : asked.platform.split(u';', Qt::SkipEmptyParts))
        if (withoutDisplay.contains(p.section(u':', 0, 0).trimmed())) return true;
    return asked.display || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET");
}

QString noDisplayLine() {
    return QStringLiteral("there is no display to show the windows on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
}

QString cannotOpenLine() {
    return QStringLiteral("the display cannot be opened (DISPLAY=%1, WAYLAND_DISPLAY=%2)")
        .arg(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
}

// Set in the program started again after its display could not be opened.
constexpr char DisplayFailed[] = "ABISSOL_BOOK_DISPLAY_FAILED";

// ---- making the application ---------------------------------------------------

// While the application connects to its display, Qt's messages are held back:
// once it is connected they are given on as they came; when the connection
// fails, Qt's lines about it ("could not connect to display", the platform
// plugin that "could not be loaded even though it was found") read like a
// broken install, and the program's own line is given instead.
struct Connecting {
    QtMessageHandler previous = nullptr;
    QMutex lock;
    struct Held {
        QtMsgType type;
        QByteArray category;
        QString text;
    };
    QList<Held> held;
    // The command line as the program was started, before Qt took its
    // options out; set where a failed connection starts the program again.
    QList<QByteArray> startedWith;
    QString failureLine; // where it is not started again
};
Connecting g_connecting;

void connectingMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        const QMutexLocker locker(&g_connecting.lock);
        g_connecting.held.append({type, QByteArray(context.category ? context.category : "default"), text});
        return;
    }
    // The display cannot be opened. The program starts again, the same
    // command line on a platform that needs none, so that it answers --help,
    // --version or a wrong option as it would have, and otherwise says why in
    // one line.
    if (!g_connecting.startedWith.isEmpty()) {
        std::vector<char*> args;
        for (QByteArray& a : g_connecting.startedWith) args.push_back(a.data());
        args.push_back(nullptr);
        ::setenv(DisplayFailed, "1", 1);
        ::execv("/proc/self/exe", args.data());
    }
    say(g_connecting.failureLine.isEmpty() ? cannotOpenLine() : g_connecting.failureLine);
    std::_Exit(Failed);
}

// The application, connected to the display. A display that cannot be opened
// ends the program with one line and status 1 (where Qt would abort, and
// leave a core dump), after the command line is answered.
std::unique_ptr<QApplication> openApplication(int& argc, char* argv[]) {
    g_connecting.previous = qInstallMessageHandler(connectingMessages);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_connecting.previous);
    const QMutexLocker locker(&g_connecting.lock);
    for (const Connecting::Held& m : std::as_const(g_connecting.held))
        g_connecting.previous(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()), m.text);
    g_connecting.held.clear();
    return app;
}

// Without a display the command line is still read as Qt leaves it, on a
// platform that needs none: --help, --version and a wrong option are answered
// as on a display; anything else ends with `why`, in one line, and status 1.
int withoutDisplay(int argc, char* argv[], const QString& why) {
    // The xcb platform's -display is not the offscreen platform's to read.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const char* option = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];
        if (i > 0 && i + 1 < argc && std::strcmp(option, "-display") == 0)
            ++i;
        else
            args.push_back(argv[i]);
    }
    char platform[] = "-platform", offscreen[] = "offscreen";
    args.push_back(platform);
    args.push_back(offscreen);
    args.push_back(nullptr);
    int n = int(args.size()) - 1;
    g_connecting.failureLine = why;
    const std::unique_ptr<QApplication> app = openApplication(n, args.data());
    const CommandLine line = readCommandLine(QCoreApplication::arguments());
    if (line.exit) return *line.exit;
    say(why);
    return Failed;
}

} // namespace

int run(int argc, char* argv[], const std::function<void(Session&)>& started) {
    if (qEnvironmentVariableIsSet(DisplayFailed)) {
        qunsetenv(DisplayFailed);
        return withoutDisplay(argc, argv, cannotOpenLine());
    }
    if (!hasDisplay(askedOf(argc, argv))) return withoutDisplay(argc, argv, noDisplayLine());

    FontSetUp fonts; // overlaps the display connection
    for (int i = 0; i < argc; ++i) g_connecting.startedWith.append(QByteArray(argv[i]));
    const std::unique_ptr<QApplication> app = openApplication(argc, argv);
    g_connecting.startedWith.clear();
    const CommandLine line = readCommandLine(QCoreApplication::arguments());
    if (line.exit) return *line.exit;
    if (line.message) {
        setUpApplication(*app);
        ui::showMessage(nullptr, *line.message);
        return Failed;
    }

    // A copy already running on this logbook folder takes the files (named
    // from where this one was started) and comes to the front.
    // Their names as the file system has them, whatever their encoding.
    QList<QByteArray> files = uddf::argumentBytes(line.files, argc, argv);
    for (QByteArray& f : files) f = uddf::absolutePath(f);
    Launch launch(QDir::currentPath());
    switch (launch.handOver(files)) {
    case Launch::Outcome::HandedOver: return Done;
    case Launch::Outcome::NoAnswer:
        // Started from the menu, nobody reads standard error: the message box says it too.
        say(QStringLiteral("a copy of the program runs on %1 but does not answer").arg(launch.folder()));
        setUpApplication(*app);
        ui::showMessage(nullptr, noAnswerMessage(launch.folder()));
        return Failed;
    case Launch::Outcome::First: break;
    }

    fonts.prepare(ui::dialogFont()); // overlaps building the main window

    std::unique_ptr<InstanceServer> server = launch.listen();
    const bool unguarded = !server;
    const std::unique_ptr<Session> session = start({files, std::move(server), unguarded});
    QObject::connect(
        &session->registry(), &WindowRegistry::programEnded, app.get(),
        [&session] {
            session->stopServing();
            QApplication::quit();
        },
        Qt::QueuedConnection);
    if (started) started(*session);
    fonts.finish();
    return app->exec();
}

} // namespace shell
