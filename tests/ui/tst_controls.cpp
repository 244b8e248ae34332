// Controls built from a layout table: names, places in twips, captions kept
// to the space, groups of options per frame, the file list and the message
// box; the accessible names the table gives, and the keys that press buttons
// and pictures.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "recordingnavigator.h"
#include "testfolder.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/message.h"

namespace {

using ui::ControlKind;

const ui::ControlSpec Table[] = {
    {.kind = ControlKind::Label,
     .name = QStringLiteral("lab"),
     .caption = QStringLiteral("   a  b "),
     .rect = {600, 240, 2055, 255},
     .back = QColor(255, 255, 224),
     .flags = ui::Border | ui::AlignCenter},
    {.kind = ControlKind::TextBox, .name = QStringLiteral("box"), .rect = {2760, 240, 3015, 285}},
    {.kind = ControlKind::Button,
     .name = QStringLiteral("btn"),
     .caption = QStringLiteral(" &Salva"),
     .rect = {4680, 6000, 855, 255}},
    {.kind = ControlKind::Frame, .name = QStringLiteral("Frame1"), .rect = {120, 120, 2175, 1575}},
    {.kind = ControlKind::Option,
     .name = QStringLiteral("a1"),
     .caption = QStringLiteral("A"),
     .rect = {120, 360, 1695, 255},
     .parent = QStringLiteral("Frame1")},
    {.kind = ControlKind::Option,
     .name = QStringLiteral("a2"),
     .caption = QStringLiteral("B"),
     .rect = {120, 720, 1695, 255},
     .parent = QStringLiteral("Frame1")},
    {.kind = ControlKind::Frame, .name = QStringLiteral("Frame2"), .rect = {2760, 120, 2175, 1575}},
    {.kind = ControlKind::Option,
     .name = QStringLiteral("b1"),
     .caption = QStringLiteral("C"),
     .rect = {240, 600, 1575, 255},
     .parent = QStringLiteral("Frame2")},
    {.kind = ControlKind::FileList,
     .name = QStringLiteral("files"),
     .rect = {1920, 6000, 2295, 225},
     .fore = QColor(0, 0, 255),
     .pattern = QStringLiteral("*.dat")},
    {.kind = ControlKind::Label, .name = QStringLiteral("hidden"), .rect = {0, 0, 15, 15}, .flags = ui::Hidden},
};

class TestForm : public ui::Form {
public:
    TestForm(ui::Navigator& n)
        : ui::Form({QStringLiteral("FormT"),
                    QStringLiteral("T"),
                    {9615, 6405},
                    {45, 345},
                    ui::BorderStyle::FixedSingle,
                    QColor(224, 224, 224)},
                   n) {
        build(Table);
    }
};

// A grid of boxes named by the captions of their rows and columns, a box with
// a caption of its own, a label with an access key, a picture that reacts to
// a click and one that does not; the window's title bar stays blank.
std::vector<ui::ControlSpec> namedTable() {
    // The captions carry the stray spaces and the order of the list differs from the order on
    // screen, so that trimming and reading order are both put to the test. The unit and row labels
    // name two boxes each.
    return {
        ui::label("unit", "mt ", {120, 600, 495, 255}).naming({"c1", "c2"}),
        ui::label("col1", "  3", {720, 240, 375, 255}).naming({"c1"}),
        ui::label("col2", "  6", {1320, 240, 375, 255}).naming({"c2"}),
        ui::label("row", " Min.", {120, 240, 495, 255}).naming({"c1", "c2"}),
        ui::textBox("c1", {720, 600, 375, 285}),
        ui::textBox("c2", {1320, 600, 375, 285}),
        ui::textBox("own", {120, 1200, 2000, 285}, {}, "--Totale--").spoken("Totale"),
        ui::label("keyed", "&Nome", {120, 1800, 900, 255}).naming({"nome"}),
        ui::textBox("nome", {1200, 1800, 900, 285}),
        ui::picture("door", {120, 2400, 495, 495}, {}, ui::Border).spoken("Esci"),
        ui::picture("banner", {720, 2400, 2000, 495}, {}, ui::Border).spoken("Abissol Book"),
    };
}

class NamedForm : public ui::Form {
public:
    NamedForm(ui::Navigator& n)
        : ui::Form({QStringLiteral("FormN"),
                    QString(),
                    {3000, 3000},
                    {45, 345},
                    ui::BorderStyle::Sizable,
                    QColor(224, 224, 224),
                    QStringLiteral("Finestra di prova")},
                   n) {
        build(namedTable());
        door = findChild<ui::PictureBox*>(QStringLiteral("door"));
        banner = findChild<ui::PictureBox*>(QStringLiteral("banner"));
        connect(door, &ui::PictureBox::clicked, this, [this] { ++doorClicks; });
        for (ui::PictureBox* p : {door, banner}) p->setFocusPolicy(Qt::TabFocus);
    }
    ui::PictureBox* door = nullptr;
    ui::PictureBox* banner = nullptr;
    int doorClicks = 0;
};

// Gives a readable text instead of crashing when an object has no accessible interface, so that a
// failed comparison shows the reason.
QString nameOf(QObject* o) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
    return i ? i->text(QAccessible::Name) : QStringLiteral("(no interface)");
}

// Collects the object names of the labels linked to a widget, in the order the interface reports
// them. Unlike nameOf() it does not check for a missing interface, so pass only a widget that has
// one.
QStringList labelsOf(QWidget* w) {
    QStringList out;
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    for (const auto& [label, relation] : i->relations(QAccessible::Label)) out.append(label->object()->objectName());
    return out;
}

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void windowFrame() {
        testing::RecordingNavigator nav;
        TestForm f(nav);
        QCOMPARE(f.objectName(), QStringLiteral("FormT"));
        QCOMPARE(f.size(), QSize(641, 427));
        QCOMPARE(f.geometry(), QRect(3, 23, 641, 427)); // the client area
        QCOMPARE(f.minimumSize(), f.maximumSize());     // fixed border
        QCOMPARE(f.windowTitle(), QStringLiteral("T"));
    }

    void controlsFromTheTable() {
        testing::RecordingNavigator nav;
        TestForm f(nav);
        auto* lab = f.findChild<QLabel*>(QStringLiteral("lab"));
        // findChild() gives null when no child has that name and type; QVERIFY leaves the test
        // here, before the pointer is used.
        QVERIFY(lab);
        // In twips {600, 240, 2055, 255}, each divided by 15.
        QCOMPARE(lab->geometry(), QRect(40, 16, 137, 17));
        QCOMPARE(lab->text(), QStringLiteral("   a  b ")); // spaces kept
        QVERIFY(lab->alignment() & Qt::AlignHCenter);
        QCOMPARE(lab->frameShape(), QFrame::Box);
        QCOMPARE(lab->palette().color(QPalette::Window), QColor(255, 255, 224));
        QCOMPARE(f.findChild<QLineEdit*>(QStringLiteral("box"))->geometry(), QRect(184, 16, 201, 19));
        auto* btn = f.findChild<QPushButton*>(QStringLiteral("btn"));
        QCOMPARE(btn->text(), QStringLiteral(" &Salva"));
        // Qt derives the shortcut from the ampersand in the caption; the space in front of it does
        // not matter.
        QCOMPARE(btn->shortcut(), QKeySequence(QStringLiteral("Alt+S")));
        // A control inside a frame is placed relative to the frame.
        auto* a2 = f.findChild<QRadioButton*>(QStringLiteral("a2"));
        QCOMPARE(a2->parentWidget(), f.findChild<QWidget*>(QStringLiteral("Frame1")));
        // 120 / 15 = 8 and 720 / 15 = 48, counted from the frame's corner. The frame itself stands
        // at (8, 8), so seen from the window the option is at (16, 56).
        QCOMPARE(a2->pos(), QPoint(8, 48));
        QVERIFY(f.findChild<QWidget*>(QStringLiteral("hidden"))->isHidden());
    }

    void optionsOfOneFrameFormOneGroup() {
        testing::RecordingNavigator nav;
        TestForm f(nav);
        auto* a1 = f.findChild<QRadioButton*>(QStringLiteral("a1"));
        auto* a2 = f.findChild<QRadioButton*>(QStringLiteral("a2"));
        auto* b1 = f.findChild<QRadioButton*>(QStringLiteral("b1"));
        QVERIFY(!a1->isChecked() && !a2->isChecked() && !b1->isChecked()); // none at start
        a1->click();
        b1->click();
        QVERIFY(a1->isChecked() && b1->isChecked());
        // Choosing a2 must clear a1, which shares Frame1, and leave b1 in Frame2 alone. If all
        // options formed one group, the click on b1 would already have cleared a1.
        a2->click();
        QVERIFY(!a1->isChecked() && a2->isChecked() && b1->isChecked());
    }

    void fileListShowsMatchingFiles() {
        testing::WorkFolder folder;
        for (const char* name : {"dive10.dat", "Dive2.dat", "dive1.dat", "other.grf"})
            QVERIFY(testing::writeBytes(QLatin1String(name), "\"x\"\r\n"));
        QDir().mkdir(QStringLiteral("folder.dat"));
        testing::RecordingNavigator nav;
        TestForm f(nav);
        auto* list = f.findChild<ui::FileListBox*>(QStringLiteral("files"));
        QCOMPARE(list->count(), 0);
        list->refresh();
        QCOMPARE(list->names(), QStringList({"dive1.dat", "Dive2.dat", "dive10.dat"}));
        QCOMPARE(list->selectedIndex(), -1);
        QCOMPARE(list->selectedName(), QString());
        list->setCurrentRow(1);
        QCOMPARE(list->selectedName(), QStringLiteral("Dive2.dat"));
        QCOMPARE(list->palette().color(QPalette::Text), QColor(0, 0, 255));
    }

    void labelsNameTheirControls() {
        testing::RecordingNavigator nav;
        NamedForm f(nav);
        // A box of the grid: its row's caption, its column's, its row's unit,
        // in reading order, without the spaces that place them.
        QCOMPARE(nameOf(f.findChild<QLineEdit*>(QStringLiteral("c1"))), QStringLiteral("Min. 3 mt"));
        QCOMPARE(nameOf(f.findChild<QLineEdit*>(QStringLiteral("c2"))), QStringLiteral("Min. 6 mt"));
        QCOMPARE(nameOf(f.findChild<QLineEdit*>(QStringLiteral("own"))), QStringLiteral("Totale"));
        // Linked as their labels: a label is the label of the first control it names.
        QCOMPARE(labelsOf(f.findChild<QLineEdit*>(QStringLiteral("c1"))), (QStringList{"unit", "col1", "row"}));
        QCOMPARE(labelsOf(f.findChild<QLineEdit*>(QStringLiteral("c2"))), QStringList{"col2"});
        // A caption with an access key names its box but gets no shortcut
        // that would take Alt+N from a button.
        auto* keyed = f.findChild<QLabel*>(QStringLiteral("keyed"));
        QCOMPARE(nameOf(f.findChild<QLineEdit*>(QStringLiteral("nome"))), QStringLiteral("&Nome"));
        QVERIFY(!keyed->buddy());
        // The window: a window, named although its title bar is blank.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&f);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Finestra di prova"));
        QCOMPARE(f.windowTitle(), QStringLiteral(" "));
        testing::RecordingNavigator nav2;
        TestForm titled(nav2);
        QCOMPARE(nameOf(&titled), QStringLiteral("T"));
    }

    void picturesToAScreenReader() {
        // A picture that reacts to a click is a button with a press action
        // that clicks it (from the event loop); one that does not is an image.
        testing::RecordingNavigator nav;
        NamedForm f(nav);
        QAccessibleInterface* door = QAccessible::queryAccessibleInterface(f.door);
        QCOMPARE(door->role(), QAccessible::Button);
        QCOMPARE(door->text(QAccessible::Name), QStringLiteral("Esci"));
        QAccessibleActionInterface* actions = door->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        // The action only queues the click, so the count is still 0 when doAction() returns.
        // QTRY_COMPARE then runs the event loop until the click arrives or its time is up.
        QCOMPARE(f.doorClicks, 0);
        QTRY_COMPARE(f.doorClicks, 1);

        QAccessibleInterface* banner = QAccessible::queryAccessibleInterface(f.banner);
        QCOMPARE(banner->role(), QAccessible::Graphic);
        QCOMPARE(banner->text(QAccessible::Name), QStringLiteral("Abissol Book"));
        // The image has an action interface too, so it is the missing press action, not a missing
        // interface, that sets it apart from a button.
        QVERIFY(!banner->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    // Space, Return and Enter press a focused control that reacts to a click,
    // a picture or a button, as the click does, once however long the key is
    // held; Ctrl+Return and a letter press nothing.
    void keysPressAControl_data() {
        QTest::addColumn<QString>("control"); // "picture": NamedForm's door; "button": TestForm's btn
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("clicks");
        for (const char* control : {"picture", "button"}) {
            QTest::addRow("%s Space", control) << control << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
            QTest::addRow("%s Return", control) << control << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
            QTest::addRow("%s Enter", control) << control << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
            QTest::addRow("%s Ctrl+Return", control) << control << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
            QTest::addRow("%s A", control) << control << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
        }
    }
    void keysPressAControl() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, clicks);
        testing::RecordingNavigator nav;
        std::unique_ptr<ui::Form> form;
        NamedForm* named = nullptr;
        QPushButton* button = nullptr;
        QWidget* target = nullptr;
        int clicked = 0;
        if (control == QLatin1String("picture")) {
            form = std::make_unique<NamedForm>(nav);
            named = static_cast<NamedForm*>(form.get());
            target = named->door;
            connect(named->door, &ui::PictureBox::clicked, form.get(), [&clicked] { ++clicked; });
        } else {
            form = std::make_unique<TestForm>(nav);
            target = button = form->findChild<QPushButton*>(QStringLiteral("btn"));
            connect(button, &QPushButton::clicked, form.get(), [&clicked] { ++clicked; });
        }
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicked, clicks);
        // Held down, a key presses once.
        QTest::keyPress(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(), true);
        QApplication::sendEvent(target, &repeat);
        QTest::keyRelease(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicked, 2 * clicks);
        if (named) {
            // A picture that does not react lets the key go to its window.
            named->banner->setFocus();
            QTest::keyClick(named->banner, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(clicked, 2 * clicks);
        }
        if (button) {
            // Still no default button: nothing about it paints or sizes differently.
            QVERIFY(!button->autoDefault());
            QVERIFY(!button->isDefault());
        }
    }

    void messageBoxHoldsTheProgramsName() {
        // The box is wide enough for its title in a bold title face beside a
        // title bar's icon and three buttons (each a square about 20 pixels
        // wide), however short the text; a long text widens it further.
        QApplication::setStyle(QStringLiteral("Windows"));
        const auto shownWidth = [](const QString& text) {
            int width = 0;
            QString title;
            // showMessage() does not return until the box is closed, so the timer is set first and
            // fires inside the box's own event loop. There it reads the width and title, then
            // accepts the box to let the call return. The captured locals are still alive at that
            // point.
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                width = box->width();
                title = box->windowTitle();
                box->accept();
            });
            ui::showMessage(nullptr, text);
            return std::make_pair(width, title);
        };
        const auto [shortWidth, title] = shownWidth(QStringLiteral(" Prossima utility "));
        QCOMPARE(title, QStringLiteral("Abissol Book"));
        QFont bold = QApplication::font("QMessageBox");
        bold.setBold(true);
        const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
        // Four squares of 20 pixels, one for the icon and three for the buttons: a title 90 pixels
        // wide needs a box of at least 170.
        QVERIFY2(shortWidth >= titleWidth + 4 * 20,
                 qPrintable(QStringLiteral("%1 px wide, the title is %2 px").arg(shortWidth).arg(titleWidth)));
        // Holds exactly when shortWidth is at least the minimum, and prints both numbers if not:
        // 200 against a minimum of 180 compares 200 with 200, against 220 it compares 200 with
        // 220.
        QCOMPARE(shortWidth, qMax(shortWidth, ui::messageBoxMinimumWidth(QApplication::font("QMessageBox"))));
        const auto [longWidth, unused] = shownWidth(QString(120, QLatin1Char('x')));
        QVERIFY(longWidth > shortWidth);
    }

    void messagesAreRecordedInTests() {
        ui::MessageRecorder outer;
        {
            // While a recorder lives, messages go to it and no box waits for an answer. The
            // innermost one takes them, so outer stays empty until inner is destroyed at the end
            // of the block and then receives the next message.
            ui::MessageRecorder inner;
            ui::showMessage(nullptr, QStringLiteral(" Prossima utility "));
            QCOMPARE(inner.messages(), QStringList{QStringLiteral(" Prossima utility ")});
        }
        QVERIFY(outer.messages().isEmpty());
        ui::showMessage(nullptr, QStringLiteral("x"));
        QCOMPARE(outer.last(), QStringLiteral("x"));
    }
};

// Makes the QApplication that widgets need and runs the slots. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
