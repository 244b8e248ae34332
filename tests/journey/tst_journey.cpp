// A user's whole journey through Abissol Book, end to end: the real program
// on a private X server (Xvfb) under a real window manager (openbox), driven
// through XTest the way a user drives it: clicks at the windows' layout
// places, typing, access keys.
//
// The journey: start in a logbook folder that holds the sample profile and
// one dive recorded earlier; record a dive with accented texts and a
// decimal-comma depth; show it in the viewer and load it; print it (to the
// test printer when CUPS_SERVER and ABISSOL_TEST_PRINT_OUTPUT name one, else
// the program's PDF file); analyse; edit the equipment and the personal data;
// close the editors and the diver panel through their title bars; start the
// program again: on the same folder (the running copy comes to the front and
// the launch ends), on another folder (a copy beside it), with a UDDF file
// (the running copy imports it and tells), as the launcher does to show
// its failure, and while the running copy is stopped (the launch shows that
// it does not answer); reopen the panel; end with the door. Every file on disk is checked byte for byte
// (Windows-1252), the printed sheet through its text and colours, the windows
// through pixels of screenshots, and the main and entry windows' client areas
// through the X server: a window's place is its client area's top-left corner.
//
// Each stage is one test function, so a failure names its step; after a
// failure the later stages skip. Nothing is decided by a pause: a step waits
// until the program has answered a _NET_WM_PING sent after the step's input,
// that is until its event loop has handled that input; after a click, first
// until the window manager has answered a request sent after it, since
// openbox holds a press on a window back until it has handled it.
//
// A failure keeps, in the current folder (the test's build folder), the
// screenshots taken so far and one of the moment (journey-*.png), the
// program's output (journey-program.log), the X server's and the window
// manager's (journey-xvfb.log, journey-openbox.log) and the logbook folder
// (journey-logbook/). JOURNEY_SHOTS=1 keeps a screenshot of every step and
// the screenshots the steps took (journey-focus-mark.png, journey-message.png ...).

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

#include <csignal>

#include "ui/windownames.h"
#include "x11.h"

namespace win = ui::window;

namespace {

// ---- the windows the journey meets -------------------------------------------

// Title, and client area (place and size) in twips, of every window the
// journey meets. One pixel is 15 twips. A blank title bar shows a title of
// spaces; titles are compared without them.
struct WindowPlace {
    QString name;
    QString title;
    QRect twips;
    QRect pixels() const { return {twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15}; }
};

const QList<WindowPlace> Places{
    {win::Main, QStringLiteral("REGISTRO IMMERSIONI"), {45, 345, 9615, 6405}},
    {win::DiverPanel, QStringLiteral("PANNELLO DATI DIVER"), {60, 345, 9615, 6405}},
    {win::EquipmentEditor, QString(), {5100, 2355, 4605, 4350}},
    {win::PersonalEditor, QString(), {165, 300, 4920, 6420}},
    {win::DiveEntry, QStringLiteral("PANNELLO REGISTRAZIONE DATI IMMERSIONE"), {30, 315, 9615, 6435}},
    {win::DiveViewer, QStringLiteral("Pannello visualizzazione immersioni registrate"), {45, 345, 9615, 6390}},
    {win::Print, QStringLiteral("Printer Control"), {2010, 2160, 5040, 3240}},
    {win::Analysis, QString(), {60, 360, 9615, 6375}},
};

const WindowPlace& placeOf(const QString& form) {
    for (const WindowPlace& p : Places)
        if (p.name == form) return p;
    qFatal("the journey has no place for window %s", qPrintable(form));
}

const QString MessageTitle = QStringLiteral("Abissol Book");

// ---- expected bytes -------------------------------------------------------------

// One quoted record line, the texts' bytes unchanged.
QByteArray quotedLine(const QList<QByteArray>& texts) {
    QByteArray line;
    for (qsizetype i = 0; i < texts.size(); ++i) line += (i ? ",\"" : "\"") + texts[i] + '"';
    return line + "\r\n";
}

// One zoned print line: zones of 14 columns.
QByteArray zonedLine(const QList<QByteArray>& texts) {
    QByteArray line;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        line += texts[i];
        if (i + 1 < texts.size()) line += QByteArray(14 - line.size() % 14, ' ');
    }
    return line + "\r\n";
}

QList<QByteArray> latin1(const QStringList& texts) {
    QList<QByteArray> out;
    for (const QString& t : texts) out.append(t.toLatin1());
    return out;
}

// ---- pixels -----------------------------------------------------------------------

// Palette colours as the screen and the rendered sheet show them: yellow 14
// (255,255,0), red 4 (128,0,0) and the profile fill (255,0,0), cyan 3
// (0,128,128); text is black.
using Colour = std::function<bool(QRgb)>;
const Colour Yellow = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 90; };
const Colour Red = [](QRgb p) { return qRed(p) > 100 && qGreen(p) < 45 && qBlue(p) < 45; };
const Colour Cyan = [](QRgb p) {
    return qRed(p) < 60 && qGreen(p) > 90 && qBlue(p) > 90 && qAbs(qGreen(p) - qBlue(p)) < 25;
};
const Colour Dark = [](QRgb p) { return qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110; };

int count(const QImage& image, QRect area, const Colour& colour) {
    int n = 0;
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += colour(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// The rectangle's inner part in pixels, 3 px in from its edges.
QRect inside(QRect twips) {
    return {twips.x() / 15 + 3, twips.y() / 15 + 3, twips.width() / 15 - 6, twips.height() / 15 - 6};
}

// ---- the dive, the equipment, the personal data ---------------------------------------

const QString Site = QStringLiteral("Secca della Gaiola");
const QString Zone = QStringLiteral("Baia di Napoli");
const QString Date = QStringLiteral("12/08/2026");
const QString Sea = QStringLiteral("calmo");
const QString MaxDepth = QStringLiteral("18,5");
const QString Comment = QStringLiteral("Bella immersione, visti polpi e saraghi à è ì ò ù");
const QString Dive = QStringLiteral("gaiola");
// The dive's eleven boxes on the entry window, with what is typed into each.
struct Typed {
    QRect twips;
    QString text;
};
const QList<Typed> DiveTexts{
    {{2760, 240, 3015, 285}, Site}, {{2760, 600, 3015, 285}, Zone},     {{2760, 960, 1095, 285}, Date},
    {{2760, 1320, 1095, 285}, Sea}, {{2760, 1680, 1095, 285}, "15"},    {{8400, 240, 735, 285}, "24"},
    {{8400, 600, 735, 285}, "200"}, {{8400, 960, 735, 285}, "50"},      {{8400, 1320, 735, 285}, MaxDepth},
    {{8400, 1680, 735, 285}, "S"},  {{2760, 2400, 6735, 285}, Comment},
};
// Thirty depths, one every three minutes; "12,5" is typed with a decimal comma.
const QStringList Depths{"5", "9", "12,5", "15", "18", "18", "17", "16", "15", "14", "12", "12", "11", "10", "10",
                         "9", "8", "7",    "6",  "5",  "5",  "5",  "4",  "3",  "3",  "3",  "2",  "1",  "1",  "0"};

const QStringList Equipment{
    "Muta semistagna 7 mm",    "GAV taglia L",         "Erogatore Mares",      "Octopus giallo",
    "Primo stadio a membrana", "Primo stadio n°2 DIN", "Computer con bussola", "Maschera più chiara",
    "Pinne a scarpetta"};
// The last four certifications stay empty.
const QStringList Personal{"Mario Rossi",
                           "01/04/1980",
                           "Napoli / 081 555 1234",
                           "Open Water Diver",
                           "Advanced Open Water",
                           "Rescue Diver",
                           "Nitrox",
                           "Immersione profonda",
                           "Muta stagna",
                           "",
                           "",
                           "",
                           "",
                           "Sub dal 1998, brevetti CMAS e PADI: è così"};

} // namespace

class Journey : public QObject {
    Q_OBJECT

private:
    // ---- state -------------------------------------------------------------------
    QString m_out = QDir::currentPath();
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_book;
    QMap<QString, QByteArray> m_expected;
    bool m_toPrinter = false;
    QString m_sheet;
    QString m_display;
    QProcess m_xvfb;
    QProcess m_windowManager;
    QProcess m_program;
    QProcess m_beside;      // a copy on another logbook folder
    QStringList m_imported; // the dive files a later launch's UDDF file added
    std::unique_ptr<journey::X11> m_x;
    QMap<QString, journey::X11::Window> m_win; // each window as last found on screen
    QMap<QString, QImage> m_shots;             // by name, kept for a failure report
    bool m_failed = false;
    int m_step = 0;
    QElapsedTimer m_clock;

    // ---- windows -------------------------------------------------------------------
    // The windows of the program, or of another copy of it.
    QList<journey::X11::Window> programWindows(const QProcess* copy = nullptr) {
        if (!copy) copy = &m_program;
        return m_x && copy->state() == QProcess::Running ? m_x->windowsOf(copy->processId())
                                                         : QList<journey::X11::Window>{};
    }
    QList<journey::X11::Window> visibleWindows(const QProcess* copy = nullptr) {
        QList<journey::X11::Window> out;
        for (const auto& w : programWindows(copy))
            if (w.viewable) out.append(w);
        return out;
    }
    // The form's visible window, found by its title and its client size.
    std::optional<journey::X11::Window> find(const QString& form) {
        const WindowPlace& p = placeOf(form);
        for (const auto& w : visibleWindows())
            if (w.title.trimmed() == p.title && w.client.size() == p.pixels().size()) return w;
        return std::nullopt;
    }
    // A message box of the program, from the moment it is made: the program
    // makes it before it waits for OK, so it exists when the program next
    // answers a ping, mapped or not yet.
    bool messageUp() {
        for (const auto& w : programWindows())
            if (w.title == MessageTitle) return true;
        return false;
    }
    QString describeWindows() {
        QStringList lines;
        for (const auto& w : programWindows())
            lines << QStringLiteral("0x%1 %2,%3 %4x%5 %6 \"%7\"")
                         .arg(w.id, 0, 16)
                         .arg(w.client.x())
                         .arg(w.client.y())
                         .arg(w.client.width())
                         .arg(w.client.height())
                         .arg(w.viewable ? QStringLiteral("shown") : QStringLiteral("hidden"), w.title);
        return lines.join(u'\n');
    }

    // Waits until the form is on screen, has the keyboard focus (the program
    // makes the window it shows the active one) and the program has handled
    // everything up to then, its painting included. A message box on the way
    // fails. Empty when shown, else what went wrong.
    [[nodiscard]] QString shown(const QString& form) {
        QElapsedTimer clock;
        clock.start();
        std::optional<journey::X11::Window> w;
        while (clock.elapsed() < 10000) {
            if (m_program.state() != QProcess::Running)
                return QStringLiteral("the program has ended, %1").arg(howEnded(m_program));
            if (messageUp()) return QStringLiteral("a message box appeared instead of %1").arg(form);
            w = find(form);
            if (w && m_x->focus() == w->id) {
                m_win[form] = *w;
                // Painted too: the program has handled the window's exposure.
                return settled(form);
            }
            QTest::qWait(20);
        }
        if (!w) {
            const QString windows = describeWindows(); // as they were, before the questions below
            return QStringLiteral("%1 (\"%2\", %3 x %4 px) did not appear; the program's windows:\n%5\n%6")
                .arg(form, placeOf(form).title)
                .arg(placeOf(form).pixels().width())
                .arg(placeOf(form).pixels().height())
                .arg(windows, whoAnswers());
        }
        return QStringLiteral("%1 is shown but does not have the keyboard focus\n%2").arg(form, whoAnswers());
    }

    // How a copy of the program that has ended went.
    static QString howEnded(const QProcess& copy) {
        return copy.exitStatus() == QProcess::CrashExit ? QStringLiteral("ended by a signal")
                                                        : QStringLiteral("status %1").arg(copy.exitCode());
    }

    // Whether the window manager and the program still come round to what
    // they are sent: which of the two a window that does not come waits for.
    QString whoAnswers() {
        const QString wm = m_windowManager.state() != QProcess::Running ? QStringLiteral("has ended")
                           : m_x->windowManagerSettled(2000)            ? QStringLiteral("answers")
                                                                        : QStringLiteral("does not answer in 2 s");
        QString program = QStringLiteral("has no window to ask");
        const QList<journey::X11::Window> windows = programWindows();
        if (m_program.state() != QProcess::Running)
            program = QStringLiteral("has ended, %1").arg(howEnded(m_program));
        else if (!windows.isEmpty())
            program = m_x->ping(windows.first().id, 2000) ? QStringLiteral("answers")
                                                          : QStringLiteral("does not answer in 2 s");
        return QStringLiteral("the window manager %1; the program %2").arg(wm, program);
    }

    // Waits until the window last found for the form has left the screen.
    [[nodiscard]] QString gone(const QString& form) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            bool there = false;
            for (const auto& w : visibleWindows()) there = there || w.id == m_win.value(form).id;
            if (!there) return {};
            QTest::qWait(20);
        }
        return QStringLiteral("%1 is still on screen").arg(form);
    }

    // Until the program has handled everything sent so far: three pings in a
    // row, each sent after the answer to the one before. The first answer
    // can come from the pass of the event loop that read the input; the
    // input's handlers (and a message box they make) run before the loop
    // reads the next ping, and what they paint is sent before its answer.
    [[nodiscard]] QString settled(const QString& form) {
        for (int i = 0; i < 3; ++i)
            if (!m_x->ping(m_win.value(form).id, 10000))
                return messageUp() ? QString() : QStringLiteral("the program does not answer (%1)").arg(form);
        return {};
    }

    // Once the program has handled the last input: no message box.
    [[nodiscard]] QString noMessage(const QString& form) {
        const QString late = settled(form);
        if (!late.isEmpty()) return late;
        return messageUp() ? QStringLiteral("a message box appeared") : QString();
    }

    // Waits for a message box (of the program, or of another copy), presses
    // its OK with Return, waits until it is gone. `shotName`, when given,
    // keeps a screenshot of the box first.
    [[nodiscard]] QString dismissMessage(const QProcess* copy = nullptr, const QString& shotName = {}) {
        QElapsedTimer clock;
        clock.start();
        std::optional<journey::X11::Window> box;
        while (!box && clock.elapsed() < 10000) {
            for (const auto& w : visibleWindows(copy))
                if (w.title == MessageTitle) box = w;
            if (!box) QTest::qWait(20);
        }
        if (!box) return QStringLiteral("no message box appeared");
        while (m_x->focus() != box->id && clock.elapsed() < 13000) QTest::qWait(20);
        if (m_x->focus() != box->id) return QStringLiteral("the message box does not have the keyboard focus");
        if (!shotName.isEmpty()) {
            if (!m_x->ping(box->id, 10000)) return QStringLiteral("the message box does not answer");
            shot(shotName);
        }
        m_x->key(QStringLiteral("Return"));
        clock.restart();
        const auto up = [&] {
            for (const auto& w : programWindows(copy))
                if (w.id == box->id) return true;
            return false;
        };
        while (up() && clock.elapsed() < 5000) QTest::qWait(20);
        return up() ? QStringLiteral("the message box did not close") : QString();
    }

    // The environment every copy of the program runs in.
    QProcessEnvironment programEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_FATAL_WARNINGS"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No session bus: the program has no use for one, and without an address
        // the D-Bus library would try to start one through the X server.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_work->filePath(QStringLiteral("no-session-bus")));
        // The journey's own runtime folder: where the copy on a logbook
        // folder is found, apart from any other run's.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_work->filePath(QStringLiteral("runtime")));
        return env;
    }

    // Another launch of the program, as a second start from the menu or a
    // file manager's: in `folder`, its output in journey-<name>.log.
    void launch(QProcess& copy, const QString& folder, const QString& name, const QStringList& args = {}) {
        copy.setProcessEnvironment(programEnvironment());
        copy.setWorkingDirectory(folder);
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.setStandardOutputFile(QStringLiteral("%1/journey-%2.log").arg(m_out, name));
        copy.start(QStringLiteral(ABISSOL_PROGRAM), args);
    }

    // Waits until the launch has ended: empty when with `status`.
    [[nodiscard]] static QString endsWith(QProcess& copy, int status) {
        if (!copy.waitForFinished(10000)) return QStringLiteral("the launch has not ended after 10 s");
        if (copy.exitStatus() != QProcess::NormalExit) return QStringLiteral("the launch crashed");
        if (copy.exitCode() != status)
            return QStringLiteral("the launch ended with status %1, not %2").arg(copy.exitCode()).arg(status);
        return {};
    }

    // Waits until a rectangle (pixels of the form's client area) shows the
    // colour; a message box on the way fails.
    [[nodiscard]] QString waitForPixels(const QString& form, QRect px, const Colour& colour) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (messageUp()) return QStringLiteral("a message box appeared");
            if (countIn(m_x->grab(), form, px, colour) > 0) return {};
            QTest::qWait(20);
        }
        return QStringLiteral("nothing appeared in (%1, %2, %3, %4) of %5")
            .arg(px.x())
            .arg(px.y())
            .arg(px.width())
            .arg(px.height())
            .arg(form);
    }

    // The form's client area as last found on screen.
    QPoint origin(const QString& form) { return m_win.value(form).client.topLeft(); }

    // Clicks the middle of a rectangle in twips of the form's client area.
    [[nodiscard]] QString click(const QString& form, QRect twips) {
        return clickAt(form, {(twips.x() + twips.width() / 2) / 15, (twips.y() + twips.height() / 2) / 15});
    }
    // Clicks a point given in pixels of the form's client area. The window
    // manager hands the press on to the program once it has focused and
    // raised the window, and keys typed before then would go to the box
    // that had the focus: the click is over when the window manager has
    // handled it and the program then everything up to it.
    [[nodiscard]] QString clickAt(const QString& form, QPoint px) {
        m_x->click(origin(form) + px);
        if (!m_x->windowManagerSettled(10000))
            return QStringLiteral("the window manager does not answer (a click on %1)").arg(form);
        return settled(form);
    }
    // Clicks into a text box and types.
    [[nodiscard]] QString typeInto(const QString& form, QRect twips, const QString& text) {
        const QString clicked = click(form, twips);
        if (!clicked.isEmpty()) return clicked;
        if (!text.isEmpty() && !m_x->type(text)) return QStringLiteral("\"%1\" has a letter on no key").arg(text);
        return settled(form);
    }
    // Presses keys (access keys as alt+letter) with the form active.
    [[nodiscard]] QString keys(const QString& form, const QString& combination) {
        if (!m_x->key(combination)) return QStringLiteral("no key %1").arg(combination);
        return settled(form);
    }

    // ---- pixels ----------------------------------------------------------------------
    QImage shot(const QString& name) {
        const QImage image = m_x->grab();
        m_shots.insert(name, image);
        return image;
    }
    // How many pixels of a rectangle (in pixels of the form's client area) have the colour.
    int countIn(const QImage& image, const QString& form, QRect px, const Colour& colour) {
        return count(image, px.translated(origin(form)), colour);
    }
    // The largest x (in the client area) of a pixel of the colour; -1 when none has it.
    int rightmost(const QImage& image, const QString& form, QRect px, const Colour& colour) {
        int m = -1;
        const QRect area = px.translated(origin(form)) & image.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (colour(image.pixel(x, y))) m = qMax(m, x - origin(form).x());
        return m;
    }
    // What Tab did to the focus mark of a toolbar picture (a rectangle in
    // twips of the form's client area) between two screenshots: "gained",
    // "lost", "none" (no change), or what else changed. The mark is every
    // other pixel of a rectangle 3 pixels inside the picture's edge.
    QString focusMarkChange(const QImage& before, const QImage& after, const QString& form, QRect twips) {
        const QRect px =
            QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15).translated(origin(form));
        const QRect mark = px.adjusted(3, 3, -3, -3);
        int onMark = 0, elsewhere = 0;
        for (int y = px.top(); y <= px.bottom(); ++y)
            for (int x = px.left(); x <= px.right(); ++x) {
                if (before.pixel(x, y) == after.pixel(x, y)) continue;
                const bool edge = mark.contains(x, y) &&
                                  (x == mark.left() || x == mark.right() || y == mark.top() || y == mark.bottom());
                ++(edge ? onMark : elsewhere);
            }
        if (elsewhere > 0) return QStringLiteral("%1 pixels changed off the mark").arg(elsewhere);
        if (onMark == 0) return QStringLiteral("none");
        // Gained or lost: the darker of the two pictures along the edge has the dots on light
        // parts, so compare the number of the edge's pixels that are nearly black.
        int darkBefore = 0, darkAfter = 0;
        for (int y = mark.top(); y <= mark.bottom(); ++y)
            for (int x = mark.left(); x <= mark.right(); ++x) {
                if (!(x == mark.left() || x == mark.right() || y == mark.top() || y == mark.bottom())) continue;
                darkBefore += qGray(before.pixel(x, y)) < 64 ? 1 : 0;
                darkAfter += qGray(after.pixel(x, y)) < 64 ? 1 : 0;
            }
        if (onMark < (mark.width() + mark.height()) / 2)
            return QStringLiteral("only %1 pixels of the mark changed").arg(onMark);
        return darkAfter > darkBefore ? QStringLiteral("gained") : QStringLiteral("lost");
    }

    // Two text boxes (rectangles in twips) show the same text: their inner
    // parts, as wide and high as the smaller one's, are the same pixels. Boxes
    // of one font and one background show one text alike, whichever window
    // holds them. Empty when they do.
    [[nodiscard]] QString sameText(const QString& what, const QImage& a, const QString& formA, QRect boxA,
                                   const QImage& b, const QString& formB, QRect boxB) {
        const QSize size(qMin(boxA.width(), boxB.width()) / 15 - 6, qMin(boxA.height(), boxB.height()) / 15 - 6);
        const QRect ra(inside(boxA).topLeft() + origin(formA), size);
        const QRect rb(inside(boxB).topLeft() + origin(formB), size);
        const QImage pa = a.copy(ra), pb = b.copy(rb);
        if (pa.isNull() || pb.isNull()) return QStringLiteral("no pixels of %1").arg(what);
        int differ = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) differ += pa.pixel(x, y) != pb.pixel(x, y) ? 1 : 0;
        return differ == 0 ? QString()
                           : QStringLiteral("%1: %2 does not show the text that %3 shows (%4 pixels differ)")
                                 .arg(what, formB, formA)
                                 .arg(differ);
    }

    // ---- files ----------------------------------------------------------------------
    QByteArray bookBytes(const QString& name) const {
        QFile f(m_book + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The logbook file holds the expected bytes. Empty when it does.
    [[nodiscard]] QString expectFile(const QString& name) const {
        if (!QFileInfo::exists(m_book + u'/' + name)) return QStringLiteral("%1 was not written").arg(name);
        const QByteArray found = bookBytes(name);
        if (found != m_expected.value(name))
            return QStringLiteral("%1 is not as expected:\n  expected %2\n  found    %3")
                .arg(name, QString::fromLatin1(m_expected.value(name).toPercentEncoding(" ,.:/\"")),
                     QString::fromLatin1(found.toPercentEncoding(" ,.:/\"")));
        return {};
    }
    // Waits until the logbook file holds the expected bytes (the program
    // writes it in a handler, maybe after the last ping), then checks it.
    [[nodiscard]] QString waitFile(const QString& name) {
        QElapsedTimer clock;
        clock.start();
        while (bookBytes(name) != m_expected.value(name) && clock.elapsed() < 10000) QTest::qWait(20);
        return expectFile(name);
    }
    void expect(const QString& name, const QByteArray& bytes) { m_expected.insert(name, bytes); }

    static QByteArray run(const QString& program, const QStringList& args, int* status = nullptr) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
            if (status) *status = -1;
            return {};
        }
        if (status) *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return p.readAllStandardOutput();
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startXServerAndWindowManager();
    void startProgram();
    void mainWindowClientArea();
    void newDiveWindow();
    void entryWindowClientArea();
    void typeDiveTexts();
    void typeDepths();
    void saveDive();
    void backToMainWindow();
    void openViewer();
    void loadDive();
    void openPrintWindow();
    void printInColour();
    void printedSheet();
    void openAnalysis();
    void analyse();
    void openDiverPanel();
    void saveEquipment();
    void panelKeepsWhatItRead();
    void savePersonalData();
    void closeDiverWindowsThroughTitleBars();
    void secondLaunchBringsMainWindowToFront();
    void launchOnAnotherFolderRunsBeside();
    void secondLaunchWithFileImports();
    void launcherFailureShown();
    void stoppedCopyIsShown();
    void reopenedPanelShowsTheNewData();
    void placeholderFromTheKeyboard();
    void exitThroughTheDoor();
    void nothingElseWritten();
};

// The logbook before the journey: the sample profile and one dive recorded
// earlier, which must come out of the journey untouched; and the bytes every
// file must hold at the end.
void Journey::initTestCase() {
    m_clock.start();
    for (const char* tool : {"Xvfb", "openbox", "pdftotext", "pdftoppm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
    QVERIFY2(QFileInfo(QStringLiteral(ABISSOL_PROGRAM)).isExecutable(), ABISSOL_PROGRAM);

    m_work = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("abissol-journey.XXXXXX")));
    QVERIFY(m_work->isValid());
    m_book = m_work->filePath(QStringLiteral("logbook"));
    QVERIFY(QDir().mkpath(m_book));
    QVERIFY(QDir().mkdir(m_work->filePath(QStringLiteral("runtime"))));
    QVERIFY(QFile::setPermissions(m_work->filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    for (const QString& old :
         QDir(m_out).entryList({QStringLiteral("journey-*.png"), QStringLiteral("journey-xvfb.log"),
                                QStringLiteral("journey-openbox.log")}))
        QFile::remove(old);
    QDir(m_out + QStringLiteral("/journey-logbook")).removeRecursively();

    QFile sample(QStringLiteral(ABISSOL_SAMPLE));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    expect(QStringLiteral("napoli.num"), sample.readAll());
    expect(QStringLiteral("ustica.dat"),
           quotedLine({"Isola di Ustica", "Punta Gavazzi", "03/07/2025", "agitato", "25", "26", "200", "60", "32", "N",
                       "Corrente forte, cernia in tana sotto l'arco"}));
    QList<QByteArray> ustica{"8", "15", "22", "28", "32", "30", "25", "20", "12", "6"};
    while (ustica.size() < 30) ustica.append(QByteArray());
    expect(QStringLiteral("ustica.grf"), zonedLine(ustica));
    for (const QString& name :
         {QStringLiteral("napoli.num"), QStringLiteral("ustica.dat"), QStringLiteral("ustica.grf")}) {
        QFile f(m_book + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(m_expected.value(name)) == m_expected.value(name).size());
    }

    // The new dive as the files must hold it (Windows-1252 bytes spelled out).
    QStringList fields;
    for (const Typed& t : DiveTexts) fields << t.text;
    QList<QByteArray> data = latin1(fields);
    data[10] = "Bella immersione, visti polpi e saraghi \xe0 \xe8 \xec \xf2 \xf9";
    expect(Dive + QStringLiteral(".dat"), quotedLine(data));
    QStringList saved = Depths;
    saved[2] = QStringLiteral("12.5");
    expect(Dive + QStringLiteral(".grf"), zonedLine(latin1(saved)));
    expect(QStringLiteral("filstamp"), quotedLine({(Dive + QStringLiteral(".dat")).toLatin1()}));
    QList<QByteArray> equipment = latin1(Equipment);
    equipment[5] = "Primo stadio n\xb0"
                   "2 DIN";
    equipment[7] = "Maschera pi\xf9 chiara";
    expect(QStringLiteral("attrezza.dot"), quotedLine(equipment));
    QList<QByteArray> personal = latin1(Personal);
    personal[13] = "Sub dal 1998, brevetti CMAS e PADI: \xe8 cos\xec";
    expect(QStringLiteral("datiper.dot"), quotedLine(personal));

    // The printer: the test server when the environment names one, else the
    // program's PDF file beside the dives. A server address that leads
    // nowhere keeps any other printer out of it.
    m_toPrinter =
        !qEnvironmentVariableIsEmpty("CUPS_SERVER") && !qEnvironmentVariableIsEmpty("ABISSOL_TEST_PRINT_OUTPUT");
    if (m_toPrinter) {
        m_sheet = qEnvironmentVariable("ABISSOL_TEST_PRINT_OUTPUT");
        qInfo("printing to the test printer (%s), sheet in %s", qPrintable(qEnvironmentVariable("CUPS_SERVER")),
              qPrintable(m_sheet));
    } else {
        qputenv("CUPS_SERVER", m_work->filePath(QStringLiteral("no-print-server.sock")).toLocal8Bit());
        m_sheet = m_book + u'/' + Dive + QStringLiteral(".pdf");
        qInfo("no test printer: the sheet is expected in %s.pdf", qPrintable(Dive));
    }
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
}

void Journey::init() {
    if (m_failed) QSKIP("an earlier step failed");
    ++m_step;
    qInfo("[%5.1f s] %s", m_clock.elapsed() / 1000.0, QTest::currentTestFunction());
}

void Journey::cleanup() {
    const QString step = QString::fromLatin1(QTest::currentTestFunction());
    if (m_x && qEnvironmentVariable("JOURNEY_SHOTS") == QLatin1String("1"))
        m_x->grab().save(QStringLiteral("%1/journey-%2-%3.png").arg(m_out).arg(m_step, 2, 10, QChar(u'0')).arg(step));
    if (!QTest::currentTestFailed()) return;
    m_failed = true;
    qWarning("FAILED in step %s", qPrintable(step));
    if (m_x) {
        m_x->grab().save(m_out + QStringLiteral("/journey-failure.png"));
        qWarning("  screenshot: %s/journey-failure.png", qPrintable(m_out));
        for (auto it = m_shots.cbegin(); it != m_shots.cend(); ++it)
            it.value().save(QStringLiteral("%1/journey-%2.png").arg(m_out, it.key()));
        qWarning("  windows of the program:\n%s", qPrintable(describeWindows()));
    }
    QFile log(m_out + QStringLiteral("/journey-program.log"));
    if (log.open(QIODevice::ReadOnly))
        qWarning("  program output (%s):\n%s", qPrintable(log.fileName()),
                 qPrintable(QString::fromLocal8Bit(log.readAll().right(3000))));
    qWarning("  logbook folder (kept in %s/journey-logbook): %s", qPrintable(m_out),
             qPrintable(QDir(m_book).entryList(QDir::Files | QDir::Hidden).join(u' ')));
}

void Journey::cleanupTestCase() {
    if (qEnvironmentVariable("JOURNEY_SHOTS") == QLatin1String("1"))
        for (auto it = m_shots.cbegin(); it != m_shots.cend(); ++it)
            it.value().save(QStringLiteral("%1/journey-%2.png").arg(m_out, it.key()));
    m_x.reset(); // before its server goes
    for (QProcess* p : {&m_beside, &m_program, &m_windowManager, &m_xvfb}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    if (m_failed && m_work) {
        // What the X server and the window manager said.
        for (const QString& log : {QStringLiteral("xvfb.log"), QStringLiteral("openbox.log")})
            QFile::copy(m_work->filePath(log), m_out + QStringLiteral("/journey-") + log);
    }
    if (m_failed && !m_book.isEmpty()) {
        const QString keep = m_out + QStringLiteral("/journey-logbook");
        QDir().mkpath(keep);
        for (const QString& name : QDir(m_book).entryList(QDir::Files | QDir::Hidden))
            QFile::copy(m_book + u'/' + name, keep + u'/' + name);
    }
    qInfo("journey %s in %.1f s", m_failed ? "failed" : "done", m_clock.elapsed() / 1000.0);
}

void Journey::startXServerAndWindowManager() {
    // -displayfd: the server takes the first free display number and writes
    // it out once it takes clients, so parallel runs never collide.
    m_xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    m_xvfb.setStandardErrorFile(m_work->filePath(QStringLiteral("xvfb.log")));
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-noreset")});
    QVERIFY2(m_xvfb.waitForStarted(10000), "Xvfb does not start");
    QElapsedTimer clock;
    clock.start();
    QByteArray number;
    while (!number.endsWith('\n') && m_xvfb.state() == QProcess::Running && clock.elapsed() < 15000) {
        m_xvfb.waitForReadyRead(100);
        number += m_xvfb.readAllStandardOutput();
    }
    QVERIFY2(number.endsWith('\n'), "Xvfb does not take clients (its log is xvfb.log in the work folder)");
    m_display = u':' + QString::fromLatin1(number.trimmed());
    qInfo("DISPLAY=%s", qPrintable(m_display));
    m_x = std::make_unique<journey::X11>(m_display);
    QVERIFY2(m_x->isOpen(), "cannot open the journey's display");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    m_windowManager.setStandardOutputFile(m_work->filePath(QStringLiteral("openbox.log")));
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(m_windowManager.waitForStarted(10000), "openbox does not start");
    clock.restart();
    while (!m_x->hasWindowManager() && m_windowManager.state() == QProcess::Running && clock.elapsed() < 10000)
        QTest::qWait(20);
    QVERIFY2(m_x->hasWindowManager(), "openbox does not manage the display");
    // openbox names itself before it has finished starting, and what
    // reaches it before then (the keyboard map below, the program's first
    // window) can wait in its queue until something else comes: the journey
    // goes on once it answers.
    QVERIFY2(m_x->windowManagerSettled(10000), "openbox does not answer");

    // The letters typed below that a US keyboard map lacks get keys of their
    // own before the program reads the map.
    QCOMPARE(m_x->bind({"agrave", "egrave", "igrave", "ograve", "ugrave", "degree"}), QString());
}

void Journey::startProgram() {
    m_program.setProcessEnvironment(programEnvironment());
    m_program.setWorkingDirectory(m_book);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    m_program.setStandardOutputFile(m_out + QStringLiteral("/journey-program.log"));
    m_program.start(QStringLiteral(ABISSOL_PROGRAM), {});
    QVERIFY2(m_program.waitForStarted(10000), "the program does not start");
    QCOMPARE(shown(win::Main), QString());
    QCOMPARE(visibleWindows().size(), 1);
    // The sample profile's chart: the red start circle at (340, 2500).
    const QImage s = shot(QStringLiteral("start"));
    QVERIFY2(countIn(s, win::Main, {20, 163, 5, 5}, Red) > 0, "the main window shows no sample profile");
}

// A window's place is its client area's top-left corner, under a window
// manager too: the X server says where the client area is.
void Journey::mainWindowClientArea() {
    const QRect want = placeOf(win::Main).pixels();
    const QRect found = m_win.value(win::Main).client;
    qInfo("client area at (%d, %d), %d x %d px", found.x(), found.y(), found.width(), found.height());
    QVERIFY2(qAbs(found.x() - want.x()) <= 1 && qAbs(found.y() - want.y()) <= 1,
             qPrintable(QStringLiteral("the main window's client area is at (%1, %2), not at (%3, %4)")
                            .arg(found.x())
                            .arg(found.y())
                            .arg(want.x())
                            .arg(want.y())));
}

// From the keyboard: Tab from "Mostra", where the window opens with the
// focus, to "Nuova", whose picture then shows the dotted focus mark inside
// its frame; Return presses it.
void Journey::newDiveWindow() {
    const QImage before = m_shots.value(QStringLiteral("start"));
    QCOMPARE(keys(win::Main, QStringLiteral("Tab")), QString());
    const QImage after = shot(QStringLiteral("focus-mark"));
    const auto markChange = [&](QRect twips) { return focusMarkChange(before, after, win::Main, twips); };
    QCOMPARE(markChange({2280, 120, 495, 495}), QStringLiteral("gained")); // "Nuova"
    QCOMPARE(markChange({3240, 120, 495, 495}), QStringLiteral("lost"));   // "Mostra"
    QCOMPARE(keys(win::Main, QStringLiteral("Return")), QString());
    QCOMPARE(shown(win::DiveEntry), QString());
}

void Journey::entryWindowClientArea() {
    const QRect want = placeOf(win::DiveEntry).pixels();
    const QRect found = m_win.value(win::DiveEntry).client;
    qInfo("client area at (%d, %d), %d x %d px", found.x(), found.y(), found.width(), found.height());
    QVERIFY2(qAbs(found.x() - want.x()) <= 1 && qAbs(found.y() - want.y()) <= 1,
             qPrintable(QStringLiteral("the entry window's client area is at (%1, %2), not at (%3, %4)")
                            .arg(found.x())
                            .arg(found.y())
                            .arg(want.x())
                            .arg(want.y())));
}

void Journey::typeDiveTexts() {
    for (const Typed& t : DiveTexts) QCOMPARE(typeInto(win::DiveEntry, t.twips, t.text), QString());
}

void Journey::typeDepths() {
    for (int k = 0; k < 30; ++k)
        QCOMPARE(typeInto(win::DiveEntry, {720 + 600 * (k % 15), k < 15 ? 4560 : 5400, 375, 285}, Depths[k]),
                 QString());
}

// The dive name, then Alt+S (" &Salva").
void Journey::saveDive() {
    QCOMPARE(typeInto(win::DiveEntry, {1920, 6000, 2535, 285}, Dive), QString());
    shot(QStringLiteral("entry"));
    QCOMPARE(keys(win::DiveEntry, QStringLiteral("alt+s")), QString());
    QCOMPARE(waitFile(Dive + QStringLiteral(".dat")), QString());
    QCOMPARE(waitFile(Dive + QStringLiteral(".grf")), QString());
    QCOMPARE(noMessage(win::DiveEntry), QString());
}

// Alt+E ("&Exit"): the main window.
void Journey::backToMainWindow() {
    QCOMPARE(keys(win::DiveEntry, QStringLiteral("alt+e")), QString());
    QCOMPARE(shown(win::Main), QString());
}

// "Mostra": the dive viewer.
void Journey::openViewer() {
    QCOMPARE(click(win::Main, {3240, 120, 495, 495}), QString());
    QCOMPARE(shown(win::DiveViewer), QString());
}

// The dive selected in the list, Alt+C (" &Carica"): the viewer shows the
// dive's texts as they were typed and its profile.
void Journey::loadDive() {
    QCOMPARE(click(win::DiveViewer, {1920, 6000, 2295, 225}), QString());
    QCOMPARE(keys(win::DiveViewer, QStringLiteral("alt+c")), QString());
    QCOMPARE(waitFile(QStringLiteral("filstamp")), QString());
    QCOMPARE(noMessage(win::DiveViewer), QString());
    const QImage s = shot(QStringLiteral("viewer"));
    // Samples of the chart, in the viewer's units (9615 x 6405 over 641 x 426 px):
    // minute 12 (15 m) and minute 15 (18 m); 12,5 read as two values would move them.
    for (const auto& [k, depth] : {std::pair{3, 15}, std::pair{4, 18}, std::pair{9, 14}}) {
        const int x = (340 + 300 * (k + 1)) / 15;
        const int y = (2500 + 50 * depth) * 6390 / 6405 / 15;
        QVERIFY2(countIn(s, win::DiveViewer, {x - 2, y - 2, 5, 5}, Red) > 0,
                 qPrintable(QStringLiteral("the viewer's chart has no sample point at minute %1, %2 m")
                                .arg(3 * (k + 1))
                                .arg(depth)));
    }
    const QImage entry = m_shots.value(QStringLiteral("entry"));
    QCOMPARE(sameText(QStringLiteral("the site"), entry, win::DiveEntry, {2760, 240, 3015, 285}, s, win::DiveViewer,
                      {2160, 120, 3255, 285}),
             QString());
    QCOMPARE(sameText(QStringLiteral("the date"), entry, win::DiveEntry, {2760, 960, 1095, 285}, s, win::DiveViewer,
                      {2160, 840, 1095, 285}),
             QString());
    QCOMPARE(sameText(QStringLiteral("the maximum depth"), entry, win::DiveEntry, {8400, 1320, 735, 285}, s,
                      win::DiveViewer, {8280, 1200, 975, 285}),
             QString());
    QCOMPARE(sameText(QStringLiteral("the comments"), entry, win::DiveEntry, {2760, 2400, 6735, 285}, s,
                      win::DiveViewer, {2160, 1920, 7335, 285}),
             QString());
}

// Alt+S ("&Stampa"): the print window.
void Journey::openPrintWindow() {
    QCOMPARE(keys(win::DiveViewer, QStringLiteral("alt+s")), QString());
    QCOMPARE(shown(win::Print), QString());
}

// "Colore" and "Alta", then Alt+S ("&Stampa").
void Journey::printInColour() {
    // Option buttons react on their round mark and caption: click just right of the mark's left edge.
    QCOMPARE(clickAt(win::Print, {3000 / 15 + 7, (2040 + 127) / 15}), QString());
    QCOMPARE(clickAt(win::Print, {240 / 15 + 7, (1200 + 127) / 15}), QString());
    shot(QStringLiteral("options"));
    QFile::remove(m_sheet); // each job replaces the file; the one made now is the one to read
    QCOMPARE(keys(win::Print, QStringLiteral("alt+s")), QString());
    if (!m_toPrinter) QCOMPARE(dismissMessage(), QString()); // where the PDF file went
    QCOMPARE(shown(win::DiveViewer), QString());
    QCOMPARE(noMessage(win::DiveViewer), QString());
}

// The sheet holds the dive's texts and labels, its chart in colour: frame
// and grid cyan, the profile red.
void Journey::printedSheet() {
    const auto complete = [this] {
        QFile f(m_sheet);
        if (!f.open(QIODevice::ReadOnly) || f.size() < 8) return false;
        f.seek(f.size() - 7);
        if (!f.readAll().trimmed().endsWith("%%EOF")) return false;
        return !m_toPrinter || run(QStringLiteral("lpstat"), {QStringLiteral("-o")}).trimmed().isEmpty();
    };
    QElapsedTimer clock;
    clock.start();
    while (!complete() && clock.elapsed() < 30000) QTest::qWait(100);
    QVERIFY2(complete(), qPrintable(QStringLiteral("no sheet in %1").arg(m_sheet)));
    QFile sheet(m_sheet);
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    QVERIFY2(sheet.read(4) == "%PDF", "the sheet is not a PDF");
    int status = 0;
    const QString text = QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_sheet, QStringLiteral("-")}, &status));
    QCOMPARE(status, 0);
    QString words = text;
    words.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    for (const QString& needle : {Site,
                                  Zone,
                                  Date,
                                  Sea,
                                  MaxDepth,
                                  Comment,
                                  QStringLiteral("Data immersione :"),
                                  QStringLiteral("Località immersione :"),
                                  QStringLiteral("Zona immersione :"),
                                  QStringLiteral("Mare calmo/agitato :"),
                                  QStringLiteral("Visibilità in acqua mt :"),
                                  QStringLiteral("Commenti uscita :"),
                                  QStringLiteral("Temperatura acqua :"),
                                  QStringLiteral("Aria bombola inizio :"),
                                  QStringLiteral("Aria bombola fine :"),
                                  QStringLiteral("Max profondità mt :"),
                                  QStringLiteral("Sosta sicurezza S/N :"),
                                  QStringLiteral("Firma diver"),
                                  QStringLiteral("Certificato Diving"),
                                  QStringLiteral("Time"),
                                  QStringLiteral("mt")})
        QVERIFY2(words.contains(needle),
                 qPrintable(QStringLiteral("the printed sheet lacks \"%1\"; it reads:\n%2").arg(needle, text)));
    const QString png = m_work->filePath(QStringLiteral("sheet"));
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), QStringLiteral("-singlefile"), m_sheet,
         png},
        &status);
    QCOMPARE(status, 0);
    const QImage page(png + QStringLiteral(".png"));
    QVERIFY2(!page.isNull(), "pdftoppm made no picture of the sheet");
    m_shots.insert(QStringLiteral("sheet"), page);
    const int red = count(page, page.rect(), Red), cyan = count(page, page.rect(), Cyan);
    QVERIFY2(
        red > 0 && cyan > 0,
        qPrintable(QStringLiteral("the sheet's chart is not in colour (red %1, cyan %2 pixels)").arg(red).arg(cyan)));
}

// "&Elimina" and "&Exit" share the access key E in the viewer: Alt+E only
// moves the focus between them, so the user clicks "&Exit"; then "Analizza".
void Journey::openAnalysis() {
    QCOMPARE(click(win::DiveViewer, {8520, 6000, 975, 255}), QString());
    QCOMPARE(shown(win::Main), QString());
    QCOMPARE(click(win::Main, {4200, 120, 495, 495}), QString());
    QCOMPARE(shown(win::Analysis), QString());
    const QImage s = shot(QStringLiteral("analysis-empty"));
    QVERIFY2(countIn(s, win::Analysis, inside({6360, 960, 735, 255}), Dark) == 0,
             "the dive count is filled before any analysis");
    QVERIFY2(countIn(s, win::Analysis, {53, 66, 313, 306}, Yellow) == 0, "the empty chart already has bars");
}

// Tab from "&Exit" to "&Analizza", Return: captions filled, bars as long as
// the band minutes.
void Journey::analyse() {
    QCOMPARE(keys(win::Analysis, QStringLiteral("Tab")), QString());
    QCOMPARE(keys(win::Analysis, QStringLiteral("Return")), QString());
    QCOMPARE(waitForPixels(win::Analysis, inside({6360, 960, 735, 255}), Dark), QString());
    QCOMPARE(noMessage(win::Analysis), QString());
    const QImage s = shot(QStringLiteral("analysis"));
    for (const auto& [twips, what] :
         {std::pair{QRect(6360, 960, 735, 255), "dive count"}, std::pair{QRect(7200, 4440, 1215, 255), "total air"},
          std::pair{QRect(6360, 5280, 1335, 255), "total hours"}})
        QVERIFY2(countIn(s, win::Analysis, inside(twips), Dark) > 0,
                 qPrintable(QStringLiteral("the %1 caption is empty").arg(what)));
    // Band minutes over both profiles (gaiola and ustica): 54 (the ascent and
    // the safety stop from 9 m up count in band 1), 24, 21, 6, 6, 6 and 0 for
    // bands 7 to 11. The longest bar ends on the frame (5500); a bar of m
    // minutes ends at 800 + 4700 m / 54. Rows in the window's units.
    const int minutes[11] = {54, 24, 21, 6, 6, 6, 0, 0, 0, 0, 0};
    for (int k = 0; k < 11; ++k) {
        const int top = (1200 + 400 * k + 150) * 6375 / 6405 / 15;
        const int bottom = (1200 + 400 * k + 195) * 6375 / 6405 / 15;
        const int end = rightmost(s, win::Analysis, {40, top, 340, bottom - top + 1}, Yellow);
        if (minutes[k] == 0) {
            QVERIFY2(end <= 800 / 15 + 2,
                     qPrintable(QStringLiteral("band %1 has a bar (to x %2 px) but no minutes").arg(k + 1).arg(end)));
        } else {
            const int want = (800 + 4700 * minutes[k] / 54) / 15;
            QVERIFY2(end >= want - 4 && end <= want + 2,
                     qPrintable(QStringLiteral("the bar of band %1 ends at x %2 px, not at about %3 px (%4 minutes)")
                                    .arg(k + 1)
                                    .arg(end)
                                    .arg(want)
                                    .arg(minutes[k])));
        }
    }
}

// Alt+E ("&Exit"), "Diver": the diver panel, with no equipment yet.
void Journey::openDiverPanel() {
    QCOMPARE(keys(win::Analysis, QStringLiteral("alt+e")), QString());
    QCOMPARE(shown(win::Main), QString());
    QCOMPARE(click(win::Main, {1320, 120, 495, 495}), QString());
    QCOMPARE(shown(win::DiverPanel), QString());
    const QImage s = shot(QStringLiteral("panel-first"));
    QVERIFY2(countIn(s, win::DiverPanel, inside({2160, 2640, 2895, 285}), Dark) == 0,
             "the panel shows equipment before any was saved");
}

// "Cambia &attrezzature", the equipment typed, Tab, Alt+S ("&Salva cambiamenti").
void Journey::saveEquipment() {
    QCOMPARE(click(win::DiverPanel, {1320, 6000, 2055, 255}), QString());
    QCOMPARE(shown(win::EquipmentEditor), QString());
    for (int k = 0; k < 9; ++k)
        QCOMPARE(typeInto(win::EquipmentEditor, {2040, 720 + 360 * k, 2415, 285}, Equipment[k]), QString());
    // Tab takes the focus (and the blinking text cursor) out of the last box.
    QCOMPARE(keys(win::EquipmentEditor, QStringLiteral("Tab")), QString());
    QCOMPARE(keys(win::EquipmentEditor, QStringLiteral("alt+s")), QString());
    QCOMPARE(waitFile(QStringLiteral("attrezza.dot")), QString());
    QCOMPARE(noMessage(win::EquipmentEditor), QString());
    shot(QStringLiteral("equipment"));
}

// Alt+E ("&Exit"): the panel still shows what it read when it opened.
void Journey::panelKeepsWhatItRead() {
    QCOMPARE(keys(win::EquipmentEditor, QStringLiteral("alt+e")), QString());
    QCOMPARE(shown(win::DiverPanel), QString());
    const QImage s = shot(QStringLiteral("panel-old"));
    QVERIFY2(countIn(s, win::DiverPanel, inside({2160, 2640, 2895, 285}), Dark) == 0,
             "the panel shows the new equipment before it was reopened");
}

// Alt+C ("&Cambia dati personali"), the personal data typed, Tab, Alt+S ("&Salva cambiamenti").
void Journey::savePersonalData() {
    QCOMPARE(keys(win::DiverPanel, QStringLiteral("alt+c")), QString());
    QCOMPARE(shown(win::PersonalEditor), QString());
    for (int k = 0; k < 13; ++k)
        QCOMPARE(typeInto(win::PersonalEditor, {1920, 480 + 360 * k, 2895, 285}, Personal[k]), QString());
    QCOMPARE(typeInto(win::PersonalEditor, {120, 5520, 4695, 285}, Personal[13]), QString());
    QCOMPARE(keys(win::PersonalEditor, QStringLiteral("Tab")), QString());
    QCOMPARE(keys(win::PersonalEditor, QStringLiteral("alt+s")), QString());
    QCOMPARE(waitFile(QStringLiteral("datiper.dot")), QString());
    QCOMPARE(noMessage(win::PersonalEditor), QString());
    shot(QStringLiteral("personal"));
}

// The two editors and the diver panel closed through their title bars; the
// other windows stay, and so does the program.
void Journey::closeDiverWindowsThroughTitleBars() {
    for (const QString& form : {win::PersonalEditor, win::EquipmentEditor, win::DiverPanel}) {
        QCOMPARE(m_x->close(m_win.value(form).id), QString());
        QCOMPARE(gone(form), QString());
    }
    for (const QString& form : {win::Main, win::DiveEntry, win::DiveViewer, win::Print, win::Analysis})
        QVERIFY2(find(form), qPrintable(form + QStringLiteral(" went away with the closed windows")));
    QVERIFY2(m_program.state() == QProcess::Running, "the program ended when the diver windows were closed");
}

// A second start on the same logbook folder (from the menu, say), while the
// entry window is in front: it ends at once with status 0, and the running
// copy's main window comes to the front as the window manager's active
// window. No window of a second copy ever shows.
void Journey::secondLaunchBringsMainWindowToFront() {
    QCOMPARE(click(win::Main, {2280, 120, 495, 495}), QString()); // "Nuova"
    QCOMPARE(shown(win::DiveEntry), QString());
    const unsigned long main = m_win.value(win::Main).id;
    QVERIFY(m_x->activeWindow() != main);
    QProcess second;
    launch(second, m_book, QStringLiteral("second"));
    QCOMPARE(endsWith(second, 0), QString());
    QCOMPARE(shown(win::Main), QString());
    QCOMPARE(m_win.value(win::Main).id, main);
    QCOMPARE(m_x->activeWindow(), main);
    shot(QStringLiteral("second-launch"));
    int mains = 0;
    for (const auto& w : visibleWindows()) mains += w.title == placeOf(win::Main).title ? 1 : 0;
    QCOMPARE(mains, 1);
}

// A start on another logbook folder runs beside the first copy, with a main
// window of its own; its door ends it, and the first copy goes on.
void Journey::launchOnAnotherFolderRunsBeside() {
    const QString other = m_work->filePath(QStringLiteral("altro"));
    QVERIFY(QDir().mkpath(other));
    QVERIFY(QFile::copy(QStringLiteral(ABISSOL_SAMPLE), other + QStringLiteral("/napoli.num")));
    launch(m_beside, other, QStringLiteral("beside"));
    QVERIFY2(m_beside.waitForStarted(10000), "the copy on another folder does not start");
    QElapsedTimer clock;
    clock.start();
    std::optional<journey::X11::Window> main;
    while (!main && m_beside.state() == QProcess::Running && clock.elapsed() < 10000) {
        for (const auto& w : visibleWindows(&m_beside))
            if (w.title == placeOf(win::Main).title && m_x->focus() == w.id) main = w;
        if (!main) QTest::qWait(20);
    }
    QVERIFY2(main, "the copy on another folder shows no main window");
    QVERIFY(m_x->ping(main->id, 10000));
    QVERIFY(m_program.state() == QProcess::Running);
    shot(QStringLiteral("beside"));
    m_x->click(main->client.topLeft() + QPoint((5160 + 495 / 2) / 15, (120 + 495 / 2) / 15)); // its door
    QCOMPARE(endsWith(m_beside, 0), QString());
    QVERIFY2(m_program.state() == QProcess::Running, "the first copy ended with the other");
    QVERIFY2(!QFileInfo::exists(other + QStringLiteral("/filstamp")), "the other copy wrote in its folder");
}

// A UDDF file opened from the file manager while the program runs: the
// launch hands it to the running copy and ends; the running copy imports
// the dive into its logbook and tells so in one message box.
void Journey::secondLaunchWithFileImports() {
    const QString file = m_work->filePath(QStringLiteral("computer.uddf"));
    QFile uddf(file);
    QVERIFY(uddf.open(QIODevice::WriteOnly));
    uddf.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" version=\"3.2.0\">\n"
               "<divesite><site id=\"s\"><name>Secca delle Formiche</name></site></divesite>\n"
               "<profiledata><repetitiongroup id=\"g\"><dive id=\"d\"><informationbeforedive>"
               "<link ref=\"s\"/><datetime>2026-08-13T10:00:00</datetime></informationbeforedive><samples>"
               "<waypoint><depth>0</depth><divetime>0</divetime></waypoint>"
               "<waypoint><depth>24</depth><divetime>600</divetime></waypoint>"
               "<waypoint><depth>0</depth><divetime>2400</divetime></waypoint>"
               "</samples></dive></repetitiongroup></profiledata></uddf>\n");
    uddf.close();
    QProcess second;
    // As the launcher starts it: in the logbook folder, the file named absolute.
    launch(second, m_book, QStringLiteral("second-file"), {file});
    QCOMPARE(endsWith(second, 0), QString());
    QCOMPARE(dismissMessage(nullptr, QStringLiteral("import-message")), QString());
    m_imported = QStringList{QStringLiteral("2026-08-13_1000.dat"), QStringLiteral("2026-08-13_1000.grf")};
    for (const QString& name : std::as_const(m_imported))
        QVERIFY2(QFileInfo::exists(m_book + u'/' + name), qPrintable(name + QStringLiteral(" was not imported")));
    QCOMPARE(shown(win::Main), QString());
}

// The launcher cannot make the logbook folder: from the menu, standard error
// goes nowhere, so it has the program show its message, which ends with
// status 1 once OK is pressed.
void Journey::launcherFailureShown() {
    QProcess message;
    launch(message, m_work->path(), QStringLiteral("launcher-message"),
           {QStringLiteral("--show-message=abissol-book: cannot make the logbook folder /sola/lettura/AbissolBook")});
    QCOMPARE(dismissMessage(&message, QStringLiteral("launcher-message")), QString());
    QCOMPARE(endsWith(message, 1), QString());
    QCOMPARE(shown(win::Main), QString());
}

// The running copy is stopped (as a debugger or a hung copy holds it): a
// launch from the menu waits for its answer, then says in its message box
// that it does not answer, and ends with status 1 once OK is pressed; the
// copy, let go on, runs on.
void Journey::stoppedCopyIsShown() {
    const pid_t running = pid_t(m_program.processId());
    QCOMPARE(::kill(running, SIGSTOP), 0);
    QProcess launched;
    launch(launched, m_book, QStringLiteral("stopped-copy"));
    const QString dismissed = dismissMessage(&launched, QStringLiteral("stopped-copy"));
    ::kill(running, SIGCONT);
    QCOMPARE(dismissed, QString());
    QCOMPARE(endsWith(launched, 1), QString());
    QCOMPARE(shown(win::Main), QString());
}

// "Diver" again: a new panel shows what the editors saved, box for box.
void Journey::reopenedPanelShowsTheNewData() {
    QCOMPARE(click(win::Main, {1320, 120, 495, 495}), QString());
    QCOMPARE(shown(win::DiverPanel), QString());
    const QImage s = shot(QStringLiteral("panel-new"));
    for (const auto& [twips, what] :
         {std::pair{QRect(2160, 2640, 2895, 285), "equipment (MUTA)"},
          std::pair{QRect(2160, 5520, 2895, 285), "equipment (PINNE)"}, std::pair{QRect(6960, 480, 2535, 285), "name"},
          std::pair{QRect(5160, 5520, 4335, 285), "note (DATI PARTICOLARI)"}})
        QVERIFY2(countIn(s, win::DiverPanel, inside(twips), Dark) > 0,
                 qPrintable(QStringLiteral("the reopened panel shows no %1").arg(what)));
    // The 7th certification was saved empty: its box stays empty.
    QVERIFY2(countIn(s, win::DiverPanel, inside({6960, 480 + 360 * 9, 2535, 285}), Dark) == 0,
             "the empty 7th certification shows text");
    const QImage equipment = m_shots.value(QStringLiteral("equipment"));
    const QImage personal = m_shots.value(QStringLiteral("personal"));
    for (int k = 0; k < 9; ++k)
        QCOMPARE(sameText(QStringLiteral("equipment field %1").arg(k + 1), equipment, win::EquipmentEditor,
                          {2040, 720 + 360 * k, 2415, 285}, s, win::DiverPanel, {2160, 2640 + 360 * k, 2895, 285}),
                 QString());
    for (int k = 0; k < 13; ++k)
        QCOMPARE(sameText(QStringLiteral("personal field %1").arg(k + 1), personal, win::PersonalEditor,
                          {1920, 480 + 360 * k, 2895, 285}, s, win::DiverPanel, {6960, 480 + 360 * k, 2535, 285}),
                 QString());
    QCOMPARE(sameText(QStringLiteral("the note"), personal, win::PersonalEditor, {120, 5520, 4695, 285}, s,
                      win::DiverPanel, {5160, 5520, 4335, 285}),
             QString());
}

// Alt+E ("&EXIT"): the main window, the focus still on "Nuova". Tab to the
// first blank button, Return: its message, in a box that holds the whole
// title; Return on its OK.
void Journey::placeholderFromTheKeyboard() {
    QCOMPARE(keys(win::DiverPanel, QStringLiteral("alt+e")), QString());
    QCOMPARE(shown(win::Main), QString());
    for (int i = 0; i < 5; ++i) QCOMPARE(keys(win::Main, QStringLiteral("Tab")), QString());
    QCOMPARE(keys(win::Main, QStringLiteral("Return")), QString());
    QElapsedTimer clock;
    clock.start();
    std::optional<journey::X11::Window> box;
    while (!box && clock.elapsed() < 10000) {
        for (const auto& w : visibleWindows())
            if (w.title == MessageTitle) box = w;
        if (!box) QTest::qWait(20);
    }
    QVERIFY2(box, "Return on the blank button showed no message box");
    QVERIFY2(m_x->ping(box->id, 10000), "the message box does not answer");
    qInfo("message box: client area %d x %d px", box->client.width(), box->client.height());
    shot(QStringLiteral("message"));
    QCOMPARE(dismissMessage(), QString());
    QCOMPARE(shown(win::Main), QString());
}

// Shift+Tab back to the door ("Esci"), Enter on the keypad: the program ends,
// with status 0.
void Journey::exitThroughTheDoor() {
    for (int i = 0; i < 3; ++i) QCOMPARE(keys(win::Main, QStringLiteral("shift+Tab")), QString());
    m_x->key(QStringLiteral("KP_Enter"));
    QVERIFY2(m_program.waitForFinished(5000), "the program is still running 5 s after Enter on the door");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

void Journey::nothingElseWritten() {
    QStringList want{QStringLiteral("attrezza.dot"), QStringLiteral("datiper.dot"), QStringLiteral("filstamp"),
                     Dive + QStringLiteral(".dat"),  Dive + QStringLiteral(".grf"), QStringLiteral("napoli.num"),
                     QStringLiteral("ustica.dat"),   QStringLiteral("ustica.grf")};
    want << m_imported;
    if (!m_toPrinter) want << Dive + QStringLiteral(".pdf");
    want.sort();
    QCOMPARE(QDir(m_book).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
             want);
    for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it) QCOMPARE(expectFile(it.key()), QString());

    QFile log(m_out + QStringLiteral("/journey-program.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray output = log.readAll();
    if (!output.isEmpty()) qInfo("the program wrote to its output:\n%s", output.left(2000).constData());
    QVERIFY2(!output.contains("runtime error") && !output.contains("Sanitizer"), "the sanitizers reported a fault");
}

QTEST_GUILESS_MAIN(Journey)
#include "tst_journey.moc"
