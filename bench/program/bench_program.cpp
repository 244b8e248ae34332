// Measures the program as a user meets it, each figure against a baseline
// taken in the same run, the program's runs and the baseline's interleaved:
//   start-up   process start to the main window's first complete paint, the
//              program started by the very function its main() calls
//              (shell::run: the command line, the look for a copy running on
//              the folder, the font set-up, the listener for later launches),
//              against a minimal Qt program (bench_minimal_window, linked with
//              Qt Widgets alone) showing one empty window of the same size (the
//              same window with one label is shown too: the first text sets up
//              the font database, which an empty window never does);
//   open+load  in logbooks of 10,000 and 50,000 dives, once the program has
//              started: the viewer opened (created, its list read from the
//              folder) and a dive picked and loaded (" &Carica", which ends
//              by replacing "filstamp" durably), against the plainest way to
//              the same bytes: readdir, keep the "*.dat" names, sort them,
//              read the two files of one dive; and against that with the
//              plain durable replace of "filstamp" (written beside, synced,
//              renamed, the folder synced) added;
//   memory     peak resident memory once the viewer has painted a loaded
//              dive, against the minimal program once it has painted (and,
//              as a reading aid, the minimal window with one label).
// Every measurement runs in a fresh child process of this same program. Each
// figure is the median of the runs, with its spread (the lowest and the
// highest run) beside it.
//
//   bench_program [runs]      (default 11 runs of each)

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "benchsupport.h"
#include "logbook/divefiles.h"
#include "logbook/textfile.h"
#include "shell/registry.h"
#include "shell/startup.h"
#include "ui/controls.h"

namespace {

const int LogbookSizes[] = {10000, 50000};

// Reports once the widget's first paint after install() has been flushed to the screen.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void()> done) : m_done(std::move(done)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, o, m_done);
        }
        return false;
    }

private:
    std::function<void()> m_done;
    bool m_seen = false;
};

void say(const char* what, double value) {
    std::printf("%s %.3f\n", what, value);
    std::fflush(stdout);
}

// The program started as main() starts it (shell::run), with nothing on its
// command line; `then` runs once the main window is shown.
int startProgram(char* program, const std::function<void(shell::Session&)>& then) {
    char* argv[] = {program, nullptr};
    return shell::run(1, argv, then);
}

void quitSoon(int status) {
    QMetaObject::invokeMethod(
        qApp, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

// Start-up to the main window's first paint (the driver times it).
int childProgram(char* program) {
    std::unique_ptr<FirstPaint> fp;
    return startProgram(program, [&fp](shell::Session& session) {
        fp = std::make_unique<FirstPaint>([] {
            say("ms", 0);
            QCoreApplication::exit(0);
        });
        session.registry().window(ui::window::Main)->installEventFilter(fp.get());
    });
}

// Opens the viewer once the main window has painted, picks the dive in the
// middle of the list and loads it; says how long opening and loading took,
// and, once the viewer has painted the loaded dive, the time to that paint
// and the peak memory.
int childViewer(char* program) {
    std::unique_ptr<FirstPaint> mainPainted, viewerPainted;
    QElapsedTimer t;
    return startProgram(program, [&](shell::Session& session) {
        shell::WindowRegistry& registry = session.registry();
        mainPainted = std::make_unique<FirstPaint>([&] {
            t.start();
            registry.show(ui::window::DiveViewer);
            const double opened = t.nsecsElapsed() / 1e6;
            ui::Form* viewer = registry.window(ui::window::DiveViewer);
            auto* list = viewer->findChild<ui::FileListBox*>(QStringLiteral("nomefile"));
            if (!list || list->count() == 0) {
                std::fprintf(stderr, "the viewer lists no dive\n");
                quitSoon(1);
                return;
            }
            list->setCurrentRow(list->count() / 2);
            viewer->findChild<QAbstractButton*>(QStringLiteral("Command2"))->click();
            const double loaded = t.nsecsElapsed() / 1e6;
            say("open", opened);
            say("load", loaded - opened);
            say("dives", list->count());
            viewerPainted = std::make_unique<FirstPaint>([&t] {
                say("paint", t.nsecsElapsed() / 1e6);
                say("kib", double(bench::peakKilobytes()));
                say("ms", 0);
                quitSoon(0);
            });
            viewer->installEventFilter(viewerPainted.get());
            viewer->update();
        });
        registry.window(ui::window::Main)->installEventFilter(mainPainted.get());
    });
}

// The baseline of opening and loading: the folder's entries read once, the
// regular files whose names end in ".dat" (in any case) kept and sorted by
// their bytes, then the two files of the dive in the middle read whole.
int childPlain() {
    QElapsedTimer t;
    t.start();
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(".")) {
        while (const dirent* e = ::readdir(dir)) {
            const size_t n = std::strlen(e->d_name);
            if (e->d_type == DT_REG && n > 4 && ::strcasecmp(e->d_name + n - 4, ".dat") == 0)
                names.emplace_back(e->d_name, n);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    long bytes = 0;
    if (!names.empty()) {
        std::string dive = names[names.size() / 2];
        for (int file = 0; file < 2; ++file) {
            if (file == 1) dive.replace(dive.size() - 3, 3, "grf");
            const int fd = ::open(dive.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            char buffer[65536];
            ssize_t r;
            while ((r = ::read(fd, buffer, sizeof buffer)) > 0) bytes += r;
            ::close(fd);
        }
    }
    const double ms = t.nsecsElapsed() / 1e6;
    // The hand-off as plainly as it can be made durable.
    const std::string line = "\"" + (names.empty() ? std::string() : names[names.size() / 2]) + "\"\r\n";
    bool replaced = false;
    if (const int fd = ::open(".plain-filstamp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); fd >= 0) {
        replaced = ::write(fd, line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd) == 0;
        replaced = ::close(fd) == 0 && replaced && ::rename(".plain-filstamp", "filstamp") == 0;
        if (const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            replaced = ::fsync(dir) == 0 && replaced;
            ::close(dir);
        }
    }
    say("open", bytes > 0 ? ms : -1.0);
    say("handoff", replaced ? t.nsecsElapsed() / 1e6 - ms : -1.0);
    say("load", 0);
    say("dives", double(names.size()));
    say("ms", 0);
    return 0;
}

// What a child said, by name; "ms" is the driver's own time from the child's
// start to that line.
using Said = QHash<QByteArray, double>;

Said runProgram(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    Said said;
    while (!said.contains("ms")) {
        if (!p.canReadLine() && !p.waitForReadyRead(60000)) break;
        while (p.canReadLine()) {
            const QList<QByteArray> parts = p.readLine().trimmed().split(' ');
            if (parts.size() != 2) continue;
            said[parts[0]] = parts[0] == "ms" ? t.nsecsElapsed() / 1e6 : parts[1].toDouble();
        }
    }
    p.waitForFinished(60000);
    return said;
}

// A child of this program in one of its modes.
Said runChild(const QString& mode, const QString& folder) {
    return runProgram(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode}, folder);
}

// The minimal window, empty or with one label.
Said runMinimal(bool withText, const QString& folder) {
    const QStringList arguments = withText ? QStringList{QStringLiteral("--text")} : QStringList{};
    return runProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_minimal_window"), arguments,
                      folder);
}

// A logbook of `dives` dives, every file as the entry window saves it (the
// bytes of saveDive), written plainly: a save of its own per dive would take
// minutes for 50,000.
void writeLogbook(const QString& folder, int dives) {
    QFile::copy(QStringLiteral(ABISSOL_SAMPLE_PROFILE), folder + QStringLiteral("/napoli.num"));
    QStringList fields;
    for (int i = 0; i < logbook::DiveFieldCount; ++i) fields << QStringLiteral("campo %1").arg(i);
    QStringList cells;
    for (int i = 0; i < logbook::ProfileCellCount; ++i) cells << QString::number(5 + i % 20);
    const QByteArray data = logbook::quotedRecord(QStringLiteral("x.dat"), fields);
    const QByteArray profile = logbook::zonedRecord(QStringLiteral("x.grf"), cells);
    for (int d = 0; d < dives; ++d) {
        const QString base = folder + QStringLiteral("/immersione%1").arg(d);
        for (const auto& [extension, bytes] : {std::pair{".dat", data}, std::pair{".grf", profile}}) {
            QFile f(base + QLatin1String(extension));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write the logbook");
        }
    }
}

struct Figures {
    QList<double> values;
    void add(double v) {
        if (v >= 0) values << v;
    }
    double median() const { return bench::median(values); }
    QString text(const char* format = "%.1f") const {
        if (values.isEmpty()) return QStringLiteral("-");
        const auto [lo, hi] = std::minmax_element(values.cbegin(), values.cend());
        return QString::asprintf(format, median()) + QStringLiteral(" (") + QString::asprintf(format, *lo) +
               QStringLiteral("-") + QString::asprintf(format, *hi) + u')';
    }
};

int driver(int runs) {
    QTemporaryDir one;
    writeLogbook(one.path(), 1);
    std::vector<std::unique_ptr<QTemporaryDir>> logbooks;
    for (const int dives : LogbookSizes) {
        logbooks.push_back(std::make_unique<QTemporaryDir>());
        writeLogbook(logbooks.back()->path(), dives);
    }

    Figures startProgram, startMinimal, startText, memProgram, memMinimal, memText;
    struct Size {
        Figures open, load, both, paint, plain, handoff, plainAll;
    };
    std::vector<Size> sizes(std::size(LogbookSizes));
    for (int i = 0; i < runs; ++i) {
        // The order of the pair changes from run to run, so neither always comes first.
        const bool programFirst = i % 2 == 1;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == programFirst) {
                startProgram.add(runChild(QStringLiteral("program"), one.path()).value("ms", -1));
                const Said text = runMinimal(true, one.path());
                startText.add(text.value("ms", -1));
                memText.add(text.value("kib", -1));
            } else {
                const Said minimal = runMinimal(false, one.path());
                startMinimal.add(minimal.value("ms", -1));
                memMinimal.add(minimal.value("kib", -1));
            }
        }
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == programFirst) {
                memProgram.add(runChild(QStringLiteral("viewer"), one.path()).value("kib", -1));
            }
        }
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            for (int k = 0; k < 2; ++k) {
                if ((k == 0) == programFirst) {
                    const Said v = runChild(QStringLiteral("viewer"), logbooks[s]->path());
                    if (v.value("dives") != LogbookSizes[s]) {
                        std::fprintf(stderr, "the viewer lists %.0f dives, not %d\n", v.value("dives"),
                                     LogbookSizes[s]);
                        return 1;
                    }
                    sizes[s].open.add(v.value("open", -1));
                    sizes[s].load.add(v.value("load", -1));
                    sizes[s].both.add(v.contains("open") ? v.value("open") + v.value("load") : -1);
                    sizes[s].paint.add(v.value("paint", -1));
                } else {
                    const Said p = runChild(QStringLiteral("plain"), logbooks[s]->path());
                    if (p.value("dives") != LogbookSizes[s]) {
                        std::fprintf(stderr, "the plain read finds %.0f dives, not %d\n", p.value("dives"),
                                     LogbookSizes[s]);
                        return 1;
                    }
                    sizes[s].plain.add(p.value("open", -1));
                    sizes[s].handoff.add(p.value("handoff", -1));
                    sizes[s].plainAll.add(p.contains("handoff") ? p.value("open") + p.value("handoff") : -1);
                }
            }
        }
    }
    const double sp = startProgram.median(), sm = startMinimal.median();
    const double mp = memProgram.median(), mm = memMinimal.median();
    std::printf("runs: %d, platform: %s; median (lowest-highest)\n", runs, qPrintable(QGuiApplication::platformName()));
    std::printf("start-up to first paint    program %s ms   minimal window %s ms   ratio %.2f\n",
                qPrintable(startProgram.text()), qPrintable(startMinimal.text()), sp / sm);
    // Not a baseline, a reading aid: what the first line of text costs any
    // window (the font database is set up on first use).
    std::printf("  (the minimal window with one label: %s ms)\n", qPrintable(startText.text()));
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const Size& z = sizes[s];
        std::printf("%d dives: viewer opened %s ms + dive loaded %s ms = %s ms   plain read %s ms   ratio %.2f\n",
                    LogbookSizes[s], qPrintable(z.open.text("%.2f")), qPrintable(z.load.text("%.2f")),
                    qPrintable(z.both.text("%.2f")), qPrintable(z.plain.text("%.2f")),
                    z.both.median() / z.plain.median());
        std::printf("  with the plain durable replace of filstamp (%s ms): %s ms   ratio %.2f\n",
                    qPrintable(z.handoff.text("%.2f")), qPrintable(z.plainAll.text("%.2f")),
                    z.both.median() / z.plainAll.median());
        std::printf("  (to the viewer's paint of the loaded dive: %s ms)\n", qPrintable(z.paint.text()));
    }
    std::printf("peak memory, painted       viewer  %s KiB   minimal window %s KiB   ratio %.2f\n",
                qPrintable(memProgram.text("%.0f")), qPrintable(memMinimal.text("%.0f")), mp / mm);
    std::printf("  (the minimal window with one label: %s KiB)\n", qPrintable(memText.text("%.0f")));
    std::printf("ratio start-up %.2f (aim 1.3)   open+load", sp / sm);
    for (std::size_t s = 0; s < sizes.size(); ++s)
        std::printf(" %.2f", sizes[s].both.median() / sizes[s].plain.median());
    std::printf(" (aim 2)   memory %.2f (aim 1.3)\n", mp / mm);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const char* mode = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--child") == 0) mode = argv[i + 1];
    // The program's children start as the program does, from nothing.
    if (mode && std::strcmp(mode, "program") == 0) return childProgram(argv[0]);
    if (mode && std::strcmp(mode, "viewer") == 0) return childViewer(argv[0]);
    if (mode && std::strcmp(mode, "plain") == 0) return childPlain();
    if (mode) return 2;
    QApplication app(argc, argv);
    return driver(bench::runsFromArguments(argc, argv, 11));
}
