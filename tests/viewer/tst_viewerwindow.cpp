// The dive viewer driven through its controls: its frame and drawing scale,
// the list of dives, loading a dive with its chart, the print hand-off,
// deleting, and what every failed load or deletion leaves on the window.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "chart/chart.h"
#include "drawops.h"
#include "logbook/divefiles.h"
#include "logbook/textfile.h"
#include "recordingnavigator.h"
#include "testfolder.h"
#include "ui/controls.h"
#include "ui/message.h"
#include "ui/palette.h"
#include "ui/twips.h"
#include "widgets.h"
#include "windows/viewer/viewerwindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using windows::DiveViewerWindow;
using Kind = ui::DrawOp::Kind;

namespace {

using RecordingNavigator = testing::RecordingNavigator;

const QStringList Texts{QStringLiteral("Secca della Formica"),
                        QStringLiteral("Ischia, lato nord"),
                        QStringLiteral("12/06/2023"),
                        QStringLiteral("calmo"),
                        QStringLiteral("15"),
                        QStringLiteral("19"),
                        QStringLiteral("200"),
                        QStringLiteral("50"),
                        QStringLiteral("18.5"),
                        QStringLiteral("S"),
                        QStringLiteral(" molti \"saraghi\" ")};

// A data file line as the entry window writes it.
QByteArray dataLine(const QStringList& texts) {
    // Quotation marks inside a text are written as they are, not doubled: the last text of Texts
    // ends up as " molti "saraghi" " with its outer pair added. Texts have to fit Latin-1.
    QByteArrayList quoted;
    for (const QString& t : texts) quoted.append('"' + t.toLatin1() + '"');
    return quoted.join(',') + "\r\n";
}

// A profile line as the entry window writes it: cells of at most 13 characters.
QByteArray profileLine(const QByteArrayList& cells) {
    // Each cell but the last is padded to 14 characters, so {"5", "10"} gives "5", 13 blanks, "10"
    // and the line end. An empty cell stays as 14 blanks and keeps the later ones in their
    // columns. Padding does not cut: a cell of 14 characters or more would run into the next.
    QByteArray line;
    for (qsizetype i = 0; i < cells.size(); ++i)
        line += i + 1 < cells.size() ? cells[i].leftJustified(14, ' ') : cells[i];
    return line + "\r\n";
}

// The first count cells hold the depth and the rest are empty, so the line has its full thirty
// cells however short the dive is. A count of 0 gives a profile of blanks only.
QByteArrayList depths(int count, QByteArray depth, int total = 30) {
    QByteArrayList cells;
    for (int i = 0; i < total; ++i) cells.append(i < count ? depth : QByteArray());
    return cells;
}

// Returns its success instead of checking it here, because a failed QVERIFY leaves just the
// function it stands in; the test itself has to do the check. The profile is not tried once the
// data file has failed.
[[nodiscard]] bool writeDive(const QString& base, const QStringList& texts, const QByteArray& profile) {
    return testing::writeBytes(base + QStringLiteral(".dat"), dataLine(texts)) &&
           testing::writeBytes(base + QStringLiteral(".grf"), profile);
}

using testing::opsOf;

// A file by the bytes of its name (which a QString may not hold).
[[nodiscard]] bool writeNative(const QByteArray& name, const QByteArray& bytes) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Removes the named files when it goes (QTemporaryDir cannot name them to remove them).
struct RemovedAtEnd {
    QList<QByteArray> names;
    ~RemovedAtEnd() {
        for (const QByteArray& name : std::as_const(names)) ::unlink(name.constData());
    }
};

QByteArray readNative(const QByteArray& name) {
    QByteArray bytes;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "(none)";
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, n);
    ::close(fd);
    return bytes;
}

// The empty chart as the viewer draws it.
QList<ui::DrawOp> emptyChart() {
    // The expected operations come from the same chart::drawFrame() and layout, on a surface with
    // the window's scale. Persistence has to be on before drawing, since each operation records
    // whether it is retained, and the comparison would otherwise differ in that alone.
    ui::Surface s;
    s.setScale({9615, 6405}, {9615, 6390});
    s.setPersistent(true); // as the window draws it
    chart::drawFrame(s, chart::viewerLayout());
    return s.ops();
}

struct Viewer {
    RecordingNavigator nav;
    DiveViewerWindow w{nav};
    Viewer() { w.open(); }
    ui::FileListBox* list() const { return w.findChild<ui::FileListBox*>(QStringLiteral("nomefile")); }
    void select(const QString& name) const {
        const qsizetype row = list()->names().indexOf(name);
        QVERIFY2(row >= 0, qPrintable(name));
        list()->setCurrentRow(int(row));
    }
    void load() const { w.findChild<QPushButton*>(QStringLiteral("Command2"))->click(); }
    void remove() const { w.findChild<QPushButton*>(QStringLiteral("Command4"))->click(); }
    QStringList shownTexts() const {
        QStringList out;
        for (const char* box :
             {"locin", "zonin", "datin", "marin", "visin", "temin", "arin", "ari", "maxin", "sosin", "conin"})
            out.append(w.findChild<QLineEdit*>(QLatin1String(box))->text());
        return out;
    }
};

// One message shared by several failures of loading and deleting, from no selection to an
// unreadable profile, so the tests tell those cases apart by what is left on the window and in the
// folder.
const QString Choose = QStringLiteral(" Scegli il file con il mouse ");
// The content of "filstamp" once "prima.dat" is loaded. Tests load that dive first and then check
// that a later failure has not touched the file.
const QByteArray HandOffBefore = "\"prima.dat\"\r\n";

} // namespace

class ViewerWindowTest : public QObject {
    Q_OBJECT

    // Deleted dives go to the Trash of HOME: a home of the test's own, never the user's.
    QTemporaryDir m_home;

    // The place of the home Trash when XDG_DATA_HOME is not set; the files lie in "files", their
    // origins in "info".
    QString trash() const { return m_home.filePath(QStringLiteral(".local/share/Trash")); }

private slots:
    // Runs once, before the first test. XDG_DATA_HOME has to go as well, because it takes
    // precedence over HOME and would lead deletions to the Trash of whoever runs the tests.
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qunsetenv("XDG_DATA_HOME");
    }

    void deletedDiveGoesToTrash() {
        testing::WorkFolder folder;
        QVERIFY(writeDive(QStringLiteral("relitto"), Texts, profileLine(depths(3, "12"))));
        const QByteArray data = testing::readBytes(QStringLiteral("relitto.dat"));
        const QByteArray profile = testing::readBytes(QStringLiteral("relitto.grf"));
        ui::MessageRecorder messages;
        Viewer v;
        v.select(QStringLiteral("relitto.dat"));
        v.remove();
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(QDir().entryList(QDir::Files), QStringList());
        QCOMPARE(v.list()->names(), QStringList());
        // Both files can be restored from the Trash: there whole, with where they came from.
        QCOMPARE(testing::readBytes(trash() + QStringLiteral("/files/relitto.dat")), data);
        QCOMPARE(testing::readBytes(trash() + QStringLiteral("/files/relitto.grf")), profile);
        for (const QString& name : {QStringLiteral("relitto.dat"), QStringLiteral("relitto.grf")}) {
            const QByteArray info =
                testing::readBytes(trash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
            QVERIFY2(info.startsWith("[Trash Info]\n"), info.constData());
            const QByteArray path = QUrl::toPercentEncoding(folder.file(name), "/");
            QVERIFY2(info.contains("\nPath=" + path + "\n") ||
                         info.contains("\nPath=" + QFile::encodeName(folder.file(name)) + "\n"),
                     info.constData());
        }
        // A second dive of the same name does not overwrite the first one in the Trash.
        QVERIFY(
            writeDive(QStringLiteral("relitto"), QStringList(11, QStringLiteral("due")), profileLine(depths(1, "3"))));
        v.list()->refresh();
        v.select(QStringLiteral("relitto.dat"));
        v.remove();
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(testing::readBytes(trash() + QStringLiteral("/files/relitto.dat")), data);
        QCOMPARE(QDir(trash() + QStringLiteral("/files")).entryList(QDir::Files).size(), 4);
    }

    void deletesWhereTheTrashCannotTakeIt() {
        testing::WorkFolder folder;
        QVERIFY(writeDive(QStringLiteral("x"), Texts, profileLine(depths(2, "5"))));
        // A home in which no Trash can be made (it is a file): the dive is deleted as before.
        const QString blocked = m_home.filePath(QStringLiteral("not-a-folder"));
        QVERIFY(testing::writeBytes(blocked, "x"));
        // From here until HOME is put back there is no check that could leave the test early, as
        // that would keep the blocked home for all later tests. For the same reason the results
        // are looked at only afterwards.
        qputenv("HOME", QFile::encodeName(blocked));
        ui::MessageRecorder messages;
        Viewer v;
        v.select(QStringLiteral("x.dat"));
        v.remove();
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(QDir().entryList(QDir::Files), QStringList());
        QCOMPARE(v.list()->names(), QStringList());
    }

    void frame() {
        testing::WorkFolder folder;
        Viewer v;
        QCOMPARE(v.w.objectName(), ui::window::DiveViewer);
        const ui::Surface& s = v.w.surface();
        // 9615 x 6405 units over a client area of 9615 x 6390 twips.
        QCOMPARE(s.toTwips(QPointF(9615, 6405)), QPointF(9615, 6390));
        QCOMPARE(s.fillStyle(), ui::FillStyle::Solid);
        QCOMPARE(s.fillColor(), QColor(255, 0, 0));
        QCOMPARE(s.foreColor(), QColor(Qt::black));
        QCOMPARE(v.list()->palette().color(QPalette::Text), QColor(0, 0, 255));

        QCOMPARE(v.w.findChild<QPushButton*>(QStringLiteral("Command2"))->shortcut(),
                 QKeySequence(Qt::ALT | Qt::Key_C));

        QCOMPARE(v.w.findChildren<QLabel*>().size(), 12);
        QCOMPARE(v.w.findChildren<QLineEdit*>().size(), 11);
    }

    void tabOrder() {
        testing::WorkFolder folder;
        Viewer v;
        const QStringList expected{"Command1", "conin",    "sosin",    "maxin",   "ari",   "arin",
                                   "temin",    "visin",    "marin",    "zonin",   "locin", "datin",
                                   "Command2", "Command3", "Command4", "nomefile"};
        QCOMPARE(testing::tabOrder(v.w.findChild<QPushButton*>(QStringLiteral("Command1"))), expected);
    }

    // "&Elimina" and "&Exit" both take Alt+E: the key moves the focus from one to the other
    // and presses neither, so it never deletes a dive; Space then presses the one it is on.
    void sharedAccessKeyPressesNeither() {
        testing::WorkFolder folder;
        QVERIFY(writeDive(QStringLiteral("b"), Texts, profileLine(depths(5, "10"))));
        ui::MessageRecorder messages;
        Viewer v;
        v.select(QStringLiteral("b.dat"));
        auto* elimina = v.w.findChild<QPushButton*>(QStringLiteral("Command4"));
        auto* exit = v.w.findChild<QPushButton*>(QStringLiteral("Command1"));
        QCOMPARE(elimina->shortcut(), QKeySequence(Qt::ALT | Qt::Key_E));
        QCOMPARE(exit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_E));
        v.w.show();
        QVERIFY(QTest::qWaitForWindowActive(&v.w));
        QCOMPARE(QApplication::focusWidget(), exit);

        QSet<QWidget*> visited;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&v.w, Qt::Key_E, Qt::AltModifier);
            QWidget* focus = QApplication::focusWidget();
            QVERIFY2(focus == elimina || focus == exit, qPrintable(focus ? focus->objectName() : QString()));
            visited.insert(focus);
        }
        QCOMPARE(visited.size(), 2);
        QTest::qWait(300); // longer than a button shown pressed by an access key
        QVERIFY(v.nav.shown.isEmpty());
        QVERIFY(QFile::exists(QStringLiteral("b.dat")) && QFile::exists(QStringLiteral("b.grf")));
        QVERIFY(messages.messages().isEmpty());

        if (QApplication::focusWidget() != exit) QTest::keyClick(&v.w, Qt::Key_E, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), exit);
        QTest::keyClick(exit, Qt::Key_Space);
        QTRY_COMPARE(v.nav.shown, QStringList{ui::window::Main});
        QVERIFY(QFile::exists(QStringLiteral("b.dat")));
    }

    // Opening lists the dives, draws the bare frame and does nothing else: no dive is selected, no
    // box filled and no "filstamp" written.
    void openStep() {
        testing::WorkFolder folder;
        for (const char* name : {"dive10.dat", "b.dat", "dive2.dat", "A.dat", "solo.grf", "nota.txt"})
            QVERIFY(testing::writeBytes(QLatin1String(name), "\"x\"\r\n"));
        // A folder whose name ends in ".dat" must not be listed as a dive.
        QVERIFY(QDir().mkdir(QStringLiteral("cartella.dat")));
        ui::MessageRecorder messages;
        Viewer v;
        // Sorted without regard to letter case and with numbers by value: "A" comes before "b",
        // and "dive2" before "dive10", which plain character order would turn round.
        QCOMPARE(v.list()->names(), (QStringList{"A.dat", "b.dat", "dive2.dat", "dive10.dat"}));
        QCOMPARE(v.list()->selectedIndex(), -1);
        QVERIFY(v.w.surface().persistent());
        QCOMPARE(testing::opsDiff(emptyChart(), v.w.surface().ops()), QString());
        QVERIFY(opsOf(v.w.surface(), Kind::Circle).isEmpty());
        QCOMPARE(v.shownTexts(), QStringList(11));
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("filstamp")));
    }

    void load_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("lastX");
        QTest::addColumn<double>("lastY");
        QTest::newRow("thirty values") << profileLine(depths(30, "12.5")) << 30 << 9340.0 << 3125.0;
        QTest::newRow("ten values") << profileLine(depths(10, "20")) << 10 << 3340.0 << 3500.0;
        QByteArrayList late = depths(30, "60");
        late[0] = QByteArray();
        QTest::newRow("first cell empty") << profileLine(late) << 29 << 9040.0 << 5500.0;
        QTest::newRow("one depth of 60") << profileLine(depths(1, "60")) << 1 << 640.0 << 5500.0;
        QTest::newRow("below the frame") << profileLine(depths(2, "70")) << 2 << 940.0 << 6000.0;
        QTest::newRow("above the surface") << profileLine(depths(1, "-2")) << 1 << 640.0 << 2400.0;
        QTest::newRow("no bytes at all") << QByteArray() << 0 << 0.0 << 0.0;
    }
    void load() {
        QFETCH(QByteArray, profile);
        QFETCH(int, samples);
        QFETCH(double, lastX);
        QFETCH(double, lastY);
        testing::WorkFolder folder;
        QVERIFY(writeDive(QStringLiteral("formica"), Texts, profile));
        QVERIFY(
            writeDive(QStringLiteral("altra"), QStringList(11, QStringLiteral("altra")), profileLine(depths(3, "5"))));
        ui::MessageRecorder messages;
        Viewer v;
        v.select(QStringLiteral("formica.dat"));
        v.load();

        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(v.shownTexts(), Texts);
        QCOMPARE(v.w.findChild<QLineEdit*>(QStringLiteral("locin"))->text(), Texts[0]);
        QCOMPARE(v.w.findChild<QLineEdit*>(QStringLiteral("ari"))->text(), Texts[7]);
        QCOMPARE(v.w.findChild<QLineEdit*>(QStringLiteral("conin"))->text(), Texts[10]);
        QCOMPARE(testing::readBytes(QStringLiteral("filstamp")), QByteArray("\"formica.dat\"\r\n"));

        const ui::Surface& s = v.w.surface();
        QVERIFY(s.persistent());
        QCOMPARE(testing::opsDiff(emptyChart(), s.ops().mid(0, emptyChart().size())), QString());
        const QList<ui::DrawOp> circles = opsOf(s, Kind::Circle);
        QCOMPARE(circles.size(), samples);
        // A dot, a circle and a segment per sample, nothing else after the frame.
        QCOMPARE(s.ops().size(), emptyChart().size() + 3 * samples);
        if (samples == 0) return;
        QCOMPARE(circles.first().a.x(), 640.0);
        QCOMPARE(circles.last().a, QPointF(lastX, lastY));
        for (const ui::DrawOp& c : circles) {
            QCOMPARE(c.radius, 30.0);
            QCOMPARE(c.color, QColor(Qt::black));
            QVERIFY(c.filled);
            QCOMPARE(c.fill, QColor(255, 0, 0));
        }
        const QList<ui::DrawOp> lines = opsOf(s, Kind::Line);
        const ui::DrawOp& firstSegment = lines[lines.size() - samples];
        QCOMPARE(firstSegment.a, QPointF(340, 2500));
        QCOMPARE(firstSegment.b, circles.first().a);
        QCOMPARE(firstSegment.color, ui::paletteColor(ui::Palette::Red));
        const ui::DrawOp& firstDot = s.ops()[emptyChart().size()];
        QCOMPARE(firstDot.kind, Kind::Point);
        QCOMPARE(firstDot.color, ui::paletteColor(ui::Palette::Cyan));
    }

    // Each load starts from a clean chart; loading the same dive again draws the same.
    void chartRedrawnFromScratch() {
        // The long dive goes first: if its thirty samples were not cleared away, the short one
        // would show more than its three circles.
        testing::WorkFolder folder;
        QVERIFY(writeDive(QStringLiteral("lunga"), Texts, profileLine(depths(30, "30"))));
        QVERIFY(writeDive(QStringLiteral("corta"), QStringList(11, QStringLiteral("c")), profileLine(depths(3, "4"))));
        ui::MessageRecorder messages;
        Viewer v;
        v.select(QStringLiteral("lunga.dat"));
        v.load();
        v.select(QStringLiteral("corta.dat"));
        v.load();
        const QList<ui::DrawOp> once = v.w.surface().ops();
        QCOMPARE(opsOf(v.w.surface(), Kind::Circle).size(), 3);
        QCOMPARE(v.shownTexts(), QStringList(11, QStringLiteral("c")));
        // The selection outlasts a load, so the same dive can be loaded again without selecting
        // it. "once" is a copy of the operations and does not change with this second load.
        v.load();
        QCOMPARE(testing::opsDiff(once, v.w.surface().ops()), QString());
        QCOMPARE(testing::readBytes(QStringLiteral("filstamp")), QByteArray("\"corta.dat\"\r\n"));
        QVERIFY(messages.messages().isEmpty());
    }

    // What each failed load leaves: the boxes, the chart and "filstamp".
    void failedLoad_data() {
        QTest::addColumn<QString>("select");     // empty: nothing selected
        QTest::addColumn<QByteArray>("data");    // "-": no data file
        QTest::addColumn<QByteArray>("profile"); // "-": no profile file, "/": a folder of that name
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("textsShown");
        QTest::addColumn<int>("samples"); // -1: the previous chart is left as it was
        const QByteArray dive = dataLine(Texts);
        const QByteArray fine = profileLine(depths(4, "9"));
        QTest::newRow("nothing selected") << "" << dive << fine << Choose << false << -1;
        QTest::newRow("data file gone") << "guasta.dat" << QByteArray("-") << fine << Choose << false << -1;
        QTest::newRow("data file short") << "guasta.dat" << QByteArray("\"a\",\"b\",\"c\"\r\n") << fine << Choose
                                         << false << -1;
        QTest::newRow("profile missing") << "guasta.dat" << dive << QByteArray("-") << Choose << true << 0;
        QTest::newRow("all cells empty") << "guasta.dat" << dive << profileLine(depths(0, "")) << Choose << true << 0;
        QTest::newRow("a depth that is no number")
            << "guasta.dat" << dive << QByteArray("5             10            abc           20\r\n")
            << " Il profilo guasta.grf contiene un valore che non e' un numero " << true << 2;
        QTest::newRow("a folder in place of the profile")
            << "guasta.dat" << dive << QByteArray("/")
            << " Impossibile caricare guasta.grf: c'e' una cartella con questo nome " << true << 0;
        QTest::newRow("a pipe in place of the profile")
            << "guasta.dat" << dive << QByteArray("|")
            << " Impossibile caricare guasta.grf: c'e' una pipe con questo nome " << true << 0;
        // Not read in part: a cut profile would draw a dive that is not the one in the file.
        QTest::newRow("a profile too large to read")
            << "guasta.dat" << dive << profileLine(depths(30, "9")).repeated(16 * 1024 * 1024 / 408 + 1) << Choose
            << true << 0;
    }
    void failedLoad() {
        QFETCH(QString, select);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, profile);
        QFETCH(QString, message);
        QFETCH(bool, textsShown);
        QFETCH(int, samples);
        testing::WorkFolder folder;
        QVERIFY(
            writeDive(QStringLiteral("prima"), QStringList(11, QStringLiteral("prima")), profileLine(depths(6, "3"))));
        QVERIFY(testing::writeBytes(QStringLiteral("guasta.dat"), data == "-" ? QByteArray() : data));
        if (profile == "/")
            QVERIFY(QDir().mkdir(QStringLiteral("guasta.grf")));
        else if (profile == "|")
            QCOMPARE(::mkfifo("guasta.grf", 0600), 0);
        else if (profile != "-")
            QVERIFY(testing::writeBytes(QStringLiteral("guasta.grf"), profile));
        ui::MessageRecorder messages;
        Viewer v;
        v.select(QStringLiteral("prima.dat"));
        v.load();
        QCOMPARE(testing::readBytes(QStringLiteral("filstamp")), HandOffBefore);
        const QList<ui::DrawOp> before = v.w.surface().ops();

        if (data == "-") QVERIFY(QFile::remove(QStringLiteral("guasta.dat")));
        if (select.isEmpty())
            v.list()->clearSelection();
        else
            v.select(select);
        v.load();

        QCOMPARE(messages.messages(), QStringList{message});
        QCOMPARE(v.shownTexts(), textsShown ? Texts : QStringList(11));
        if (samples < 0) {
            QCOMPARE(testing::opsDiff(before, v.w.surface().ops()), QString());
        } else {
            QCOMPARE(testing::opsDiff(emptyChart(), v.w.surface().ops().mid(0, emptyChart().size())), QString());
            QCOMPARE(opsOf(v.w.surface(), Kind::Circle).size(), samples);
            QCOMPARE(v.w.surface().ops().size(), emptyChart().size() + 3 * samples);
        }
        QCOMPARE(testing::readBytes(QStringLiteral("filstamp")), HandOffBefore);
    }

    // A name "filstamp" cannot hold in its code page (a letter beyond it, or bytes that are
    // not UTF-8) goes there as its bytes, by which the print finds the dive again.
    void namesBeyondTheCodePageAreHandedOff_data() {
        QTest::addColumn<QByteArray>("native"); // the data file's name, its bytes
        QTest::addColumn<QByteArray>("handOff");
        QTest::newRow("a letter beyond Windows-1252")
            << QByteArray("\xc5\x9eile.dat") << QByteArray("\"\xc5\x9eile.dat\"\r\n");
        QTest::newRow("a name that is not UTF-8")
            << QByteArray("Localit\xe0.dat") << QByteArray("\"Localit\xe0.dat\"\r\n");
    }
    void namesBeyondTheCodePageAreHandedOff() {
        QFETCH(QByteArray, native);
        QFETCH(QByteArray, handOff);
        testing::WorkFolder folder;
        const RemovedAtEnd raw{{native, native.chopped(3) + "grf"}};
        QVERIFY(writeNative(native, dataLine(Texts)));
        QVERIFY(writeNative(native.chopped(3) + "grf", profileLine(depths(2, "8"))));
        ui::MessageRecorder messages;
        Viewer v;
        const QString name = logbook::nameFromNative(native);
        QCOMPARE(v.list()->names(), QStringList{name});
        v.select(name);
        v.load();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(u'|')));
        QCOMPARE(v.shownTexts(), Texts);
        QCOMPARE(opsOf(v.w.surface(), Kind::Circle).size(), 2);
        QCOMPARE(testing::readBytes(QStringLiteral("filstamp")), handOff);
        QCOMPARE(logbook::readHandOff(), name);
    }

    // Where those bytes would name another file for the print (the same name in UTF-8 is there
    // too), the dive is shown, "filstamp" is left as it was and the message says why.
    void handOffThatWouldNameAnotherFile() {
        testing::WorkFolder folder;
        QVERIFY(
            writeDive(QStringLiteral("prima"), QStringList(11, QStringLiteral("prima")), profileLine(depths(6, "3"))));
        const RemovedAtEnd raw{{"Localit\xe0.dat", "Localit\xe0.grf"}};
        QVERIFY(writeNative("Localit\xe0.dat", dataLine(Texts)));
        QVERIFY(writeNative("Localit\xe0.grf", profileLine(depths(2, "8"))));
        QVERIFY(writeDive(QString::fromUtf8("Località"), QStringList(11, QStringLiteral("utf")),
                          profileLine(depths(1, "8"))));
        ui::MessageRecorder messages;
        Viewer v;
        v.select(QStringLiteral("prima.dat"));
        v.load();
        v.select(logbook::nameFromNative("Localit\xe0.dat"));
        v.load();
        QCOMPARE(messages.messages(),
                 QStringList{QString::fromUtf8(
                     " Il nome Localit\uFFFD.dat contiene un carattere che la stampa non puo' ricevere ")});
        QCOMPARE(v.shownTexts(), Texts);
        QCOMPARE(opsOf(v.w.surface(), Kind::Circle).size(), 2);
        QCOMPARE(testing::readBytes(QStringLiteral("filstamp")), HandOffBefore);
        // The other one, whose name the code page holds, is handed off as ever.
        v.select(QString::fromUtf8("Località.dat"));
        v.load();
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(testing::readBytes(QStringLiteral("filstamp")), QByteArray("\"Localit\xe0.dat\"\r\n"));
        QCOMPARE(logbook::readHandOff(), QString::fromUtf8("Località.dat"));
    }

    // A dive whose file names are not UTF-8 (a Windows-1252 "Località" from an old archive) is
    // listed with a stand-in character where the byte is, loaded, and deleted to the Trash by
    // its bytes, from where a file manager puts it back under its own name.
    void diveNamedInAnotherEncoding() {
        testing::WorkFolder folder;
        QVERIFY(
            writeDive(QStringLiteral("altra"), QStringList(11, QStringLiteral("altra")), profileLine(depths(3, "5"))));
        QVERIFY(writeNative("Localit\xe0.dat", dataLine(Texts)));
        QVERIFY(writeNative("Localit\xe0.grf", profileLine(depths(4, "8"))));
        ui::MessageRecorder messages;
        Viewer v;
        const QString name = logbook::nameFromNative("Localit\xe0.dat");
        QCOMPARE(v.list()->names(), (QStringList{QStringLiteral("altra.dat"), name}));
        QCOMPARE(v.list()->model()->index(1, 0).data().toString(), QString::fromUtf8("Localit\uFFFD.dat"));
        v.select(name);
        v.load();
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(v.shownTexts(), Texts);
        QCOMPARE(opsOf(v.w.surface(), Kind::Circle).size(), 4);
        v.remove();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(u'|')));
        QCOMPARE(v.list()->names(), QStringList{QStringLiteral("altra.dat")});
        const QByteArray files = QFile::encodeName(trash()) + "/files/", info = QFile::encodeName(trash()) + "/info/";
        const RemovedAtEnd trashed{{files + "Localit\xe0.dat", files + "Localit\xe0.grf",
                                    info + "Localit\xe0.dat.trashinfo", info + "Localit\xe0.grf.trashinfo"}};
        QCOMPARE(readNative(files + "Localit\xe0.dat"), dataLine(Texts));
        QCOMPARE(readNative(files + "Localit\xe0.grf"), profileLine(depths(4, "8")));
        const QByteArray description = readNative(info + "Localit\xe0.dat.trashinfo");
        QVERIFY2(
            description.startsWith("[Trash Info]\nPath=" + QFile::encodeName(folder.path()).toPercentEncoding("/") +
                                   "/Localit%E0.dat\nDeletionDate="),
            description.constData());
    }

    void handOffCannotBeWritten() {
        testing::WorkFolder folder;
        QVERIFY(writeDive(QStringLiteral("prima"), Texts, profileLine(depths(6, "3"))));
        // A folder of that name makes the writing fail whatever rights the user running the test
        // has. The dive is on display by then, and the folder has to survive.
        QVERIFY(QDir().mkdir(QStringLiteral("filstamp")));
        ui::MessageRecorder messages;
        Viewer v;
        v.select(QStringLiteral("prima.dat"));
        v.load();
        QCOMPARE(messages.messages(),
                 QStringList{QStringLiteral(" Impossibile scrivere filstamp: c'e' una cartella con questo nome ")});
        QCOMPARE(v.shownTexts(), Texts);
        QCOMPARE(opsOf(v.w.surface(), Kind::Circle).size(), 6);
        QVERIFY(QFileInfo(QStringLiteral("filstamp")).isDir());
    }

    void deleteDive() {
        testing::WorkFolder folder;
        QVERIFY(writeDive(QStringLiteral("a"), QStringList(11, QStringLiteral("a")), profileLine(depths(2, "5"))));
        QVERIFY(writeDive(QStringLiteral("b"), Texts, profileLine(depths(5, "10"))));
        QVERIFY(writeDive(QStringLiteral("c"), QStringList(11, QStringLiteral("c")), profileLine(depths(2, "5"))));
        ui::MessageRecorder messages;
        Viewer v;
        v.select(QStringLiteral("b.dat"));
        v.load();
        // A copy, to compare with after the deletion, which must leave the chart alone.
        const QList<ui::DrawOp> shown = v.w.surface().ops();
        // A dive saved after the window opened is listed at the next refresh only.
        QVERIFY(writeDive(QStringLiteral("d"), Texts, profileLine(depths(1, "5"))));
        QCOMPARE(v.list()->names(), (QStringList{"a.dat", "b.dat", "c.dat"}));

        v.remove();
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("b.dat")));
        QVERIFY(!QFile::exists(QStringLiteral("b.grf")));
        // Each neighbour keeps its profile: only the files of the selected dive are taken.
        QVERIFY(QFile::exists(QStringLiteral("a.grf")) && QFile::exists(QStringLiteral("c.grf")));
        // Deleting refreshes the list, which is why "d.dat" turns up now along with "b.dat" going.
        QCOMPARE(v.list()->names(), (QStringList{"a.dat", "c.dat", "d.dat"}));
        QCOMPARE(v.list()->selectedIndex(), -1);
        QCOMPARE(v.list()->selectedName(), QString());
        // The dive on display stays on display, and stays the one to print.
        QCOMPARE(v.shownTexts(), Texts);
        QCOMPARE(testing::opsDiff(shown, v.w.surface().ops()), QString());
        QCOMPARE(testing::readBytes(QStringLiteral("filstamp")), QByteArray("\"b.dat\"\r\n"));
    }

    void listShownFromItsTopAfterDelete() {
        // The one-row list scrolled down to a dive: once it is deleted, the
        // list shows its first name, none selected, not the next one in the
        // old place.
        testing::WorkFolder folder;
        // Numbers padded to two digits, "immersione01" to "immersione12", so number n stands in
        // row n - 1.
        for (int i = 1; i <= 12; ++i)
            QVERIFY(writeDive(QStringLiteral("immersione%1").arg(i, 2, 10, QLatin1Char('0')), Texts,
                              profileLine(depths(2, "5"))));
        ui::MessageRecorder messages;
        Viewer v;
        // The other tests leave the window hidden; here it has to be on screen, because the rows
        // get their places and the list its scroll position only when it is laid out.
        v.w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v.w));
        ui::FileListBox* list = v.list();
        // The row at a point just inside the upper left corner of the list is the one the user
        // sees first.
        const auto topRow = [list] {
            QCoreApplication::processEvents(); // the list lays its rows out later
            return list->indexAt(QPoint(2, 2)).row();
        };
        v.select(QStringLiteral("immersione08.dat"));
        QCOMPARE(topRow(), 7); // the list shows the selected dive
        v.remove();
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(list->names().size(), 11);
        QCOMPARE(topRow(), 0);
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        QCOMPARE(list->selectedIndex(), -1);
    }

    // Dives copied from the classic program on Windows: upper-case names are listed, the
    // profile is found whatever the letter case of its name, and deleting takes both files.
    void divesCopiedFromWindows() {
        // Two dives whose names differ in letter case alone, so the folder has to be on a file
        // system that tells them apart. Neither has a profile ending in ".grf": "prova.dat" must
        // find "prova.GRF" with three samples, not "PROVA.GRF" with five.
        testing::WorkFolder folder;
        QVERIFY(testing::writeBytes(QStringLiteral("PROVA.DAT"), dataLine(Texts)));
        QVERIFY(testing::writeBytes(QStringLiteral("PROVA.GRF"), profileLine(depths(5, "10"))));
        QVERIFY(testing::writeBytes(QStringLiteral("prova.dat"), dataLine(QStringList(11, QStringLiteral("p")))));
        QVERIFY(testing::writeBytes(QStringLiteral("prova.GRF"), profileLine(depths(3, "4"))));
        ui::MessageRecorder messages;
        Viewer v;
        QCOMPARE(v.list()->names().size(), 2);
        QVERIFY(v.list()->names().contains(QStringLiteral("PROVA.DAT")));
        v.select(QStringLiteral("prova.dat"));
        v.load();
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(opsOf(v.w.surface(), Kind::Circle).size(), 3);
        v.select(QStringLiteral("PROVA.DAT"));
        v.load();
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(v.shownTexts(), Texts);
        QCOMPARE(opsOf(v.w.surface(), Kind::Circle).size(), 5);
        v.select(QStringLiteral("prova.dat"));
        v.remove();
        QVERIFY(messages.messages().isEmpty());
        // The other pair is untouched, and "filstamp" is there from the loads. The sorting is by
        // character code, which puts capitals first.
        QCOMPARE(QDir().entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("PROVA.DAT"), QStringLiteral("PROVA.GRF"), QStringLiteral("filstamp")}));
    }

    // With the focus the list shows its first name as the current one, which a screen reader
    // reads, though nothing is picked: the first key picks that name, the next moves on.
    void firstKeyPicksTheNameShown_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("then"); // picked after a second Down
        QTest::newRow("Down") << int(Qt::Key_Down) << "b.dat";
        QTest::newRow("Space") << int(Qt::Key_Space) << "b.dat";
        QTest::newRow("Up") << int(Qt::Key_Up) << "b.dat";
    }
    void firstKeyPicksTheNameShown() {
        QFETCH(int, key);
        QFETCH(QString, then);
        testing::WorkFolder folder;
        QVERIFY(writeDive(QStringLiteral("a"), Texts, profileLine(depths(2, "5"))));
        QVERIFY(writeDive(QStringLiteral("b"), QStringList(11, QStringLiteral("b")), profileLine(depths(3, "5"))));
        ui::MessageRecorder messages;
        Viewer v;
        v.w.show();
        v.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&v.w));
        ui::FileListBox* list = v.list();
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(list->selectedIndex(), -1);
        v.load(); // nothing is picked yet
        QCOMPARE(messages.messages(), QStringList{Choose});

        QTest::keyClick(list, Qt::Key(key));
        QCOMPARE(list->selectedName(), QStringLiteral("a.dat"));
        v.load();
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(v.shownTexts(), Texts);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->selectedName(), then);
    }

    // "MARE.GRF" is the profile of "MARE.DAT": "mare.dat", whose own profile is missing, never
    // shows its points, never names the mix in "filstamp" and never takes it along when deleted.
    void anotherDivesProfileIsNeverTaken() {
        testing::WorkFolder folder;
        const QStringList mine(11, QStringLiteral("mare mio"));
        QVERIFY(testing::writeBytes(QStringLiteral("mare.dat"), dataLine(mine)));
        QVERIFY(testing::writeBytes(QStringLiteral("MARE.DAT"), dataLine(Texts)));
        QVERIFY(testing::writeBytes(QStringLiteral("MARE.GRF"), profileLine(depths(5, "10"))));
        ui::MessageRecorder messages;
        Viewer v;
        v.select(QStringLiteral("mare.dat"));
        v.load();
        QCOMPARE(messages.messages(), QStringList{Choose});
        QCOMPARE(v.shownTexts(), mine);
        QCOMPARE(testing::opsDiff(emptyChart(), v.w.surface().ops()), QString());
        QVERIFY(!QFile::exists(QStringLiteral("filstamp")));

        v.remove();
        QCOMPARE(messages.messages(), (QStringList{Choose, Choose}));
        QCOMPARE(QDir().entryList(QDir::Files, QDir::Name), (QStringList{"MARE.DAT", "MARE.GRF"}));
        v.list()->refresh();
        v.select(QStringLiteral("MARE.DAT"));
        v.load();
        QCOMPARE(messages.messages().size(), 2);
        QCOMPARE(opsOf(v.w.surface(), Kind::Circle).size(), 5);
        QCOMPARE(testing::readBytes(QStringLiteral("filstamp")), QByteArray("\"MARE.DAT\"\r\n"));
    }

    void failedDelete_data() {
        QTest::addColumn<QString>("select");
        QTest::addColumn<bool>("dataGone"); // removed behind the window's back
        QTest::addColumn<bool>("profileGone");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("nothing selected") << "" << false << false << QStringList{"x.dat", "x.grf"};
        QTest::newRow("data file gone") << "x.dat" << true << false << QStringList{"x.grf"};
        QTest::newRow("profile missing") << "x.dat" << false << true << QStringList{};
    }
    void failedDelete() {
        QFETCH(QString, select);
        QFETCH(bool, dataGone);
        QFETCH(bool, profileGone);
        QFETCH(QStringList, left);
        testing::WorkFolder folder;
        QVERIFY(writeDive(QStringLiteral("x"), Texts, profileLine(depths(2, "5"))));
        ui::MessageRecorder messages;
        Viewer v;
        if (!select.isEmpty()) v.select(select);
        if (dataGone) QVERIFY(QFile::remove(QStringLiteral("x.dat")));
        if (profileGone) QVERIFY(QFile::remove(QStringLiteral("x.grf")));
        v.remove();
        QCOMPARE(messages.messages(), QStringList{Choose});
        QCOMPARE(QDir().entryList(QDir::Files, QDir::Name), left);
        // Not refreshed: the name stays listed until the next refresh.
        QCOMPARE(v.list()->names(), QStringList{QStringLiteral("x.dat")});
    }

    // "&Stampa" and "&Exit" (where they lead is in tst_navigation) with a
    // dive selected: nothing is tested or written on the way to printing.
    void leavingLoadsNothing() {
        // Nothing is loaded before the buttons are pressed, so a "filstamp" found afterwards could
        // only come from them.
        testing::WorkFolder folder;
        QVERIFY(writeDive(QStringLiteral("x"), Texts, profileLine(depths(2, "5"))));
        ui::MessageRecorder messages;
        Viewer v;
        v.select(QStringLiteral("x.dat"));
        v.w.findChild<QPushButton*>(QStringLiteral("Command3"))->click();
        v.w.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        QVERIFY(!QFile::exists(QStringLiteral("filstamp")));
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(v.shownTexts(), QStringList(11));
    }
};

// Creates the application object that widgets need before any test builds a window.
QTEST_MAIN(ViewerWindowTest)
#include "tst_viewerwindow.moc"
