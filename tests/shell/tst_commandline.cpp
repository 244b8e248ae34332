// The program's command line. Through the real program: --help and
// --version answer without a display, and with no display (or one that
// cannot be opened) the program says so in one line and ends with status 1,
// never with Qt's abort. Started as main() starts it, with UDDF files: their
// dives are added to the logbook and one message tells what came of them.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include "logbook/failure.h"
#include "program.h"
#include "shell/fileimport.h"
#include "testfolder.h"
#include "ui/windownames.h"
#include "xdisplay.h"

namespace {

// Checks the program from two sides. run() starts the built executable as a child with a
// controlled environment and hands back a Ran with its status and output, while importAtStart()
// and the non-UTF-8 case build testing::Program inside this process to read its windows and
// messages. Each table function fills the rows that the test of the same name fetches by column
// name, and the UDDF files are written by incoming() into a folder shared by those rows, whereas
// each import runs in a fresh WorkFolder. messageWords() needs neither: it gives hand-built import
// results straight to shell::importMessage().
struct Ran {
    // The defaults describe a run that gave no result: when run() gives up on a child it returns
    // them untouched, so the callers' check of `crashed` fails first, before the status or the
    // output is compared.
    int status = -1;
    bool crashed = true;
    QByteArray out, err;
};

class CommandLineTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime{QDir::temp().filePath(QStringLiteral("abissol-rt-XXXXXX"))};
    QTemporaryDir m_incoming; // where the UDDF files come from

    // The program in `folder` with no display, unless `extra` names one.
    Ran run(const QStringList& args, const QString& folder, const QMap<QString, QString>& extra = {}) {
        // The child inherits the rest of the environment, such as library paths and locale. What
        // decides the display and the runtime folder is replaced below.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each of these can lead Qt to a platform or a display. A QT_QPA_PLATFORM=offscreen
        // inherited from whoever runs the tests, for example, would let the program start where
        // the rows expect it to find no display.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // Must come after the removal above, since callers use `extra` to put DISPLAY or
        // QT_QPA_PLATFORM back. In the other order their values would be stripped again.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) env.insert(it.key(), it.value());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral(ABISSOL_PROGRAM), args);
        Ran r;
        // False after 30 seconds, but also when the program could not be started at all. Both
        // cases return the default Ran and so are reported as a crash. The second wait collects
        // the killed child before its QProcess is destroyed.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // The exit code means something only after a normal exit, which is why the tests look at
        // `crashed` before they compare the status.
        r.status = p.exitCode();
        r.crashed = p.exitStatus() != QProcess::NormalExit;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // Writes a file for a later import and returns its full path, or an empty string when it
    // cannot be opened or is written short. The file is closed on return, so its bytes are on disk
    // before anyone reads the path. Writing the same name again replaces the earlier content.
    QString incoming(const QString& name, const QByteArray& bytes) {
        const QString path = m_incoming.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        return path;
    }

private slots:
    // A failure here keeps Qt Test from running any of the cases, so a missing executable shows up
    // once instead of as a crash in every row.
    void initTestCase() {
        QVERIFY(m_runtime.isValid());
        QVERIFY(m_incoming.isValid());
        QVERIFY(QFileInfo(QStringLiteral(ABISSOL_PROGRAM)).isExecutable());
    }

    // What the terminal shows, with no display at all.
    void withoutDisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out"); // the beginning of standard output
        QTest::addColumn<QByteArray>("err"); // the whole of standard error
        // Only the first line of the help, as standard output is compared by its beginning.
        // Standard error is compared whole, so the text below has to be complete, newline
        // included.
        const QByteArray help = "Usage: abissol-book [options] [FILE.uddf...]\n";
        const QByteArray noDisplay =
            "abissol-book: there is no display to show the windows on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << help << QByteArray();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << help << QByteArray();
        // The file comes before the option and does exist in the working folder. The help still
        // wins, and the check of the folder's entries shows that the file was not imported.
        QTest::newRow("--help with files") << QStringList{"a.uddf", "--help"} << 0 << help << QByteArray();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("abissol-book " ABISSOL_VERSION "\n")
                                   << QByteArray();
        QTest::newRow("-V") << QStringList{"-V"} << 0 << QByteArray("abissol-book " ABISSOL_VERSION "\n")
                            << QByteArray();
        // Qt's own options and their values are left to Qt, not taken for files:
        // what Qt reads it takes out of the command line, the program reads the rest.
        QTest::newRow("Qt's options") << QStringList{"-style", "fusion", "-reverse", "--version"} << 0
                                      << QByteArray("abissol-book " ABISSOL_VERSION "\n") << QByteArray();
        QTest::newRow("Qt's options of the windows")
            << QStringList{"-icon",       "x.png", "-geometry",           "10x10",    "-qwindowtitle", "t",
                           "-stylesheet", "s.qss", "-platformpluginpath", "/nowhere", "--session",     "s",
                           "--help"}
            << 0 << help << QByteArray();
        // Two forms of an option with a value, as two words and as one with an equals sign.
        // Neither may be reported as unknown, which would give status 2 instead of 1.
        QTest::newRow("Qt's options, no display")
            << QStringList{"-icon", "x.png", "-style=fusion"} << 1 << QByteArray() << noDisplay;
        // An X display asked for on the command line, which cannot be opened.
        QTest::newRow("-display") << QStringList{"-display", ":65534"} << 1 << QByteArray()
                                  << QByteArray("abissol-book: the display cannot be opened (DISPLAY=, "
                                                "WAYLAND_DISPLAY=)\n");
        // The same display that cannot be opened does no harm here: the version is answered
        // without needing it, so the status is 0 and standard error stays empty.
        QTest::newRow("-display, --version") << QStringList{"-display", ":65534", "--version"} << 0
                                             << QByteArray("abissol-book " ABISSOL_VERSION "\n") << QByteArray();
        QTest::newRow("nothing") << QStringList{} << 1 << QByteArray() << noDisplay;
        QTest::newRow("files") << QStringList{"a.uddf"} << 1 << QByteArray() << noDisplay;
        // The option is accepted, unlike the unknown one below, but without a display its text is
        // not shown: the line about the missing display is all that comes out.
        QTest::newRow("the launcher's message")
            << QStringList{"--show-message=cannot make the folder"} << 1 << QByteArray() << noDisplay;
        // Status 2 stands for a command line that cannot be understood, against 1 for a missing
        // display. Getting 2 here, with no display set, shows that the options are judged first.
        QTest::newRow("unknown option") << QStringList{"--colour"} << 2 << QByteArray()
                                        << QByteArray("abissol-book: Unknown option 'colour'.\n"
                                                      "Try 'abissol-book --help' for more information.\n");
    }
    void withoutDisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        testing::WorkFolder folder;
        // Written for every row, even those that do not name it. It holds a real dive, so an
        // import that went ahead would leave files such as 2025-08-01_0930.dat beside it and break
        // the comparison of entries below.
        QVERIFY(testing::writeBytes(QStringLiteral("a.uddf"), testing::uddfDocument({"2025-08-01T09:30:00"})));
        const Ran r = run(args, folder.path());
        QVERIFY2(!r.crashed, "the program crashed");
        QCOMPARE(r.status, status);
        // Every output starts with an empty string, so startsWith() alone would accept anything
        // when `out` is empty. The second half closes that gap: with `out` empty and "x" printed,
        // it compares true with false and the row fails.
        QVERIFY2(r.out.startsWith(out) && (out.isEmpty() == r.out.isEmpty()), r.out.constData());
        QCOMPARE(r.err, err);
        // Nothing was imported, and no trace of a copy is left behind.
        QCOMPARE(testing::WorkFolder::entries(), QStringList{QStringLiteral("a.uddf")});
        QCOMPARE(QDir(m_runtime.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // The launcher's --show-message is accepted on the command line, as a row above shows, yet
    // must not be advertised. The word "platform" would give away that Qt's own options had
    // slipped into the list.
    void helpLeavesTheLauncherOptionOut() {
        const Ran r = run({QStringLiteral("--help")}, QDir::tempPath());
        QVERIFY(r.out.contains("-V, --version"));
        QVERIFY(r.out.contains("FILE.uddf"));
        QVERIFY(!r.out.contains("show-message"));
        QVERIFY(!r.out.contains("platform"));
    }

    // A display that is named but cannot be opened: the command line is
    // answered as with a display; anything else ends with the program's own
    // line alone (none of Qt's about the platform plugin), status 1, no abort.
    void displayThatCannotBeOpened_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, when set
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        // The line quotes the two variables as the child sees them: DISPLAY as the test sets it,
        // WAYLAND_DISPLAY empty because run() removed it. QT_QPA_PLATFORM is not quoted, so the
        // same line serves both halves of the table.
        const QByteArray line = "abissol-book: the display cannot be opened (DISPLAY=:65534, WAYLAND_DISPLAY=)\n";
        const QByteArray version = "abissol-book " ABISSOL_VERSION "\n";
        // The five rows are made twice, once with the platform left for Qt to choose and once with
        // xcb forced, ten in all. The expected answers are the same in both rounds.
        for (const QString& platform : {QString(), QStringLiteral("xcb")}) {
            // Appended to the row names so that the second round's can be told from the first's.
            const QByteArray with = platform.isEmpty() ? "" : ", QT_QPA_PLATFORM=xcb";
            QTest::newRow("nothing" + with) << QStringList{} << platform << 1 << QByteArray() << line;
            // Unlike in withoutDisplay(), no a.uddf is written for this table. The program must
            // stop at the display and not complain about the missing file.
            QTest::newRow("a file" + with) << QStringList{"a.uddf"} << platform << 1 << QByteArray() << line;
            QTest::newRow("--version" + with)
                << QStringList{"-icon", "x.png", "--version"} << platform << 0 << version << QByteArray();
            QTest::newRow("--help" + with)
                << QStringList{"--help"} << platform << 0
                << QByteArray("Usage: abissol-book [options] [FILE.uddf...]\n") << QByteArray();
            QTest::newRow("unknown option" + with)
                << QStringList{"--colour"} << platform << 2 << QByteArray()
                << QByteArray(
                       "abissol-book: Unknown option 'colour'.\nTry 'abissol-book --help' for more information.\n");
        }
    }
    void displayThatCannotBeOpened() {
        QFETCH(QStringList, args);
        QFETCH(QString, platform);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        testing::WorkFolder folder;
        // Passed as `extra`, so run() sets it after it has cleared the inherited display
        // variables.
        QMap<QString, QString> env{{QStringLiteral("DISPLAY"), QStringLiteral(":65534")}};
        if (!platform.isEmpty()) env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        const Ran r = run(args, folder.path(), env);
        QVERIFY2(!r.crashed, "the program aborted");
        QCOMPARE(r.status, status);
        QVERIFY2(r.out.startsWith(out) && (out.isEmpty() == r.out.isEmpty()), r.out.constData());
        QCOMPARE(r.err, err);
        // The test puts nothing in the folder, so here it must stay entirely empty.
        QCOMPARE(testing::WorkFolder::entries(), QStringList());
        QCOMPARE(QDir(m_runtime.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // On a display (a private X server): Qt's options, those of the xcb
    // platform among them, are Qt's; the program reads what Qt leaves.
    void qtOptionsOnADisplay() {
        if (!testing::XServer::installed()) QSKIP("Xvfb is not installed");
        testing::XServer x;
        // start() is expected to return an empty string; any other text is shown by the failed
        // comparison.
        QCOMPARE(x.start(), QString());
        for (const QStringList& args :
             {QStringList{"-icon", "x.png", "-geometry", "200x100+10+10", "-name", "abissol", "--version"},
              QStringList{"-display", x.display(), "-platform", "xcb", "-title", "t", "-V"}}) {
            QMap<QString, QString> env;
            // The first list finds the server through DISPLAY. The second names it with -display,
            // so the variable is left out and the command line is the one place where the display
            // is given.
            if (!args.contains(QStringLiteral("-display"))) env.insert(QStringLiteral("DISPLAY"), x.display());
            const Ran r = run(args, QDir::tempPath(), env);
            QVERIFY2(!r.crashed, "the program crashed");
            QVERIFY2(r.status == 0, r.err.constData());
            QCOMPARE(r.out, QByteArray("abissol-book " ABISSOL_VERSION "\n"));
        }
    }

    // Started with UDDF files (absolute, or relative to the logbook folder):
    // the main window, the dives added, one message.
    void importAtStart_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("relative"); // the files named from the logbook folder
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("added");
        // The table is built once, before its rows run, so these files are written once and read
        // by several rows. Each dive is expected in the logbook as a .dat and a .grf named after
        // its date, hour and minute: 14:10 on 2025-08-01 gives 2025-08-01_1410.
        const QString two = incoming(QStringLiteral("computer.uddf"),
                                     testing::uddfDocument({"2025-08-01T09:30:00", "2025-08-01T14:10:00"}));
        // The `true` asks for the diver's personal data as well, which is why rows using this file
        // also expect datiper.dot and a line about it in the message.
        const QString one =
            incoming(QStringLiteral("amico.uddf"), testing::uddfDocument({"2025-08-02T10:00:00"}, true));
        const QString broken = incoming(QStringLiteral("rotto.uddf"), "<?xml version=\"1.0\"?>\n<uddf><profiledata>\n");
        const QString gpx =
            incoming(QStringLiteral("traccia.gpx"), "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"/>\n");
        const QString empty = incoming(QStringLiteral("vuoto.uddf"), "<uddf version=\"3.2.0\"></uddf>\n");
        // Well-formed, and with two dives in it, but its root element is <divelog>. The root
        // decides: the file is refused and neither dive is added.
        const QString native =
            incoming(QStringLiteral("registro.xml"),
                     "<?xml version=\"1.0\"?>\n<divelog program=\"other\" version=\"3\"><dives>\n"
                     "<dive number=\"1\" date=\"2024-07-12\" time=\"10:30:00\"><depth max=\"20.0 m\"/></dive>\n"
                     "<dive number=\"2\" date=\"2024-07-13\" time=\"09:00:00\"><depth max=\"12.5 m\"/></dive>\n"
                     "</dives></divelog>\n");
        const QStringList pairs{"2025-08-01_0930.dat", "2025-08-01_0930.grf", "2025-08-01_1410.dat",
                                "2025-08-01_1410.grf"};
        QTest::newRow("two dives") << QStringList{two} << false << " 2 immersioni aggiunte " << pairs;
        QTest::newRow("one dive and the diver")
            << QStringList{one} << false << " 1 immersione aggiunta \n Dati personali del diver aggiunti "
            << QStringList{"2025-08-02_1000.dat", "2025-08-02_1000.grf", "datiper.dot"};
        QTest::newRow("relative to the logbook") << QStringList{two} << true << " 2 immersioni aggiunte " << pairs;
        QTest::newRow("not well-formed")
            << QStringList{broken} << false
            << " Nessuna immersione aggiunta \n rotto.uddf non importato: non e' un documento XML valido (riga 3) "
            << QStringList{};
        // The refused file in the middle does not stop the one after it. Dives are totalled over
        // all files, 2 + 0 + 1 = 3, and the refusal is told after everything that was added.
        QTest::newRow("good, bad, good")
            << QStringList{two, gpx, one} << false
            << " 3 immersioni aggiunte \n Dati personali del diver aggiunti \n"
               " traccia.gpx non importato: non e' un file UDDF: il suo elemento radice e' <gpx> (riga 2) "
            << (pairs + QStringList{"2025-08-02_1000.dat", "2025-08-02_1000.grf", "datiper.dot"});
        // Puts a second dive before the closing tag, one with an id and an infinite surface
        // interval but no date, depth or profile. If the tag were not found, replace() would
        // change nothing and the row would fail for want of its skipped dive.
        QByteArray withPlaceholder = testing::uddfDocument({"2025-08-03T09:00:00"});
        withPlaceholder.replace("</repetitiongroup>",
                                "<dive id=\"p\"><informationbeforedive><surfaceintervalbeforedive>"
                                "<infinity/></surfaceintervalbeforedive></informationbeforedive>"
                                "</dive></repetitiongroup>");
        const QString rebreather = incoming(QStringLiteral("rebreather.uddf"), withPlaceholder);
        // The same file twice in one start: the second reading must recognise the dives that the
        // first has just added. The message counts 2 and 2, but the folder holds four files, not
        // eight.
        QTest::newRow("already there") << QStringList{two, two} << false
                                       << " 2 immersioni aggiunte \n 2 immersioni erano gia' nel registro "
                                          "(stessi dati, stesso profilo) "
                                       << pairs;
        QTest::newRow("a placeholder dive")
            << QStringList{rebreather} << false
            << " 1 immersione aggiunta \n 1 immersione saltata: senza profilo, senza data e senza profondita' "
            << QStringList{"2025-08-03_0900.dat", "2025-08-03_0900.grf"};
        // manca.uddf is never written, and the second path is the temporary folder itself. Its
        // name is random, so the expected message takes it from the path when the table is built.
        QTest::newRow("missing and a folder")
            << QStringList{m_incoming.filePath(QStringLiteral("manca.uddf")), m_incoming.path()} << false
            << QStringLiteral(" Nessuna immersione aggiunta \n manca.uddf non importato: il file non esiste \n"
                              " %1 non importato: e' una cartella ")
                   .arg(QFileInfo(m_incoming.path()).fileName())
            << QStringList{};
        QTest::newRow("another logbook's native log")
            << QStringList{native} << false
            << " Nessuna immersione aggiunta \n registro.xml non importato: non e' un file UDDF: il suo elemento "
               "radice e' <divelog> (riga 2) "
            << QStringList{};
        QTest::newRow("no dive") << QStringList{empty} << false
                                 << " Nessuna immersione aggiunta \n vuoto.uddf non importato: non contiene immersioni "
                                 << QStringList{};
    }
    void importAtStart() {
        QFETCH(QStringList, files);
        QFETCH(bool, relative);
        QFETCH(QString, message);
        QFETCH(QStringList, added);
        testing::WorkFolder folder;
        QList<QByteArray> names;
        // Has to follow the creation of `folder`, since the relative form is worked out from the
        // current folder, which by then must be the logbook's. The names are encoded to bytes
        // because the program takes them as a command line carries them.
        for (const QString& f : std::as_const(files))
            names << QFile::encodeName(relative ? QDir::current().relativeFilePath(f) : f);
        // The null pointer stands where the instance tests pass a listening server: this copy does
        // not listen for later launches.
        testing::Program program({names, nullptr});
        QCOMPARE(program.missing(), QString());
        QVERIFY(program.window(ui::window::Main) && program.window(ui::window::Main)->isVisible());
        // Comparing the whole list also proves the count: several files still give one message,
        // not one each.
        QCOMPARE(program.messages(), QStringList{message});
        // The rows list files dive by dive, while the comparison goes position by position, so
        // they are put in order first.
        added.sort();
        QCOMPARE(testing::WorkFolder::entries(), added);
    }

    // A file whose name is not UTF-8 (Windows-1252, from an old zip) is opened by its bytes and
    // named with a stand-in character.
    void importsAFileWhoseNameIsNotUtf8() {
        testing::WorkFolder folder;
        // 0xE0 opens a multi-byte sequence in UTF-8, and the full stop after it cannot continue
        // one, so this name is invalid as UTF-8. The system's own open() is used below because a
        // QString could not carry the byte through unchanged.
        const QByteArray name = m_incoming.path().toUtf8() + "/Localit\xe0.uddf";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray document = testing::uddfDocument({"2025-08-04T11:00:00"});
        QCOMPARE(::write(fd, document.constData(), size_t(document.size())), ssize_t(document.size()));
        ::close(fd);
        testing::Program program({{name}, nullptr});
        QCOMPARE(program.messages(), QStringList{" 1 immersione aggiunta "});
        QCOMPARE(testing::WorkFolder::entries(), (QStringList{"2025-08-04_1100.dat", "2025-08-04_1100.grf"}));
        // Removed by its bytes, as it was made: the decoded name no longer leads to the file.
        QCOMPARE(::unlink(name.constData()), 0);
    }

    // Every way a dive or a file is left out, told in the program's Italian.
    void messageWords_data() {
        using namespace uddf;
        QTest::addColumn<QList<FileImport>>("imports");
        QTest::addColumn<QString>("message");
        FileImport cumulative;
        cumulative.shownName = QStringLiteral("export.uddf");
        cumulative.added = QStringList{"2025-08-03_0900.dat"};
        // The second found by its date, time and profile: the diver filled in its site since.
        cumulative.alreadyThere = {{10, "2025-08-01_0930.dat", Sameness::TextsAndProfile},
                                   {40, "2025-08-01_1410.dat", Sameness::DateTimeAndProfile}};
        cumulative.skipped = {{70, SkipReason::Placeholder}};
        cumulative.diverFiles = QStringList{"datiper.dot", "attrezza.dot"};
        // The copy keeps one dive already there by texts and profile, and the skipped one. Over
        // both imports that makes 1 + 0 added, 1 + 1 found by texts, 1 + 0 found by date and time,
        // and 1 + 1 skipped, so the row covers singular and plural wording as well as the totals.
        FileImport again = cumulative;
        again.added.clear();
        again.diverFiles.clear();
        again.alreadyThere.removeLast();
        QTest::newRow("added, already there, skipped")
            << QList<FileImport>{cumulative, again}
            << " 1 immersione aggiunta \n 2 immersioni erano gia' nel registro (stessi dati, stesso profilo) \n"
               " 1 immersione era gia' nel registro (stessa data e ora, stesso profilo) \n"
               " 2 immersioni saltate: senza profilo, senza data e senza profondita' \n"
               " Dati personali del diver aggiunti \n Attrezzatura del diver aggiunta ";
        // Nothing was added, yet nothing failed either: the empty last member means no failure, so
        // no line says the file was not imported.
        QTest::newRow("one already there") << QList<FileImport>{FileImport{"a.uddf", {}, {}, {{5, "x.dat"}}, {}, {}}}
                                           << " Nessuna immersione aggiunta \n 1 immersione era gia' nel registro "
                                              "(stessi dati, stesso profilo) ";

        QList<FileImport> failed;
        QStringList lines{" Nessuna immersione aggiunta "};
        // Adds a failed import and the line expected for it in one step, which keeps both lists in
        // the same order. The two-argument arg() fills both places at once, so a percent sign in
        // `words` is not taken for a place to fill.
        const auto fail = [&](const char* name, ImportFailure f, const QString& words) {
            failed.append(FileImport{QString::fromLatin1(name), {}, {}, {}, {}, f});
            lines << QStringLiteral(" %1 non importato: %2 ").arg(QString::fromLatin1(name), words);
        };
        // The limits as the import has them.
        const QString input = QStringLiteral("%1 GiB").arg(uddf::MaxInputBytes >> 30);
        // Shifting by 20 bits turns bytes into whole MiB, rounding down: 1048576 gives 1. As the
        // figure comes from the import's constant, a changed limit changes the expected words too.
        const QString text = QStringLiteral("%1 MiB").arg(uddf::MaxTokenBytes >> 20);
        const QString entities = QStringLiteral("%1 MiB").arg(uddf::MaxEntityChars >> 20);
        // The words follow from the error code in the last member, not from the system's English
        // text, which must not appear. Code 0, two lines below, falls back to a general sentence.
        fail("a", {FailureKind::CannotOpen, 0, "No such file", {}, logbook::FileNotFound}, "il file non esiste");
        fail("b", {FailureKind::CannotOpen, 0, "Permission denied", {}, logbook::PermissionDenied}, "accesso negato");
        fail("c", {FailureKind::CannotOpen, 0, "?", {}, 0}, "il file non si puo' leggere");
        // For this kind the last member is a kind of file rather than an error code: 0 is told as
        // a folder, and the next case passes Pipe.
        fail("d", {FailureKind::NotAFile, 0, {}, {}, 0}, "e' una cartella");
        fail("e", {FailureKind::NotAFile, 0, {}, {}, int(logbook::FileKind::Pipe)}, "e' una pipe");
        fail("f", {FailureKind::TooLarge, 0, {}, {}, 0},
             QStringLiteral("il file e' piu' grande dei %1 che si possono importare").arg(input));
        // The parser's own text is left out of the message; only the line number is passed on.
        fail("g", {FailureKind::NotWellFormed, 7, "Premature end", {}, 0}, "non e' un documento XML valido (riga 7)");
        fail("h", {FailureKind::TooDeep, 9, {}, {}, 0},
             QStringLiteral("ha elementi annidati per piu' di %1 livelli (riga 9)").arg(uddf::MaxDepth));
        fail("i", {FailureKind::TextTooLong, 3, {}, {}, 0},
             QStringLiteral("contiene un testo piu' lungo di %1 (riga 3)").arg(text));
        fail("j", {FailureKind::TooMuchExpansion, 4, {}, {}, 0},
             QStringLiteral("le sue entita' aggiungono piu' di %1 di testo (riga 4)").arg(entities));
        fail("j2", {FailureKind::DoctypeNotRead, 2, {}, {}, 0},
             "il tipo di documento dichiara cio' che l'importazione non legge (riga 2)");
        // Here the text member does reach the message, as the name of the root element.
        fail("k", {FailureKind::NotUddf, 1, "gpx", {}, 0},
             "non e' un file UDDF: il suo elemento radice e' <gpx> (riga 1)");
        // A line number is given but not told, since an absence has no place in the file to point
        // at.
        fail("l", {FailureKind::NoDive, 2, {}, {}, 0}, "non contiene immersioni");
        // The fourth member names the logbook file that could not be written, and the error code
        // supplies the reason after the colon.
        fail("m", {FailureKind::CannotWrite, 0, {}, "2025-08-01_0930.grf", logbook::DiskFull},
             "impossibile registrare 2025-08-01_0930.grf: il disco e' pieno");
        fail("n", {FailureKind::LogbookBusy, 0, {}, {}, 0}, "il registro era occupato da un altro programma");
        // All the failures go into a single row, so this also checks that one message lists them
        // in the order of the files, under a single opening line.
        QTest::newRow("every reason a file is not imported") << failed << lines.join(u'\n');
    }
    void messageWords() {
        QFETCH(QList<uddf::FileImport>, imports);
        QFETCH(QString, message);
        QCOMPARE(shell::importMessage(imports), message);
    }
};

} // namespace

// Supplies main() and the application object that the windows opened in this process need. The moc
// output is included after it because the class with Q_OBJECT is defined in this source file, not
// in a header.
QTEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
