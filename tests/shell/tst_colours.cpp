// The windows' own colours whatever the desktop sets: every window, in the
// states it shows (a dive loaded in the viewer with its chart, an analysis
// run, a print option chosen, texts typed), has the very same pixels under a
// dark desktop palette as under the default one: a dark palette that is the
// desktop's when the program starts, and one that comes while it runs (the
// desktop switching to its dark style), with the palettes a theme gives
// single kinds of control too. So in the program's own style and in Fusion,
// which a desktop may impose; and the message box too.
//
// The dark palette is what Qt's GTK platform theme gives under GNOME's dark
// style (QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark), role by role.

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "program.h"
#include "testfolder.h"
#include "ui/controls.h"
#include "ui/message.h"
#include "ui/palette.h"
#include "ui/windownames.h"

namespace win = ui::window;

namespace {

// Qt's palette under GNOME's dark style, as its GTK theme gives it.
QPalette darkDesktop() {
    struct Role {
        QPalette::ColorRole role;
        QRgb enabled, disabled;
    };
    static constexpr Role roles[] = {
        {QPalette::WindowText, 0xfff0f0f0, 0xff828282},    {QPalette::Button, 0xff323232, 0xff323232},
        {QPalette::Light, 0xff4b4b4b, 0xff4b4b4b},         {QPalette::Midlight, 0xff2a2a2a, 0xff2a2a2a},
        {QPalette::Dark, 0xff212121, 0xffbebebe},          {QPalette::Mid, 0xff262626, 0xff262626},
        {QPalette::Text, 0xfff0f0f0, 0xff828282},          {QPalette::BrightText, 0xff4b4b4b, 0xff4b4b4b},
        {QPalette::ButtonText, 0xfff0f0f0, 0xff828282},    {QPalette::Base, 0xff242424, 0xff323232},
        {QPalette::Window, 0xff323232, 0xff323232},        {QPalette::Shadow, 0xff191919, 0xff252525},
        {QPalette::Highlight, 0xff308cc6, 0xff919191},     {QPalette::HighlightedText, 0xfff0f0f0, 0xfff0f0f0},
        {QPalette::Link, 0xff308cc6, 0xff308cc6},          {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
        {QPalette::AlternateBase, 0xff2b2b2b, 0xff2b2b2b}, {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
        {QPalette::ToolTipText, 0xff000000, 0xff000000},   {QPalette::PlaceholderText, 0x80f0f0f0, 0x80f0f0f0},
    };
    QPalette p;
    for (const Role& r : roles) {
        for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            p.setColor(g, r.role, QColor::fromRgba(r.enabled));
        p.setColor(QPalette::Disabled, r.role, QColor::fromRgba(r.disabled));
    }
    return p;
}

// The kinds of control a theme may give palettes of their own.
const char* const ThemedClasses[] = {"QLabel",    "QPushButton", "QAbstractButton",   "QLineEdit",  "QRadioButton",
                                     "QGroupBox", "QListView",   "QAbstractItemView", "QScrollBar", "QMessageBox"};

// The desktop's palette: dark, for every control and for each themed kind,
// or the default.
void setDesktopPalette(bool dark) {
    for (const char* kind : ThemedClasses) QApplication::setPalette(dark ? darkDesktop() : QPalette(), kind);
    QApplication::setPalette(dark ? darkDesktop() : QPalette());
    QCoreApplication::processEvents();
}

// The program's windows with what they show: two dives and the diver's
// files in the folder, texts typed, a dive loaded, an analysis run, a print
// option chosen.
void prepare(testing::Program& p, const QString& window) {
    ui::Form* w = p.show(window);
    if (window == win::DiveEntry) {
        p.setText(window, QStringLiteral("locim"), QStringLiteral("Secca della Colombara"));
        p.setText(window, QStringLiteral("mt(0)"), QStringLiteral("12"));
    } else if (window == win::DiveViewer) {
        w->findChild<ui::FileListBox*>(QStringLiteral("nomefile"))->setCurrentRow(0);
        p.click(window, QStringLiteral("Command2"));
    } else if (window == win::Analysis) {
        p.click(window, QStringLiteral("Command2"));
    } else if (window == win::Print) {
        w->findChild<QRadioButton*>(QStringLiteral("media"))->click();
    } else if (window == win::EquipmentEditor) {
        p.setText(window, QStringLiteral("aa"), QStringLiteral("Semistagna 7 mm"));
    }
    QCoreApplication::processEvents();
}

// What the window shows once its lists have laid out their rows (which they
// do a moment later, from the event loop: their scroll bars change then).
QImage look(QWidget* w) {
    for (QAbstractItemView* list : w->findChildren<QAbstractItemView*>()) list->doItemsLayout();
    QCoreApplication::processEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Empty when the two looks are the same pixels; else how they differ, both
// kept as PNG files to be looked at.
QString difference(const QImage& want, const QImage& got, const QString& what) {
    if (want.size() != got.size()) return QStringLiteral("%1: the size changed").arg(what);
    QRect changed;
    qsizetype count = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (want.pixel(x, y) != got.pixel(x, y)) {
                changed |= QRect(x, y, 1, 1);
                ++count;
            }
    if (count == 0) return {};
    QString name = what;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QString base = QDir::temp().filePath(QStringLiteral("abissol-colours-") + name);
    want.save(base + QStringLiteral("-default.png"));
    got.save(base + QStringLiteral("-dark.png"));
    return QStringLiteral("%1: %2 pixels differ, within (%3, %4) %5 x %6; see %7-default.png and -dark.png")
        .arg(what)
        .arg(count)
        .arg(changed.x())
        .arg(changed.y())
        .arg(changed.width())
        .arg(changed.height())
        .arg(base);
}

void writeLogbook() {
    const QStringList fields{"Secca Nera", "Capo Noli", "12/07/2026", "calmo", "15",    "18",
                             "200",        "50",        "24.5",       "S",     "cernie"};
    QStringList cells{"6", "12", "18", "24.5", "20", "15", "9", "5", "3"};
    while (cells.size() < logbook::ProfileCellCount) cells.append(QString());
    logbook::saveDive(QStringLiteral("noli"), fields, cells);
    logbook::saveDive(QStringLiteral("ustica"), fields, cells);
    logbook::writeEquipment({"Semistagna", "Jacket", "Apeks", "Apeks", "DST", "DST", "Zoop", "F1", "Avanti"});
    logbook::writePersonal({"Gennaro Esposito", "3/5/1980", "Napoli", "Open Water", "Advanced", "", "", "", "", "", "",
                            "", "", "Nessuna"});
}

} // namespace

class ColoursTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The text cursor does not blink, so two looks of a box with the focus agree.
        QApplication::setCursorFlashTime(0);
    }
    void cleanup() { setDesktopPalette(false); }

    void samePixelsUnderADarkDesktop_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("style"); // empty: the program's own
        for (const QString& style : {QString(), QStringLiteral("Fusion")})
            for (const QString& window : win::All)
                QTest::addRow("%s %s", qPrintable(window), style.isEmpty() ? "program style" : qPrintable(style))
                    << window << style;
    }
    void samePixelsUnderADarkDesktop() {
        QFETCH(QString, window);
        QFETCH(QString, style);
        testing::WorkFolder folder;
        writeLogbook();
        const auto started = [&] {
            auto p = std::make_unique<testing::Program>();
            if (!style.isEmpty()) QApplication::setStyle(QStyleFactory::create(style));
            prepare(*p, window);
            return p;
        };

        QImage ordinary;
        {
            const auto p = started();
            QVERIFY2(p->missing().isEmpty(), qPrintable(p->missing()));
            ordinary = look(p->window(window));
            // The desktop turns dark while the program runs.
            setDesktopPalette(true);
            const QString changed =
                difference(ordinary, look(p->window(window)), window + QStringLiteral(" turned dark"));
            QVERIFY2(changed.isEmpty(), qPrintable(changed));
        }
        // The desktop is dark when the program starts.
        const auto p = started();
        const QString atStart =
            difference(ordinary, look(p->window(window)), window + QStringLiteral(" dark at start"));
        QVERIFY2(atStart.isEmpty(), qPrintable(atStart));
    }

    void messageBoxUnderADarkDesktop() {
        // The box shows itself modally; each look is taken while it waits for OK.
        const auto lookAtMessage = [] {
            QImage seen;
            QTimer::singleShot(0, [&seen] {
                QTRY_VERIFY(QApplication::activeModalWidget());
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                seen = look(box);
                box->accept();
            });
            ui::showMessage(nullptr, QStringLiteral(" Scegli il file con il mouse "));
            return seen;
        };
        const QImage ordinary = lookAtMessage();
        QVERIFY(!ordinary.isNull());
        setDesktopPalette(true);
        const QString dark = difference(ordinary, lookAtMessage(), QStringLiteral("message box"));
        QVERIFY2(dark.isEmpty(), qPrintable(dark));
    }
};

QTEST_MAIN(ColoursTest)
#include "tst_colours.moc"
