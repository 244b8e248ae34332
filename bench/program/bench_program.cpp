// Measures the program as a user meets it, each figure against a baseline
// taken in the same run:
//   start-up   process start to the main window's first complete paint, the
//              program started by the very function its main() calls
//              (shell::run: the command line, the look for a copy running on
//              the folder, the font set-up, the listener for later launches),
//              against a minimal Qt program showing one empty window of the
//              same size;
//   list+load  the viewer listing a logbook of 10,000 dives and loading one,
//              once the program has started, against plainly listing the
//              folder and reading the dive's bytes;
//              (the same window with one label is shown too: the first
//              text sets up the font database, which an empty window never does);
//   memory     peak resident memory after loading a dive, against the
//              minimal program.
// Every measurement runs in a fresh child process of this same program.
//
//   bench_program [runs]      (default 11 runs of each)

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "benchsupport.h"
#include "logbook/divefiles.h"
#include "shell/registry.h"
#include "shell/startup.h"
#include "ui/controls.h"

namespace {

constexpr int LogbookSize = 10000;

// Reports once the widget's first paint has been flushed to the screen.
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

int childMinimal(QApplication& app, bool withText) {
    QWidget w;
    if (withText) new QLabel(QStringLiteral("Abissol Book"), &w);
    w.resize(641, 427);
    w.move(3, 23);
    FirstPaint fp([] {
        std::printf("painted %ld\n", bench::peakKilobytes());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    w.installEventFilter(&fp);
    w.show();
    return app.exec();
}

// The program started as main() starts it (shell::run), with nothing on its
// command line; `then` runs once the main window is shown.
int startProgram(char* program, const std::function<void(shell::Session&)>& then) {
    char* argv[] = {program, nullptr};
    return shell::run(1, argv, then);
}

int childProgram(char* program, bool loadDive) {
    std::unique_ptr<FirstPaint> fp;
    return startProgram(program, [&fp, loadDive](shell::Session& session) {
        shell::WindowRegistry& registry = session.registry();
        fp = std::make_unique<FirstPaint>([&registry, loadDive] {
            if (loadDive) {
                registry.show(ui::window::DiveViewer);
                ui::Form* viewer = registry.window(ui::window::DiveViewer);
                auto* list = viewer->findChild<ui::FileListBox*>(QStringLiteral("nomefile"));
                if (list && list->count() > 0) list->setCurrentRow(0);
                if (auto* load = viewer->findChild<QAbstractButton*>(QStringLiteral("Command2"))) load->click();
            }
            std::printf("painted %ld\n", bench::peakKilobytes());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        registry.window(ui::window::Main)->installEventFilter(fp.get());
    });
}

// Lists the logbook in the viewer and loads one dive; prints both times.
int childListLoad(char* program) {
    return startProgram(program, [](shell::Session& session) {
        shell::WindowRegistry& registry = session.registry();
        const auto end = [](int status) {
            QMetaObject::invokeMethod(
                qApp, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
        };
        QElapsedTimer t;
        t.start();
        registry.show(ui::window::DiveViewer);
        ui::Form* viewer = registry.window(ui::window::DiveViewer);
        auto* list = viewer->findChild<ui::FileListBox*>(QStringLiteral("nomefile"));
        if (!list || list->count() != LogbookSize) {
            std::fprintf(stderr, "viewer lists %lld dives\n", list ? qlonglong(list->count()) : -1LL);
            end(1);
            return;
        }
        list->setCurrentRow(LogbookSize / 2);
        viewer->findChild<QAbstractButton*>(QStringLiteral("Command2"))->click();
        const double ms = t.nsecsElapsed() / 1e6;
        std::printf("listload %.3f\n", ms);
        end(0);
    });
}

// The baseline of listing and loading: the folder's names, then the bytes of
// one dive's two files.
int childPlainList(QApplication&) {
    QElapsedTimer t;
    t.start();
    const QStringList names = QDir().entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name);
    const QString dive = names.value(names.size() / 2);
    const qint64 bytes = bench::plainRead({dive, logbook::profileNameFor(dive)});
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("listload %.3f\n", bytes > 0 ? ms : -1.0);
    return 0;
}

struct Sample {
    double ms = -1;
    long kb = -1;
};

Sample runChild(const QString& mode, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    Sample s;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        if (!p.canReadLine() && !p.waitForReadyRead(30000)) break;
        while (p.canReadLine()) {
            const QList<QByteArray> parts = p.readLine().trimmed().split(' ');
            if (parts.value(0) == "painted") {
                s.ms = t.nsecsElapsed() / 1e6;
                s.kb = parts.value(1).toLong();
            } else if (parts.value(0) == "listload") {
                s.ms = parts.value(1).toDouble();
            }
        }
        if (s.ms >= 0) break;
    }
    p.waitForFinished(30000);
    return s;
}

void writeLogbook(const QString& folder, int dives) {
    QFile::copy(QStringLiteral(ABISSOL_SAMPLE_PROFILE), folder + QStringLiteral("/napoli.num"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    QStringList fields;
    for (int i = 0; i < logbook::DiveFieldCount; ++i) fields << QStringLiteral("campo %1").arg(i);
    QStringList cells;
    for (int i = 0; i < logbook::ProfileCellCount; ++i) cells << QString::number(5 + i % 20);
    for (int d = 0; d < dives; ++d) logbook::saveDive(QStringLiteral("immersione%1").arg(d), fields, cells);
    QDir::setCurrent(previous);
}

int driver(int runs) {
    QTemporaryDir one, many;
    writeLogbook(one.path(), 1);
    writeLogbook(many.path(), LogbookSize);

    QList<double> startProgram, startMinimal, startText, listLoad, plainList, memProgram, memMinimal;
    for (int i = 0; i < runs; ++i) {
        startMinimal << runChild(QStringLiteral("minimal"), one.path()).ms;
        startProgram << runChild(QStringLiteral("program"), one.path()).ms;
        startText << runChild(QStringLiteral("minimal-text"), one.path()).ms;
        const Sample minimal = runChild(QStringLiteral("minimal"), one.path());
        const Sample loaded = runChild(QStringLiteral("program-load"), one.path());
        memMinimal << double(minimal.kb);
        memProgram << double(loaded.kb);
        plainList << runChild(QStringLiteral("plain-list"), many.path()).ms;
        listLoad << runChild(QStringLiteral("listload"), many.path()).ms;
    }
    const double sp = bench::median(startProgram), sm = bench::median(startMinimal);
    const double ll = bench::median(listLoad), pl = bench::median(plainList);
    const double mp = bench::median(memProgram), mm = bench::median(memMinimal);
    std::printf("runs: %d, platform: %s\n", runs, qPrintable(QGuiApplication::platformName()));
    std::printf("start-up to first paint   program %8.1f ms   minimal window %8.1f ms   ratio %.2f\n", sp, sm, sp / sm);
    // Not a baseline, a reading aid: what the first line of text costs any
    // window (the font database is set up on first use).
    std::printf("  (the minimal window with one label: %.1f ms)\n", bench::median(startText));
    std::printf("list %d dives + load one  viewer  %8.1f ms   plain read     %8.2f ms   ratio %.2f\n", LogbookSize, ll,
                pl, ll / pl);
    std::printf("peak memory after a load  program %8.0f KiB  minimal window %8.0f KiB  ratio %.2f\n", mp, mm, mp / mm);
    std::printf("ratio start-up %.2f (aim 1.3)   list+load %.1f ms (aim 100)   memory %.2f (aim 1.3)\n", sp / sm, ll,
                mp / mm);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const char* mode = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--child") == 0) mode = argv[i + 1];
    // The program's children start as the program does, from nothing.
    if (mode && std::strcmp(mode, "program") == 0) return childProgram(argv[0], false);
    if (mode && std::strcmp(mode, "program-load") == 0) return childProgram(argv[0], true);
    if (mode && std::strcmp(mode, "listload") == 0) return childListLoad(argv[0]);
    QApplication app(argc, argv);
    if (mode && std::strcmp(mode, "minimal") == 0) return childMinimal(app, false);
    if (mode && std::strcmp(mode, "minimal-text") == 0) return childMinimal(app, true);
    if (mode && std::strcmp(mode, "plain-list") == 0) return childPlainList(app);
    if (mode) return 2;
    return driver(bench::runsFromArguments(argc, argv, 11));
}
