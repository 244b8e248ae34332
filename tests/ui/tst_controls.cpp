// Controls built from a layout table: names, places in twips, captions kept
// to the space, groups of options per frame, the file list and the message box.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "testfolder.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/message.h"
#include "recordingnavigator.h"

namespace {

using NullNavigator = testing::RecordingNavigator;

using ui::ControlKind;

const ui::ControlSpec Table[] = {
    {.kind = ControlKind::Label, .name = QStringLiteral("lab"), .caption = QStringLiteral("   a  b "),
     .rect = {600, 240, 2055, 255}, .back = QColor(255, 255, 224), .flags = ui::Border | ui::AlignCenter},
    {.kind = ControlKind::TextBox, .name = QStringLiteral("box"), .rect = {2760, 240, 3015, 285}},
    {.kind = ControlKind::Button, .name = QStringLiteral("btn"), .caption = QStringLiteral(" &Salva"),
     .rect = {4680, 6000, 855, 255}},
    {.kind = ControlKind::Frame, .name = QStringLiteral("Frame1"), .rect = {120, 120, 2175, 1575}},
    {.kind = ControlKind::Option, .name = QStringLiteral("a1"), .caption = QStringLiteral("A"),
     .rect = {120, 360, 1695, 255}, .parent = QStringLiteral("Frame1")},
    {.kind = ControlKind::Option, .name = QStringLiteral("a2"), .caption = QStringLiteral("B"),
     .rect = {120, 720, 1695, 255}, .parent = QStringLiteral("Frame1")},
    {.kind = ControlKind::Frame, .name = QStringLiteral("Frame2"), .rect = {2760, 120, 2175, 1575}},
    {.kind = ControlKind::Option, .name = QStringLiteral("b1"), .caption = QStringLiteral("C"),
     .rect = {240, 600, 1575, 255}, .parent = QStringLiteral("Frame2")},
    {.kind = ControlKind::FileList, .name = QStringLiteral("files"), .caption = QStringLiteral("*.dat"),
     .rect = {1920, 6000, 2295, 225}, .fore = QColor(0, 0, 255)},
    {.kind = ControlKind::Label, .name = QStringLiteral("hidden"), .rect = {0, 0, 15, 15},
     .flags = ui::Hidden},
};

class TestForm : public ui::Form {
public:
    TestForm(ui::Navigator& n)
        : ui::Form({QStringLiteral("FormT"), QStringLiteral("T"), {9615, 6405}, {45, 345},
                    ui::BorderStyle::FixedSingle, QColor(224, 224, 224)},
                   n) {
        build(Table);
    }
};

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void windowFrame() {
        NullNavigator nav;
        TestForm f(nav);
        QCOMPARE(f.objectName(), QStringLiteral("FormT"));
        QCOMPARE(f.size(), QSize(641, 427));
        QCOMPARE(f.geometry(), QRect(3, 23, 641, 427)); // the client area
        QCOMPARE(f.minimumSize(), f.maximumSize()); // fixed border
        QCOMPARE(f.windowTitle(), QStringLiteral("T"));
    }

    void controlsFromTheTable() {
        NullNavigator nav;
        TestForm f(nav);
        auto* lab = f.findChild<QLabel*>(QStringLiteral("lab"));
        QVERIFY(lab);
        QCOMPARE(lab->geometry(), QRect(40, 16, 137, 17));
        QCOMPARE(lab->text(), QStringLiteral("   a  b ")); // spaces kept
        QVERIFY(lab->alignment() & Qt::AlignHCenter);
        QCOMPARE(lab->frameShape(), QFrame::Box);
        QCOMPARE(lab->palette().color(QPalette::Window), QColor(255, 255, 224));
        QCOMPARE(f.findChild<QLineEdit*>(QStringLiteral("box"))->geometry(), QRect(184, 16, 201, 19));
        auto* btn = f.findChild<QPushButton*>(QStringLiteral("btn"));
        QCOMPARE(btn->text(), QStringLiteral(" &Salva"));
        QCOMPARE(btn->shortcut(), QKeySequence(QStringLiteral("Alt+S")));
        // A control inside a frame is placed relative to the frame.
        auto* a2 = f.findChild<QRadioButton*>(QStringLiteral("a2"));
        QCOMPARE(a2->parentWidget(), f.findChild<QWidget*>(QStringLiteral("Frame1")));
        QCOMPARE(a2->pos(), QPoint(8, 48));
        QVERIFY(f.findChild<QWidget*>(QStringLiteral("hidden"))->isHidden());
    }

    void optionsOfOneFrameFormOneGroup() {
        NullNavigator nav;
        TestForm f(nav);
        auto* a1 = f.findChild<QRadioButton*>(QStringLiteral("a1"));
        auto* a2 = f.findChild<QRadioButton*>(QStringLiteral("a2"));
        auto* b1 = f.findChild<QRadioButton*>(QStringLiteral("b1"));
        QVERIFY(!a1->isChecked() && !a2->isChecked() && !b1->isChecked()); // none at start
        a1->click();
        b1->click();
        QVERIFY(a1->isChecked() && b1->isChecked());
        a2->click();
        QVERIFY(!a1->isChecked() && a2->isChecked() && b1->isChecked());
    }

    void fileListShowsMatchingFiles() {
        testing::WorkFolder folder;
        for (const char* name : {"dive10.dat", "Dive2.dat", "dive1.dat", "other.grf"})
            QVERIFY(testing::writeBytes(QLatin1String(name), "\"x\"\r\n"));
        QDir().mkdir(QStringLiteral("folder.dat"));
        NullNavigator nav;
        TestForm f(nav);
        auto* list = f.findChild<ui::FileListBox*>(QStringLiteral("files"));
        QCOMPARE(list->count(), 0);
        list->refresh();
        QCOMPARE(list->names(),
                 QStringList({"dive1.dat", "Dive2.dat", "dive10.dat"}));
        QCOMPARE(list->selectedIndex(), -1);
        QCOMPARE(list->selectedName(), QString());
        list->setCurrentRow(1);
        QCOMPARE(list->selectedName(), QStringLiteral("Dive2.dat"));
        QCOMPARE(list->palette().color(QPalette::Text), QColor(0, 0, 255));
    }

    void messageBoxHoldsTheProgramsName() {
        // The box is wide enough for its title in a bold title face beside a
        // title bar's icon and three buttons (each a square about 20 pixels
        // wide), however short the text; a long text widens it further.
        QApplication::setStyle(QStringLiteral("Windows"));
        const auto shownWidth = [](const QString& text) {
            int width = 0;
            QString title;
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
        QVERIFY2(shortWidth >= titleWidth + 4 * 20,
                 qPrintable(QStringLiteral("%1 px wide, the title is %2 px").arg(shortWidth).arg(titleWidth)));
        QCOMPARE(shortWidth, qMax(shortWidth, ui::messageBoxMinimumWidth(QApplication::font("QMessageBox"))));
        const auto [longWidth, unused] = shownWidth(QString(120, QLatin1Char('x')));
        QVERIFY(longWidth > shortWidth);
    }

    void messagesAreRecordedInTests() {
        ui::MessageRecorder outer;
        {
            ui::MessageRecorder inner;
            ui::showMessage(nullptr, QStringLiteral(" Prossima utility "));
            QCOMPARE(inner.messages(), QStringList{QStringLiteral(" Prossima utility ")});
        }
        QVERIFY(outer.messages().isEmpty());
        ui::showMessage(nullptr, QStringLiteral("x"));
        QCOMPARE(outer.last(), QStringLiteral("x"));
    }
};

QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
