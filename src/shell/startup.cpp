#include "shell/startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "logbook/change.h"
#include "shell/application.h"
#include "shell/fileimport.h"
#include "shell/fontsetup.h"
#include "shell/instance.h"
#include "ui/layout.h"
#include "ui/message.h"
#include "ui/windownames.h"

namespace shell {

// ---- the running program ---------------------------------------------------------

Session::Session(std::unique_ptr<InstanceServer> server) : m_server(std::move(server)) {
    if (m_server) connect(m_server.get(), &InstanceServer::launched, this, &Session::launched);
}

Session::~Session() = default;

void Session::launched(const QStringList& files) {
    m_registry.show(ui::window::Main);
    importAndTell(files, m_registry.window(ui::window::Main));
}

void Session::stopServing() {
    if (m_server) m_server->close();
}

std::unique_ptr<Session> start(StartOptions options) {
    setUpApplication(*qApp);
    logbook::recover(); // a change a crashed writer left in the logbook folder is ended first
    auto session = std::make_unique<Session>(std::move(options.server));
    WindowRegistry& registry = session->registry();
    registerProgramWindows(registry);
    registry.show(ui::window::Main);
    importAndTell(options.importFiles, registry.window(ui::window::Main));
    return session;
}

// ---- the process -----------------------------------------------------------------

namespace {

constexpr int Done = 0, Failed = 1, Usage = 2;

void say(const QString& line) { std::fprintf(stderr, "abissol-book: %s\n", qPrintable(line)); }

// What the command line asks.
struct CommandLine {
    std::optional<int> exit; // set: the answer is printed, the program ends with this status
    QStringList files;       // UDDF files to import, as given
    std::optional<QString> message;
    QString platform; // Qt's -platform, when given
};

CommandLine readCommandLine(int argc, char* argv[]) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // Qt's own options are single-dash words (-platform xcb, -style ...):
    // QApplication takes them from the same command line below.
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
    // Qt's options, which QApplication reads: known here so that their
    // values are not taken for files.
    QList<QCommandLineOption> qt;
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "geometry", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "style", "stylesheet", "session", "name", "title", "qmljsdebugger"})
        qt.append(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("value")));
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
        qt.append(QCommandLineOption(QString::fromLatin1(name)));
    for (QCommandLineOption& o : qt) {
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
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
        int n = 1;
        char name[] = "abissol-book";
        char* fake[] = {name, nullptr};
        QCoreApplication app(n, fake);
        std::fputs(qPrintable(parser.helpText()), stdout);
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
    line.platform = parser.value(QStringLiteral("platform"));
    return line;
}

// Whether the windows have somewhere to go: a platform that needs no display
// was asked for, or the session names an X or a Wayland display.
bool hasDisplay(const QString& platformOption) {
    const QString asked = platformOption.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platformOption;
    static const QStringList withoutDisplay{QStringLiteral("offscreen"),   QStringLiteral("minimal"),
                                            QStringLiteral("vnc"),         QStringLiteral("linuxfb"),
                                            QStringLiteral("eglfs"),       QStringLiteral("minimalegl"),
                                            QStringLiteral("vkkhrdisplay")};
    for (const QString& p : asked.split(u';', Qt::SkipEmptyParts))
        if (withoutDisplay.contains(p.section(u':', 0, 0).trimmed())) return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET");
}

QtMessageHandler g_qtMessages = nullptr;

void connectingMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_qtMessages(type, context, text);
        return;
    }
    say(QStringLiteral("the display cannot be opened (DISPLAY=%1, WAYLAND_DISPLAY=%2)")
            .arg(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY")));
    std::_Exit(Failed);
}

// The application, connected to the display. A display that is named but
// cannot be opened ends the program with one line and status 1, where Qt
// would abort (and leave a core dump).
std::unique_ptr<QApplication> openApplication(int& argc, char* argv[]) {
    g_qtMessages = qInstallMessageHandler(connectingMessages);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_qtMessages);
    return app;
}

} // namespace

int run(int argc, char* argv[], const std::function<void(Session&)>& started) {
    const CommandLine line = readCommandLine(argc, argv);
    if (line.exit) return *line.exit;

    if (!hasDisplay(line.platform)) {
        say(QStringLiteral("there is no display to show the windows on (neither DISPLAY nor WAYLAND_DISPLAY is set)"));
        return Failed;
    }
    if (line.message) {
        const std::unique_ptr<QApplication> app = openApplication(argc, argv);
        setUpApplication(*app);
        ui::showMessage(nullptr, *line.message);
        return Failed;
    }

    // A copy already running on this logbook folder takes the files (named
    // from where this one was started) and comes to the front.
    QStringList files;
    for (const QString& f : line.files) files << QFileInfo(f).absoluteFilePath();
    Launch launch(QDir::currentPath());
    switch (launch.handOver(files)) {
    case Launch::Outcome::HandedOver: return Done;
    case Launch::Outcome::NoAnswer:
        say(QStringLiteral("a copy of the program runs on %1 but does not answer").arg(launch.folder()));
        return Failed;
    case Launch::Outcome::First: break;
    }

    FontSetUp fonts; // overlaps the display connection
    const std::unique_ptr<QApplication> app = openApplication(argc, argv);
    fonts.prepare(ui::dialogFont()); // overlaps building the main window

    const std::unique_ptr<Session> session = start({files, launch.listen()});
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
