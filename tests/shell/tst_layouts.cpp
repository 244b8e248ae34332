// The windows' controls as the program builds them. One table, window by
// control, of where each control is and what it shows; then what a copy of
// the layout tables cannot check, over every control of every window: each
// lies inside its window's client area (or its frame), no two overlap unless
// the layout means them to, every caption fits its rectangle in the font the
// desktop actually resolves, and no two buttons of a window share an access
// key.

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

#include "program.h"
#include "testfolder.h"
#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/twips.h"

namespace {

// The controls the window's layout table built: the window's own children and
// those of its frames and pictures, not the parts Qt builds inside a control.
QList<QWidget*> controlsOf(ui::Form* window) {
    // Collects in the order findChildren returns, which goes through every depth of the window.
    // Visibility plays no part, so a hidden control such as the analysis window's file list is
    // still held to the geometry checks.
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        // The test looks at the immediate parent, not at an ancestor. A widget Qt nests inside a
        // line edit or a list has that control as its parent and drops out here, while an option
        // button directly in a group box stays in. A new kind of container has to be added to this
        // condition, or its children go unchecked.
        const bool inTable =
            parent == window || qobject_cast<QGroupBox*>(parent) || qobject_cast<ui::PictureBox*>(parent);
        // Qt gives its own helper widgets object names that begin with "qt_". This catches those
        // that hang directly on the window or on a frame and so pass the parent test.
        if (inTable && !w->objectName().startsWith(QLatin1String("qt_"))) out.append(w);
    }
    return out;
}

// Builds the label that the geometry and caption tests put in their failure messages. The numbers
// are pixels relative to the control's parent, not the twips of the tables. The two-string arg
// call fills %1 and %2 in one pass; each later call takes the lowest number left, so their order
// is x, y, width, height.
QString nameOf(const QWidget* w) {
    const QString name = w->objectName().isEmpty() ? QStringLiteral("(unnamed)") : w->objectName();
    return QStringLiteral("%1 %2 at %3,%4 %5x%6")
        .arg(name, QLatin1String(w->metaObject()->className()))
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

// Also what a screen reader reads over a drawing, which shows nothing itself.
bool isDecoration(const QWidget* w) {
    // The shapes and lines need dynamic_cast because they carry no meta-object for qobject_cast to
    // test. noUnintendedOverlap drops a pair as soon as either of its controls answers true here.
    return dynamic_cast<const ui::ShapeBox*>(w) || dynamic_cast<const ui::LineShape*>(w) ||
           qobject_cast<const ui::ChartArea*>(w) || qobject_cast<const ui::WrittenText*>(w);
}

// The text of a captioned control and the width its caption has to fit in.
struct Caption {
    // As measured, so without the ampersands. An empty text tells captionsFit there is nothing to
    // check, which is also the result for a control of a kind captionOf does not handle.
    QString text;
    // Pixels left for the text once the control's own parts, such as a radio button's indicator,
    // are taken off.
    int room = 0;
    int height = 0;
};

// Works out by control type how much of the rectangle the text can use. The measures come from the
// widget's current style, so the result follows the desktop the test runs on. A line edit or a
// picture matches no branch and comes back with an empty text and zero sizes.
Caption captionOf(QWidget* w) {
    Caption c;
    const QStyle* style = w->style();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        c.text = l->text();
        // contentsRect already leaves out the label's frame, so a bordered label offers less room
        // than its geometry suggests.
        c.room = l->contentsRect().width() - l->indent();
        c.height = l->contentsRect().height();
    } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
        c.text = r->text();
        // The round indicator and the gap after it stand to the left of the text and use up part
        // of the width.
        c.room = r->width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, r) -
                 style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, r);
        c.height = r->height();
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        c.text = b->text();
        // The frame is taken off twice, once for the left edge and once for the right.
        c.room = b->width() - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        c.height = b->height();
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        c.text = g->title();
        c.room = g->width();
        c.height = g->height();
    }
    // The ampersand marks the access key and is not drawn as a character, so it must not count
    // towards the width. " &Salva" is measured as " Salva"; the leading space stays, since it does
    // take up room.
    c.text.remove(QLatin1Char('&'));
    return c;
}

// What a row of the table expects of its control beyond its class and
// rectangle; what is not given is not checked.
struct Expected {
    // An empty string is a real expectation here: captioned("") demands a control with no text,
    // while leaving the field out skips the check. The rows fill this struct with designated
    // initialisers, which C++ accepts only in declaration order, so moving a field breaks the
    // helpers that name it.
    std::optional<QString> caption = {}; // text, caption, title, or a file list's pattern
    // A default QColor is invalid, and that is how controls() recognises that no colour was given.
    QColor back = {};                    // the colour the control fills its background with
    // Unlike the other fields this one is checked even when left empty: the control must then be a
    // direct child of the window.
    QString parent = {};                 // the frame or picture it lies in; empty: the window
    // Giving this or the next field for something other than a QLabel makes the row fail, since
    // controls() insists on a label before it reads either.
    std::optional<bool> border = {};     // a label's single-line border
    std::optional<bool> centred = {};    // a label's caption centred
    // Compared with isVisible(), which is true only while the parents are shown too, so it relies
    // on the window having been opened first.
    std::optional<bool> visible = {};
};

// The name that the className column is compared with, and half of the key by which controls()
// finds an unnamed control. The shapes must be tested before the meta-object is asked, because it
// would report the class they derive from.
QString classOf(const QWidget* w) {
    // The painted shapes have no meta-object of their own.
    if (dynamic_cast<const ui::ShapeBox*>(w)) return QStringLiteral("ui::ShapeBox");
    if (dynamic_cast<const ui::LineShape*>(w)) return QStringLiteral("ui::LineShape");
    return QString::fromLatin1(w->metaObject()->className());
}

// The text exactly as set, with ampersands and leading spaces, unlike captionOf, which strips it
// for measuring. A control of another kind gives a null string, and Qt treats that as equal to an
// empty one.
QString textOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* f = dynamic_cast<const ui::FileListBox*>(w)) return f->pattern();
    return {};
}

} // namespace

// Lets an Expected travel through addColumn and QFETCH as a column of test data. The macro has to
// stand at global scope, outside the unnamed namespace that holds the struct, and ahead of the
// class whose functions fetch it.
Q_DECLARE_METATYPE(Expected)

class LayoutsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each data row and cleanup after it, also when the row failed.
    // Every row therefore opens its window in a newly built program, and nothing a window did in
    // one row carries over to the next through that object.
    void init() { m_program.emplace(); }
    void cleanup() { m_program.reset(); }

    // Each window's frame: title, client area, place, border, background.
    void frames_data() {
        // The columns are matched to the << chains by position and type, and frames() fetches them
        // by these names, so a new column needs a value in every row and a QFETCH.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        // Size and place are in twips, fifteen to a pixel, and frames() converts them. The main
        // window's 9615 by 6405 becomes 641 by 427 pixels, and its place 45,345 becomes 3,23.
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QPoint>("place");
        // True for a window the user cannot resize; frames() recognises it by equal minimum and
        // maximum sizes.
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QColor>("background");
        const QColor light(224, 224, 224), grey(192, 192, 192), dark(128, 128, 128);
        QTest::newRow("Main") << ui::window::Main << "REGISTRO IMMERSIONI" << QSize(9615, 6405) << QPoint(45, 345)
                              << false << light;
        QTest::newRow("DiverPanel") << ui::window::DiverPanel << "PANNELLO DATI DIVER" << QSize(9615, 6405)
                                    << QPoint(60, 345) << true << grey;
        QTest::newRow("EquipmentEditor") << ui::window::EquipmentEditor << "" << QSize(4605, 4350) << QPoint(5100, 2355)
                                         << true << dark;
        QTest::newRow("PersonalEditor") << ui::window::PersonalEditor << "" << QSize(4920, 6420) << QPoint(165, 300)
                                        << false << dark;
        QTest::newRow("GeneralHelp") << ui::window::GeneralHelp << "Help Indicazioni generali." << QSize(6525, 3630)
                                     << QPoint(1920, 1530) << false << grey;
        QTest::newRow("DiveEntry") << ui::window::DiveEntry << "PANNELLO REGISTRAZIONE DATI IMMERSIONE"
                                   << QSize(9615, 6435) << QPoint(30, 315) << false << light;
        QTest::newRow("DiveViewer") << ui::window::DiveViewer << "Pannello visualizzazione immersioni registrate"
                                    << QSize(9615, 6390) << QPoint(45, 345) << false << light;
        QTest::newRow("DiverHelp") << ui::window::DiverHelp << "           Help cambio dati" << QSize(3600, 3090)
                                   << QPoint(3030, 2085) << false << grey;
        QTest::newRow("Print") << ui::window::Print << "Printer Control" << QSize(5040, 3240) << QPoint(2010, 2160)
                               << true << light;
        QTest::newRow("EntryHelp") << ui::window::EntryHelp << "Help" << QSize(3975, 2175) << QPoint(2760, 1965)
                                   << false << grey;
        QTest::newRow("Analysis") << ui::window::Analysis << "" << QSize(9615, 6375) << QPoint(60, 360) << false
                                  << light;
    }
    void frames() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QSize, client);
        QFETCH(QPoint, place);
        QFETCH(bool, fixed);
        QFETCH(QColor, background);
        ui::Form* w = m_program->show(name);
        // QVERIFY returns from the function when it fails, so the lines below may use the pointer.
        // The other tests open their window in the same way.
        QVERIFY(w);
        QCOMPARE(w->objectName(), name);
        // The specification must hold the title with its leading spaces, as "           Help
        // cambio dati" has. On the window itself the next line compares trimmed text, so spaces at
        // the ends make no difference there.
        QCOMPARE(w->windowSpec().title, title);
        QCOMPARE(w->windowTitle().trimmed(), title.trimmed());
        // size() and geometry() of a top-level widget leave out the title bar and border, so both
        // comparisons are about the client area and do not depend on the desktop's window
        // decoration.
        QCOMPARE(w->size(), ui::toPixels(client));
        QCOMPARE(w->geometry().topLeft(), ui::toPixels(place)); // the client area
        QCOMPARE(w->minimumSize() == w->maximumSize(), fixed);
        QCOMPARE(w->background(), background);
        QVERIFY(w->isVisible());
        QVERIFY(m_program->messages().isEmpty()); // no open step complains
    }

    // Defined after the class, below the helpers row, captioned and fieldLabel that it calls.
    void controls_data();
    // Runs once for each row of the table: finds the control, checks its class, parent and
    // rectangle without exception, then checks whatever the row's Expected gives.
    void controls() {
        QFETCH(QString, window);
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, twips);
        QFETCH(Expected, expected);
        ui::Form* w = m_program->show(window);
        QVERIFY(w);
        // A control without a name is found by its class and place.
        QWidget* c = nullptr;
        // findChild searches every depth, so a control inside a frame is found by name alone;
        // whether it lies in the right frame is settled by the parent check further down. Names
        // such as "Command1" recur from window to window, which does no harm because the search
        // stays inside this one.
        if (!name.isEmpty()) {
            c = w->findChild<QWidget*>(name);
        } else {
            // Class and rectangle are the search key here, so an unnamed control that has moved is
            // reported as not found rather than as a wrong geometry. The loop does not stop at a
            // match: if two candidates fit, the last one is used.
            for (QWidget* candidate : w->findChildren<QWidget*>())
                if (candidate->objectName().isEmpty() && classOf(candidate) == className &&
                    candidate->geometry() == ui::toPixels(twips))
                    c = candidate;
        }
        QVERIFY(c);
        QCOMPARE(classOf(c), className);
        // Works for the window itself because a form's object name is its window name, which
        // frames() checks.
        QCOMPARE(c->parentWidget()->objectName(), expected.parent.isEmpty() ? window : expected.parent);
        // Geometry is relative to the parent. The print window's Label1 at 240,0 is therefore
        // measured from the corner of Frame1, not from that of the window.
        QCOMPARE(c->geometry(), ui::toPixels(twips));
        if (expected.caption) QCOMPARE(textOf(c), *expected.caption);
        if (expected.back.isValid()) {
            // The role differs by kind of control, so the colour is read in the role the control
            // itself names as its background instead of a fixed one.
            QCOMPARE(c->palette().color(c->backgroundRole()), expected.back);
            // A colour in the window role shows only when the control fills its background.
            if (c->backgroundRole() == QPalette::Window) QVERIFY(c->autoFillBackground());
        }
        // Null when the control is no label. The QVERIFY in each block below turns that into a
        // failed row before the pointer is used.
        auto* label = qobject_cast<QLabel*>(c);
        if (expected.border) {
            QVERIFY(label);
            // Compares two booleans, so an expected false also demands that the label has no box
            // frame.
            QCOMPARE(label->frameShape() == QFrame::Box, *expected.border);
        }
        if (expected.centred) {
            QVERIFY(label);
            QCOMPARE(bool(label->alignment() & Qt::AlignHCenter), *expected.centred);
            // Not centred has to mean left-aligned; a right-aligned label fails here.
            if (!*expected.centred) QVERIFY(label->alignment() & Qt::AlignLeft);
        }
        if (expected.visible) QCOMPARE(c->isVisible(), *expected.visible);
    }

    void everyWindow_data() {
        QTest::addColumn<QString>("window");
        // One row per window name, shared by the three geometry and caption tests below. A window
        // added to ui::window::All is covered by them without further work.
        for (const QString& name : ui::window::All) QTest::newRow(qPrintable(name)) << name;
    }

    // Qt Test finds a test's data by its name with _data added, so each test needs a function of
    // its own even though all of them only forward.
    void controlsInsideTheClientArea_data() { everyWindow_data(); }
    void controlsInsideTheClientArea() {
        QFETCH(QString, window);
        ui::Form* w = m_program->show(window);
        QVERIFY(w);
        // Faults are gathered and reported together at the end, so one run names every control
        // that is out of place instead of stopping at the first.
        QStringList outside;
        for (QWidget* c : controlsOf(w)) {
            QWidget* parent = c->parentWidget();
            // Both rectangles are in the parent's coordinates, with rect() starting at 0,0, so no
            // mapping is needed. For a control in a frame the frame is the limit, not the window.
            if (parent->rect().contains(c->geometry())) continue;
            // The banner runs past both edges of the main window and the
            // picture cuts it; a line inside a picture is cut by the picture.
            if (window == ui::window::Main && c->objectName() == QLatin1String("Picture2")) continue;
            if (dynamic_cast<ui::LineShape*>(c) && qobject_cast<ui::PictureBox*>(parent)) continue;
            outside << nameOf(c) + QStringLiteral(" in ") + parent->objectName();
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral("; "))));
    }

    void noUnintendedOverlap_data() { everyWindow_data(); }
    void noUnintendedOverlap() {
        QFETCH(QString, window);
        ui::Form* w = m_program->show(window);
        QVERIFY(w);
        const QList<QWidget*> controls = controlsOf(w);
        QStringList overlaps;
        for (qsizetype i = 0; i < controls.size(); ++i) {
            // Starting at i + 1 compares each pair once and keeps a control from being compared
            // with itself.
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                QWidget* a = controls[i];
                QWidget* b = controls[j];
                // Geometries under different parents have different origins and cannot be
                // intersected. It also means a frame is not compared with the controls it holds,
                // which lie inside it by design.
                if (a->parentWidget() != b->parentWidget()) continue;
                const QRect common = a->geometry() & b->geometry();
                if (common.isEmpty()) continue;
                // Filled rectangles and lines are decoration behind or over
                // the controls (the main window's toolbar, the diver's photo
                // frames, the analysis title's shadow), and so are the charts
                // a screen reader reads.
                if (isDecoration(a) || isDecoration(b)) continue;
                // Neighbours in a table share their one-pixel border, as the
                // analysis window's rows 240 twips apart and 255 high do.
                if (common.width() <= 1 || common.height() <= 1) continue;
                // Reached only when the shared area is at least two pixels both ways.
                overlaps << nameOf(a) + QStringLiteral(" and ") + nameOf(b);
            }
        }
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QStringLiteral("; "))));
    }

    void captionsFit_data() { everyWindow_data(); }
    void captionsFit() {
        QFETCH(QString, window);
        ui::Form* w = m_program->show(window);
        QVERIFY(w);
        QStringList tooLong;
        for (QWidget* c : controlsOf(w)) {
            const Caption caption = captionOf(c);
            // Covers pictures, line edits and lists, which captionOf does not measure, as well as
            // buttons and frames whose caption is empty.
            if (caption.text.isEmpty()) continue;
            // The font as the desktop resolved it, not the one asked for.
            const QFontMetrics metrics(c->font());
            // The advance of the whole caption on one line, leading spaces included, since many
            // captions use them to place their text.
            const int width = metrics.horizontalAdvance(caption.text);
            // Both directions have to fit: a caption short enough for its width still fails when
            // the font's line is taller than the control.
            if (width <= caption.room && metrics.height() <= caption.height) continue;
            // QFontInfo names the font actually in use, which may be a substitute for the one
            // requested. With its family and size in the message, a failure caused by a missing
            // font can be told from one caused by a narrow control.
            const QFontInfo resolved(c->font());
            tooLong << QStringLiteral("%1: \"%2\" needs %3x%4 px in %5 %6 px, has %7x%8")
                           .arg(nameOf(c), caption.text)
                           .arg(width)
                           .arg(metrics.height())
                           .arg(resolved.family())
                           .arg(resolved.pixelSize())
                           .arg(caption.room)
                           .arg(caption.height);
        }
        QVERIFY2(tooLong.isEmpty(), qPrintable(tooLong.join(QStringLiteral("; "))));
    }

    void accessKeysUnique_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("repeated"); // keys the window's own captions give twice
        for (const QString& name : ui::window::All)
            // The viewer's captions "&Elimina" and "&Exit" both take Alt+E, as
            // they always have; Alt+E then moves between the two buttons.
            QTest::newRow(qPrintable(name))
                << name << (name == ui::window::DiveViewer ? QStringLiteral("e") : QString());
    }
    void accessKeysUnique() {
        QFETCH(QString, window);
        QFETCH(QString, repeated);
        ui::Form* w = m_program->show(window);
        QVERIFY(w);
        // From an access key in lower case to the names of the buttons that claim it.
        QHash<QChar, QStringList> byKey;
        // Takes buttons at any depth, so option buttons in different frames of a window count
        // against one another. Labels and group boxes are not looked at.
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            const QString text = b->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            // Skips a caption without an ampersand, such as "Help", and one that ends in the
            // ampersand and so names no key.
            if (amp < 0 || amp + 1 >= text.size()) continue;
            // Access keys ignore case, so "&S" and "&s" have to land in the same entry.
            byKey[text.at(amp + 1).toLower()].append(b->objectName());
        }
        QString twice;
        // The entry window's "&Salva", "&Pulisci" and "&Exit" give s, p and e once each, so the
        // result stays empty. The viewer's c, e, s, e gives "e".
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
            if (it.value().size() > 1) twice += it.key();
        // A QHash has no fixed order; sorting makes the string comparable when more than one key
        // is repeated. An expected value in the data must therefore list its keys in sorted order.
        std::sort(twice.begin(), twice.end());
        // An exact comparison: an expected repetition that is no longer there fails just as a new
        // one does.
        QCOMPARE(twice, repeated);
    }

private:
    // Lives as long as the test object, across all rows, while the program is rebuilt for each.
    // Declared before the program so that it is built first and destroyed last.
    testing::WorkFolder m_folder;
    // Optional so that init and cleanup can build and destroy it around each row; empty in
    // between.
    std::optional<testing::Program> m_program;
};

namespace {

// Adds one row to controls_data, so it must be called after the columns are declared, and its <<
// chain has to follow their order. Without the last argument the row still checks class, rectangle
// and that the control lies directly in the window.
void row(const QString& window, const QString& name, const char* className, QRect twips,
         const Expected& expected = {}) {
    // An unnamed control is tagged by its place in twips, for example "120,2280", so its row can
    // still be told from the others in the test output.
    const QString tag = name.isEmpty() ? QStringLiteral("%1,%2").arg(twips.x()).arg(twips.y()) : name;
    QTest::addRow("%s %s", qPrintable(window), qPrintable(tag))
        << window << name << QString::fromLatin1(className) << twips << expected;
}

// Leaving out the colour passes an invalid one, which is not checked.
Expected captioned(const QString& caption, const QColor& back = {}) { return {.caption = caption, .back = back}; }

// A bordered caption label of the dive windows, on their pale yellow.
Expected fieldLabel(const QString& caption, bool centred = false) {
    // A false centred is still a given value: it makes controls() demand left alignment.
    return {.caption = caption, .back = QColor(255, 255, 224), .border = true, .centred = centred};
}

} // namespace

void LayoutsTest::controls_data() {
    // row() fills these five columns, and controls() fetches them under the same names.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name"); // empty: the control has none
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<Expected>("expected");

    // The main window: the toolbar, the banner wider than the window, the
    // bottom strip.
    {
        const QString w = ui::window::Main;
        row(w, "Picture5", "ui::PictureBox", {360, 120, 495, 495});
        row(w, "Picture6", "ui::PictureBox", {5160, 120, 495, 495});
        // The empty caption is demanded, not ignored: the button must show no text.
        row(w, "Command1", "QPushButton", {6240, 120, 495, 495}, captioned(""));
        row(w, "Command4", "QPushButton", {8760, 120, 495, 495}, captioned(""));
        row(w, "Label1", "QLabel", {360, 720, 9135, 255});
        // Starts 480 twips, or 32 pixels, left of the client area. This is the control that
        // controlsInsideTheClientArea exempts by name.
        row(w, "Picture2", "ui::PictureBox", {-480, 1200, 10095, 975});
        row(w, "Picture3", "ui::PictureBox", {0, 6120, 9615, 255});
    }

    // The dive entry window.
    {
        const QString w = ui::window::DiveEntry;
        row(w, "locim", "QLineEdit", {2760, 240, 3015, 285});
        row(w, "visim", "QLineEdit", {2760, 1680, 1095, 285});
        row(w, "temim", "QLineEdit", {8400, 240, 735, 285});
        row(w, "sosim", "QLineEdit", {8400, 1680, 735, 285});
        row(w, "consim", "QLineEdit", {2760, 2400, 6735, 285});
        // The cells stand in two lines of fifteen, 600 twips apart: 720 + 14 * 600 = 9120 for
        // mt(14), and mt(15) starts again at 720. The table checks the ends of each line.
        row(w, "mt(0)", "QLineEdit", {720, 4560, 375, 285});
        row(w, "mt(14)", "QLineEdit", {9120, 4560, 375, 285});
        row(w, "mt(15)", "QLineEdit", {720, 5400, 375, 285});
        row(w, "mt(29)", "QLineEdit", {9120, 5400, 375, 285});
        row(w, "nomefile", "QLineEdit", {1920, 6000, 2535, 285});
        row(w, "Command2", "QPushButton", {4680, 6000, 855, 255}, captioned(" &Salva"));
        row(w, "Command3", "QPushButton", {6000, 6000, 855, 255}, captioned("Help"));
        row(w, "Command4", "QPushButton", {7320, 6000, 855, 255}, captioned("&Pulisci"));
        row(w, "Command1", "QPushButton", {8640, 6000, 855, 255}, captioned("&Exit"));
        // Labels: captions kept to the space, the minute over its cell.
        row(w, "Label1", "QLabel", {600, 240, 2055, 255}, fieldLabel(" Localita' immersione"));
        row(w, "Label4", "QLabel", {600, 1320, 2055, 255}, fieldLabel(" Mare/calmo,agitato"));
        row(w, "Label10", "QLabel", {6240, 1680, 2055, 255}, fieldLabel(" Sosta sicurezza S/N"));
        row(w, "Label11", "QLabel", {120, 2400, 2535, 255}, fieldLabel("     Commenti immersione"));
        row(w, "Label17", "QLabel", {120, 6000, 1695, 255}, fieldLabel("Nome immersione"));
        row(w, "Label13", "QLabel", {120, 4200, 495, 255}, fieldLabel("Min.", true));
        row(w, "Label14", "QLabel", {120, 4560, 495, 255}, fieldLabel("  mt"));
        row(w, "Label15", "QLabel", {120, 5040, 495, 255}, fieldLabel("Min.", true));
        row(w, "Label16", "QLabel", {120, 5400, 495, 255}, fieldLabel("  mt"));
        // The caption is three times the index plus one: min(0) shows 3, min(14) shows 45, min(15)
        // shows 48 and min(29) shows 90. Each label has the left edge and width of the mt cell
        // with the same index.
        row(w, "min(0)", "QLabel", {720, 4200, 375, 255}, fieldLabel("  3"));
        row(w, "min(2)", "QLabel", {1920, 4200, 375, 255}, fieldLabel("  9"));
        row(w, "min(3)", "QLabel", {2520, 4200, 375, 255}, fieldLabel(" 12"));
        row(w, "min(14)", "QLabel", {9120, 4200, 375, 255}, fieldLabel(" 45"));
        row(w, "min(15)", "QLabel", {720, 5040, 375, 255}, fieldLabel(" 48"));
        row(w, "min(29)", "QLabel", {9120, 5040, 375, 255}, fieldLabel(" 90"));
    }

    // The dive viewer.
    {
        const QString w = ui::window::DiveViewer;
        row(w, "locin", "QLineEdit", {2160, 120, 3255, 285});
        row(w, "datin", "QLineEdit", {2160, 840, 1095, 285});
        row(w, "temin", "QLineEdit", {8280, 120, 975, 285});
        row(w, "sosin", "QLineEdit", {8280, 1560, 975, 285});
        row(w, "conin", "QLineEdit", {2160, 1920, 7335, 285});
        // For a file list the caption is its pattern, which textOf reads in place of a text.
        row(w, "nomefile", "ui::FileListBox", {1920, 6000, 2295, 225}, captioned("*.dat"));
        row(w, "Command2", "QPushButton", {4560, 6000, 975, 255}, captioned(" &Carica"));
        row(w, "Command4", "QPushButton", {5880, 6000, 975, 255}, captioned("&Elimina"));
        row(w, "Command3", "QPushButton", {7200, 6000, 975, 255}, captioned("&Stampa"));
        row(w, "Command1", "QPushButton", {8520, 6000, 975, 255}, captioned("&Exit"));
        row(w, "Label1", "QLabel", {120, 120, 1935, 255}, fieldLabel(" Localita' immersione"));
        row(w, "Label5", "QLabel", {120, 1560, 1935, 255}, fieldLabel(" Visibilita' in acqua mt"));
        row(w, "Label8", "QLabel", {6120, 840, 2055, 255}, fieldLabel(" Aria bombola fine A"));
        row(w, "Label11", "QLabel", {120, 1920, 1935, 255}, fieldLabel(" Commenti immersione"));
        row(w, "Label12", "QLabel", {120, 6000, 1695, 255}, fieldLabel(" Elenco immersioni"));
    }

    // The print window: each frame holds its option buttons; the headings of
    // the first two lie over their frame's top edge. Every control fills
    // with the window's grey.
    {
        const QString w = ui::window::Print;
        const QColor grey(224, 224, 224);
        // The parent is the frame's object name, and the rectangles of such rows count from that
        // frame. The captions go through fromUtf8 because "Qualità" holds a letter outside ASCII.
        const auto in = [&grey](const char* caption, const char* parent = "") {
            return Expected{.caption = QString::fromUtf8(caption), .back = grey, .parent = QLatin1String(parent)};
        };
        // This frame has no title of its own; its heading is Label1, a child placed at the frame's
        // top edge. Frame3 uses its title instead.
        row(w, "Frame1", "QGroupBox", {120, 120, 2175, 1575}, in(""));
        row(w, "Label1", "QLabel", {240, 0, 1455, 255}, in(" Qualità Stampa", "Frame1"));
        row(w, "bozza", "QRadioButton", {120, 360, 1695, 255}, in("Bozza", "Frame1"));
        row(w, "media", "QRadioButton", {120, 720, 1695, 255}, in("Media", "Frame1"));
        row(w, "alta", "QRadioButton", {120, 1080, 1695, 255}, in("Alta", "Frame1"));
        row(w, "Frame2", "QGroupBox", {2760, 120, 2175, 1575}, in(""));
        row(w, "Label2", "QLabel", {240, 0, 1695, 255}, in("    Qualità testo", "Frame2"));
        row(w, "normale", "QRadioButton", {240, 600, 1575, 255}, in("Normale", "Frame2"));
        row(w, "grassetto", "QRadioButton", {240, 960, 1575, 255}, in("Grassetto", "Frame2"));
        row(w, "Frame3", "QGroupBox", {120, 1800, 4815, 615}, in("Aspetto stampa"));
        row(w, "bew", "QRadioButton", {120, 240, 1815, 255}, in("Bianco e nero", "Frame3"));
        row(w, "col", "QRadioButton", {2880, 240, 1815, 255}, in("Colore", "Frame3"));
        row(w, "Command1", "QPushButton", {600, 2640, 1335, 375}, in("&Stampa"));
        row(w, "Command2", "QPushButton", {3120, 2640, 1335, 375}, in("&Annulla"));
    }

    // The analysis window: bordered labels, the values centred; the file
    // list is there but hidden.
    {
        const QString w = ui::window::Analysis;
        const QColor yellow(255, 255, 128), grey(192, 192, 192), white(Qt::white);
        // Asks for visible as well, so the window must show each of these labels as soon as it
        // opens.
        const auto cell = [](const QString& caption, const QColor& back, bool centred = false) {
            return Expected{.caption = caption, .back = back, .border = true, .centred = centred, .visible = true};
        };
        // For controls that are not labels: it leaves border and centred out, since giving them
        // would fail the row.
        const auto shown = [](const QString& caption, const QColor& back = {}) {
            return Expected{.caption = caption, .back = back, .visible = true};
        };
        row(w, "aaa", "QLabel", {6360, 960, 735, 255}, cell("", yellow, true));
        row(w, "j2", "QLabel", {7200, 960, 2055, 255}, cell("  Immersioni effettuate", grey));
        row(w, "Label2", "QLabel", {6360, 1320, 2895, 255}, cell("  --------Aria respirata (media)------", grey));
        const char* captions[] = {"   0-10", "  10-15", "  15-20", "  20-25", "  25-30", "  30-35",
                                  "  35-40", "  40-45", "  45-50", "  50-55", "  55-60"};
        // Each step adds one line of three labels. For k = 3 the top is 1680 + 480 = 2160, with
        // Label5 showing "  15-20", aria3 empty and Label16 showing "   Litri". The last line
        // starts at 4080, above the totals at 4440.
        for (int k = 1; k <= 11; ++k) {
            const int top = 1680 + 240 * (k - 1);
            row(w, QStringLiteral("Label%1").arg(k + 2), "QLabel", {6360, top, 735, 255},
                cell(QLatin1String(captions[k - 1]), yellow));
            row(w, QStringLiteral("aria%1").arg(k), "QLabel", {7200, top, 1215, 255}, cell("", white, true));
            row(w, QStringLiteral("Label%1").arg(k + 13), "QLabel", {8520, top, 735, 255}, cell("   Litri", yellow));
        }
        row(w, "Label25", "QLabel", {6360, 4440, 735, 255}, cell(" Totale", yellow));
        row(w, "totair", "QLabel", {7200, 4440, 1215, 255}, cell("", white, true));
        row(w, "Label26", "QLabel", {8520, 4440, 735, 255}, cell("   Litri", yellow));
        row(w, "Text1", "QLineEdit", {6360, 4920, 2895, 285}, shown("-------Totale tempo immersione---------", grey));
        row(w, "totimm", "QLabel", {6360, 5280, 1335, 255}, cell("", yellow, true));
        row(w, "Label27", "QLabel", {7920, 5280, 1335, 255}, cell(" ORE", grey, true));
        row(w, "Mi", "QLabel", {960, 5760, 4455, 255}, cell(" Permanenza alle varie profondità (minuti)", grey, true));
        row(w, "Command2", "QPushButton", {6360, 5760, 1215, 255}, shown("&Analizza", grey));
        row(w, "Command1", "QPushButton", {8040, 5760, 1215, 255}, shown("&Exit"));
        row(w, "Picture1", "ui::PictureBox", {240, 120, 9015, 495}, {.visible = true});
        row(w, "Picture2", "ui::PictureBox", {0, 600, 375, 375}, {.visible = true});
        row(w, "Picture3", "ui::PictureBox", {5880, 720, 375, 375}, {.visible = true});
        row(w, "Shape1", "ui::ShapeBox", {360, 600, 9015, 135}, {.visible = true});
        row(w, "Shape2", "ui::ShapeBox", {9240, 360, 135, 255}, {.visible = true});
        // Hidden, but its class, place and pattern are checked like any other control's, and
        // controlsOf still includes it in the tests over whole windows.
        row(w, "File1", "ui::FileListBox", {120, 6120, 1935, 225},
            {.caption = QStringLiteral("*.grf"), .visible = false});
    }

    // The diver panel: the photo area (a cyan rectangle holding two empty
    // white frames), headings on yellow, row captions on cyan beside the
    // boxes, the rows 360 twips apart, buttons along the bottom.
    const QColor headingYellow(255, 255, 128), captionCyan(192, 255, 255), boxYellow(255, 255, 224);
    // These headings are left-aligned and carry their leading spaces in the text, so the spaces
    // are part of what is compared.
    const auto heading = [&headingYellow](const char* caption, bool border = true) {
        return Expected{
            .caption = QString::fromUtf8(caption), .back = headingYellow, .border = border, .centred = false};
    };
    // A caption not given (null) is not checked.
    const auto rowCaption = [&captionCyan](const QString& caption) {
        // Null and empty differ here: a nullptr in the caption arrays becomes a null QString and
        // skips the check, while "" would demand an empty label.
        return Expected{.caption = caption.isNull() ? std::nullopt : std::optional(caption),
                        .back = captionCyan,
                        .border = true,
                        .centred = false};
    };
    // Checks the fill but not the text of a box.
    const Expected box{.back = boxYellow};
    {
        const QString w = ui::window::DiverPanel;
        // The shapes have no name, so the empty first argument makes controls() look for them by
        // class and rectangle.
        row(w, {}, "ui::ShapeBox", {120, 120, 4935, 1935});
        row(w, {}, "ui::ShapeBox", {240, 240, 2175, 1695});
        row(w, {}, "ui::ShapeBox", {2760, 240, 2175, 1695});
        row(w, {}, "QLabel", {600, 720, 1575, 255}, heading("      Foto Diver", false));
        row(w, {}, "QLabel", {3000, 720, 1695, 255}, heading("        Foto diver", false));
        row(w, {}, "QLabel", {120, 2280, 4935, 255}, heading("                      ATTREZZATURE USATE"));
        // Runs parallel to the caption array below: both need nine entries, the count the loop
        // uses.
        const char* equipment[] = {"mut", "gav", "er1", "er2", "st1", "st2", "com", "mas", "pin"};
        const char* equipmentCaptions[] = {" MUTA",         nullptr, nullptr, nullptr, nullptr,
                                           " 2° 1° STADIO", nullptr, nullptr, " PINNE"};
        // For k = 5 the row is at 2640 + 1800 = 4440 and pairs the caption " 2° 1° STADIO" with
        // the box st2. Each box is 30 twips higher than its label but shares its top.
        for (int k = 0; k < 9; ++k) {
            row(w, {}, "QLabel", {120, 2640 + 360 * k, 1935, 255}, rowCaption(equipmentCaptions[k]));
            row(w, equipment[k], "QLineEdit", {2160, 2640 + 360 * k, 2895, 285}, box);
        }
        row(w, {}, "QLabel", {5160, 120, 4335, 255}, heading("                   DATI PERSONALI DIVER"));
        const char* personal[] = {"nom", "cap", "num", "br1", "br2", "br3", "br4",
                                  "br5", "br6", "br7", "br8", "br9", "br10"};
        const char* personalCaptions[] = {" NOME COGNOME", "  NATO IL ",   " CITTA' TEL.", " 1° BREVETTO", nullptr,
                                          nullptr,         nullptr,        nullptr,        nullptr,        nullptr,
                                          nullptr,         " 9° BREVETTO", "10° BREVETTO"};
        // Thirteen rows, from 480 down to 480 + 360 * 12 = 4800, which leaves the heading at 5160
        // clear. The caption at index 11 belongs to br9 and the one at 12 to br10.
        for (int k = 0; k < 13; ++k) {
            row(w, {}, "QLabel", {5160, 480 + 360 * k, 1695, 255}, rowCaption(personalCaptions[k]));
            row(w, personal[k], "QLineEdit", {6960, 480 + 360 * k, 2535, 285}, box);
        }
        row(w, {}, "QLabel", {5160, 5160, 4335, 255}, heading("                          DATI PARTICOLARI"));
        // From here to the end of the block only class, parent and rectangle are checked; the
        // buttons' captions are left open.
        row(w, "DATIPAR", "QLineEdit", {5160, 5520, 4335, 285});
        row(w, "Command4", "QPushButton", {120, 6000, 375, 255});
        row(w, "Command3", "QPushButton", {1320, 6000, 2055, 255});
        row(w, "Command1", "QPushButton", {4680, 6000, 735, 255});
        row(w, "Command2", "QPushButton", {6600, 6000, 2055, 255});
    }

    // The two editors: a heading, a column of captions and boxes 360 twips
    // apart, the save and exit buttons.
    const auto editor = [&](const QString& w, const char* title, QRect titleRect, const QStringList& boxes,
                            const QStringList& captions, int top, QRect captionColumn, QRect boxColumn, QRect save,
                            QRect exit) {
        row(w, {}, "QLabel", titleRect, heading(title));
        // The number of boxes sets the count, so the caption list must be at least as long. Box
        // and caption are matched by position.
        for (int k = 0; k < boxes.size(); ++k) {
            // The two column rectangles are passed with y = 0 and moved down to each row, so top
            // alone fixes where the column starts. In the equipment editor the ninth row lands at
            // 720 + 360 * 8 = 3600.
            row(w, {}, "QLabel", captionColumn.translated(0, top + 360 * k), rowCaption(captions[k]));
            row(w, boxes[k], "QLineEdit", boxColumn.translated(0, top + 360 * k), box);
        }
        row(w, "Command1", "QPushButton", save, captioned("&Salva cambiamenti"));
        row(w, "Command2", "QPushButton", exit, captioned("&Exit"));
    };
    // Nine boxes and nine captions; the buttons at 3960 come one step after the last row.
    editor(ui::window::EquipmentEditor, "                     CAMBIA ATTREZZATURE", {120, 240, 4335, 255},
           {"aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai"},
           {" MUTA", " GAV", " 1° EROGATORE", " 2° EROGATORE", " 1° STADIO", " 1° STADIO n°2", " COMPUTER", " MASCHERA",
            " PINNE"},
           720, {120, 0, 1815, 255}, {2040, 0, 2415, 285}, {120, 3960, 1815, 255}, {2280, 3960, 1935, 255});
    // Thirteen boxes and thirteen captions, the last row at 480 + 360 * 12 = 4800. The names are
    // written out because the letters do not run without gaps: "bi" is followed by "bl".
    editor(ui::window::PersonalEditor, "                       CAMBIA DATI DIVER", {120, 120, 4695, 255},
           {"ba", "bb", "bc", "bd", "be", "bf", "bg", "bh", "bi", "bl", "bm", "bn", "bo"},
           {" NOME COGNOME", " NATO IL", " CITTA' / TEL", " 1° BREVETTO", " 2° BREVETTO", " 3° BREVETTO",
            " 4° BREVETTO", " 5° BREVETTO", " 6° BREVETTO", " 7° BREVETTO", " 8° BREVETTO", " 9° BREVETTO",
            "10° BREVETTO"},
           480, {120, 0, 1695, 255}, {1920, 0, 2895, 285}, {120, 6000, 1935, 255}, {2880, 6000, 1935, 255});
    // The personal editor has a second heading and one more box between its column and its
    // buttons, which the shared helper does not cover.
    row(ui::window::PersonalEditor, {}, "QLabel", {120, 5160, 4695, 255},
        heading("                          DATI PARTICOLARI"));
    row(ui::window::PersonalEditor, "bp", "QLineEdit", {120, 5520, 4695, 285});

    // The help windows' one button.
    row(ui::window::GeneralHelp, "Command1", "QPushButton", {2640, 3240, 1215, 255}, captioned("&EXIT"));
    row(ui::window::DiverHelp, "Command1", "QPushButton", {1080, 2760, 1335, 255}, captioned("&Exit"));
    // The leading space belongs to the caption and is compared; the access key is still the letter
    // after the ampersand.
    row(ui::window::EntryHelp, "Command1", "QPushButton", {1440, 1800, 1095, 255}, captioned(" &Exit"));
}

// Supplies main with the application object that widgets need, then runs the slots. The moc
// include after it is required because a class with Q_OBJECT is defined in a source file rather
// than a header.
QTEST_MAIN(LayoutsTest)
#include "tst_layouts.moc"
