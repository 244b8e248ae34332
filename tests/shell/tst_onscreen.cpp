// What the windows show on the screen, read back from their pixels as a
// user's eye would see them: the colour and thin edge of every text box, long
// texts shown from their beginning, text boxes that take any length, each
// window's client area at its place on the screen, the main window's words
// under their pictures, the viewer's one-row file list showing its whole
// line of text and the arrows of its scroll buttons, and the focus mark of a
// focused toolbar picture.

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>

#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "program.h"
#include "shell/mainwindow.h"
#include "testfolder.h"
#include "ui/controls.h"
#include "ui/twips.h"
#include "ui/windownames.h"

namespace {

// The text boxes of a window, in the order they were built.
QList<QLineEdit*> boxesOf(const QWidget* window) { return window->findChildren<QLineEdit*>(); }

// The rectangle of a control in its window's pixels.
QRect placeIn(const QWidget* window, const QWidget* control) {
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

bool isInk(QRgb p) { return qGray(p) < 128; }

// Whether any pixel of `area` of the picture is dark, as text is.
bool hasInk(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isInk(image.pixel(x, y))) return true;
    return false;
}

QString describe(QColor c) { return c.name(); }

// The runs of columns of `area` holding ink, split where at least `gap`
// columns in a row hold none: the words of a line of text.
QList<QPair<int, int>> inkRuns(const QImage& image, const QRect& area, int gap) {
    QList<QPair<int, int>> runs;
    int blank = gap;
    for (int x = area.left(); x <= area.right(); ++x) {
        if (!hasInk(image, QRect(x, area.top(), 1, area.height()))) {
            ++blank;
            continue;
        }
        if (blank >= gap) runs.append({x, x});
        runs.last().second = x;
        blank = 0;
    }
    return runs;
}

// Text drawn in blue on white: the blue clearly stronger than the red.
bool isBlueInk(QRgb p) { return qBlue(p) - qRed(p) > 64; }

// The smallest rectangle of `area` holding every blue-ink pixel.
QRect blueInkIn(const QImage& image, const QRect& area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isBlueInk(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class OnScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The program draws its controls in the classic style.
        if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(classic);
    }

    void textBoxColours_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("count");
        QTest::addColumn<QColor>("colour");
        const QColor boxYellow(255, 255, 224), grey(192, 192, 192), white(255, 255, 255);
        QTest::newRow("diver panel") << ui::window::DiverPanel << 23 << boxYellow;
        QTest::newRow("equipment editor") << ui::window::EquipmentEditor << 9 << boxYellow;
        QTest::newRow("personal-data editor") << ui::window::PersonalEditor << 14 << boxYellow;
        QTest::newRow("analysis Text1") << ui::window::Analysis << 1 << grey;
        QTest::newRow("dive entry") << ui::window::DiveEntry << 42 << white;
        QTest::newRow("dive viewer") << ui::window::DiveViewer << 11 << white;
    }
    void textBoxColours() {
        // Every box shows its colour inside a one-pixel sunken edge: dark
        // grey above and left, white below and right, the box colour right
        // inside it (no padding between edge and colour).
        QFETCH(QString, window);
        QFETCH(int, count);
        QFETCH(QColor, colour);
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* w = p.show(window);
        QVERIFY(w);
        const QImage screen = w->grab().toImage();
        const QList<QLineEdit*> boxes = boxesOf(w);
        QCOMPARE(boxes.size(), count);
        const QColor shadow(128, 128, 128), light(255, 255, 255);
        for (const QLineEdit* box : boxes) {
            const QRect r = placeIn(w, box);
            const int midX = r.center().x(), midY = r.center().y();
            const auto at = [&screen](int x, int y) { return QColor(screen.pixel(x, y)); };
            const QString where = box->objectName();
            QVERIFY2(at(r.left() + 1, midY) == colour,
                     qPrintable(where + ": left inside " + describe(at(r.left() + 1, midY))));
            QVERIFY2(at(midX, r.bottom() - 1) == colour,
                     qPrintable(where + ": bottom inside " + describe(at(midX, r.bottom() - 1))));
            QVERIFY2(at(r.right() - 1, r.top() + 1) == colour,
                     qPrintable(where + ": top right inside " + describe(at(r.right() - 1, r.top() + 1))));
            QVERIFY2(at(r.left(), midY) == shadow, qPrintable(where + ": left edge"));
            QVERIFY2(at(midX, r.top()) == shadow, qPrintable(where + ": top edge"));
            QVERIFY2(at(r.right(), midY) == light, qPrintable(where + ": right edge"));
            QVERIFY2(at(midX, r.bottom()) == light, qPrintable(where + ": bottom edge"));
        }
    }

    void longTextsShownFromTheirStart_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("box");
        QTest::newRow("viewer, comment") << ui::window::DiveViewer << "conin";
        QTest::newRow("viewer, site") << ui::window::DiveViewer << "locin";
        QTest::newRow("diver panel, name") << ui::window::DiverPanel << "nom";
        QTest::newRow("diver panel, equipment") << ui::window::DiverPanel << "mut";
    }
    void longTextsShownFromTheirStart() {
        // A loaded text far longer than its box shows its first words at
        // the box's left and nothing of its end.
        QFETCH(QString, window);
        QFETCH(QString, box);
        testing::WorkFolder folder;
        const QString longText = QStringLiteral("Inizio") + QString(600, QLatin1Char(' ')) + QStringLiteral("FINE");
        QStringList dive(logbook::DiveFieldCount, QStringLiteral("x"));
        dive[0] = longText;
        dive[logbook::DiveFieldCount - 1] = longText;
        logbook::saveDive(QStringLiteral("lunga"), dive, QStringList(30, QStringLiteral("10")));
        QStringList equipment(9, QStringLiteral("x")), personal(14, QStringLiteral("x"));
        equipment[0] = personal[0] = longText;
        logbook::writeEquipment(equipment);
        logbook::writePersonal(personal);

        testing::Program p;
        ui::Form* w = p.show(window);
        if (window == ui::window::DiveViewer) {
            auto* list = w->findChild<ui::FileListBox*>(QStringLiteral("nomefile"));
            list->setCurrentRow(0);
            w->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        }
        QVERIFY(p.messages().isEmpty());
        auto* b = w->findChild<QLineEdit*>(box);
        QCOMPARE(b->text(), longText);
        const QImage screen = w->grab().toImage();
        const QRect r = placeIn(w, b).adjusted(1, 1, -1, -1); // inside the edge
        QVERIFY2(hasInk(screen, QRect(r.left(), r.top(), 40, r.height())), "the start is not shown");
        QVERIFY2(!hasInk(screen, QRect(r.right() - 40, r.top(), 41, r.height())), "the end is shown");
    }

    void textBoxesTakeAnyLength_data() {
        QTest::addColumn<QString>("window");
        for (const QString& w : {ui::window::DiverPanel, ui::window::EquipmentEditor, ui::window::PersonalEditor,
                                 ui::window::DiveEntry, ui::window::DiveViewer, ui::window::Analysis})
            QTest::newRow(qPrintable(w)) << w;
    }
    void textBoxesTakeAnyLength() {
        // A paste of 100,000 characters lands whole in every box.
        QFETCH(QString, window);
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* w = p.show(window);
        const QString pasted = QString(100000, QLatin1Char('a')) + QStringLiteral("FINE");
        for (QLineEdit* box : boxesOf(w)) {
            box->clear();
            box->insert(pasted); // what a paste does
            QVERIFY2(box->text() == pasted, qPrintable(box->objectName()));
        }
    }

    void longCommentSavedWhole() {
        // What the entry window keeps is what it writes: the whole comment.
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* w = p.show(ui::window::DiveEntry);
        const QString comment = QString(40000, QLatin1Char('b')) + QStringLiteral(" fine");
        auto* consim = w->findChild<QLineEdit*>(QStringLiteral("consim"));
        consim->setFocus();
        consim->insert(comment);
        w->findChild<QLineEdit*>(QStringLiteral("nomefile"))->setText(QStringLiteral("lunga"));
        w->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        QVERIFY(p.messages().isEmpty());
        QCOMPARE(logbook::readDiveData(QStringLiteral("lunga.dat")).value(10), comment);
    }

    void chartMarkIsOnePixel() {
        // The yellow point of the "mt" mark, at 90 x 2200 twips, is one
        // pixel on the main window: pixel (6, 146), row 146 holding y 146.67.
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* w = p.show(ui::window::Main);
        const QImage screen = w->grab().toImage();
        QList<QPoint> yellow;
        for (int y = 130; y < 160; ++y)
            for (int x = 0; x < 30; ++x)
                if (QColor(screen.pixel(x, y)) == QColor(255, 255, 0)) yellow.append({x, y});
        QCOMPARE(yellow, QList<QPoint>{QPoint(6, 146)});
    }

    void wordsStandUnderTheirPictures() {
        // Each word of the main window's word row stands under the picture
        // it names, in the font the desktop resolves: the middle of its ink
        // within a few pixels of the picture's middle, all its ink within
        // the picture's column (32 pixels either side of the middle).
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* w = p.show(ui::window::Main);
        const QImage screen = w->grab().toImage();
        const auto* row = w->findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(row);
        QCOMPARE(row->text(),
                 QStringLiteral(" Help         Diver       Nuova       Mostra      Analizza      Esci            "));
        QVERIFY(row->alignment() & Qt::AlignLeft);
        const QList<QPair<int, int>> words = inkRuns(screen, placeIn(w, row), 5);
        const QStringList pictures{"Picture5", "Picture8", "Picture4", "Picture1", "Picture7", "Picture6"};
        QCOMPARE(words.size(), pictures.size());
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            const auto* picture = w->findChild<QWidget*>(pictures[i]);
            const double middle = picture->x() + picture->width() / 2.0;
            const double inkMiddle = (words[i].first + words[i].second + 1) / 2.0;
            const QString what = QStringLiteral("word %1 (ink %2..%3) under %4 (middle %5)")
                                     .arg(i + 1)
                                     .arg(words[i].first)
                                     .arg(words[i].second)
                                     .arg(pictures[i])
                                     .arg(middle);
            QVERIFY2(qAbs(inkMiddle - middle) <= 4, qPrintable(what));
            QVERIFY2(words[i].first >= middle - 32 && words[i].second + 1 <= middle + 32, qPrintable(what));
        }
    }

    void fileListShowsItsWholeLine() {
        // The viewer's one-row file list shows the whole line of a name,
        // ascent and descent, inside its edge: an underscore and the tail of
        // a g are not cut off at the bottom.
        testing::WorkFolder folder;
        const QString dive = QStringLiteral("gita_2023-07-14");
        logbook::saveDive(dive, QStringList(logbook::DiveFieldCount, QStringLiteral("x")),
                          QStringList(30, QStringLiteral("10")));
        testing::Program p;
        ui::Form* w = p.show(ui::window::DiveViewer);
        auto* list = w->findChild<ui::FileListBox*>(QStringLiteral("nomefile"));
        QVERIFY(list);
        const QString name = dive + QStringLiteral(".dat");
        QCOMPARE(list->names(), QStringList{name});
        QCOMPARE(list->geometry(), ui::toPixels(QRect(1920, 6000, 2295, 225)));
        const QImage screen = w->grab().toImage();

        // The same name drawn alone, uncut, in the list's font.
        const QFontMetrics metrics(list->font());
        QImage alone(metrics.horizontalAdvance(name) + 8, 3 * metrics.height(), QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            QPainter painter(&alone);
            painter.setFont(list->font());
            painter.setPen(QColor(0, 0, 255));
            painter.drawText(QPoint(4, metrics.height() + metrics.ascent()), name);
        }
        const QRect whole = blueInkIn(alone, alone.rect());
        QVERIFY(!whole.isEmpty());
        // The underscore's columns, away from its neighbours' ink.
        const int underscoreLeft = 4 + metrics.horizontalAdvance(name.left(name.indexOf(QLatin1Char('_'))));
        const QRect underscoreColumns(underscoreLeft + 1, 0, metrics.horizontalAdvance(QLatin1Char('_')) - 2,
                                      alone.height());
        const QRect underscore = blueInkIn(alone, underscoreColumns);
        QVERIFY(!underscore.isEmpty());

        const QRect inside = placeIn(w, list->viewport()); // inside the edge, left of the scroll bar
        const QRect shown = blueInkIn(screen, inside);
        QVERIFY2(shown.size() == whole.size(),
                 qPrintable(QStringLiteral("the name's ink is %1x%2 px in the list, %3x%4 px uncut")
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(whole.width())
                                .arg(whole.height())));
        // The underscore's rows, where the list shows the name.
        const QRect underscoreShown = underscore.translated(shown.topLeft() - whole.topLeft());
        QVERIFY(inside.contains(underscoreShown));
        QCOMPARE(blueInkIn(screen, underscoreShown), underscoreShown);
        // The list's edge: one pixel, dark grey above and left, white below
        // and right.
        const QRect r = placeIn(w, list);
        const int edge = list->frameWidth();
        QCOMPARE(edge, 1);
        QCOMPARE(inside, r.adjusted(edge, edge, -edge - list->verticalScrollBar()->width(), -edge));
        QCOMPARE(QColor(screen.pixel(r.left(), r.center().y())), QColor(128, 128, 128));
        QCOMPARE(QColor(screen.pixel(r.center().x(), r.top())), QColor(128, 128, 128));
        QCOMPARE(QColor(screen.pixel(r.center().x() - 20, r.bottom())), QColor(255, 255, 255));
        QCOMPARE(QColor(screen.pixel(r.right(), r.center().y())), QColor(255, 255, 255));

        // The analysis window's list of profiles, built the same way, stays
        // hidden and lists the profile.
        ui::Form* analysis = p.show(ui::window::Analysis);
        auto* profiles = analysis->findChild<ui::FileListBox*>(QStringLiteral("File1"));
        QVERIFY(profiles);
        QVERIFY(!profiles->isVisible());
        QCOMPARE(profiles->names(), QStringList{dive + QStringLiteral(".grf")});
    }

    void focusMarkOnAFocusedPicture_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("marked");
        for (const char* name : {"Picture5", "Picture8", "Picture4", "Picture1", "Picture7", "Picture6", "Picture3"})
            QTest::newRow(name) << name << true;
        // The banner reacts to nothing and shows no mark.
        QTest::newRow("Picture2") << "Picture2" << false;
    }
    void focusMarkOnAFocusedPicture() {
        // A focused picture shows a dotted rectangle inside its frame, where
        // a focused button of its size shows its own: every other pixel of the
        // rectangle's edge changes, nothing else of the picture does.
        QFETCH(QString, picture);
        QFETCH(bool, marked);
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* w = p.window(ui::window::Main);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto* pic = w->findChild<ui::PictureBox*>(picture);
        auto* button = w->findChild<QPushButton*>(QStringLiteral("Command4"));
        QVERIFY(pic && button);
        const QRect at = placeIn(w, pic);
        button->setFocus(Qt::TabFocusReason);
        const QImage plain = w->grab(at).toImage().convertToFormat(QImage::Format_RGB32);
        pic->setFocus(Qt::TabFocusReason);
        const QImage focused = w->grab(at).toImage().convertToFormat(QImage::Format_RGB32);
        QRect changed;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixel(x, y) != focused.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        if (!marked) {
            QVERIFY2(changed.isEmpty(), "the banner shows a focus mark");
            return;
        }
        const QRect mark = pic->focusMarkRect();
        QCOMPARE(changed, mark);
        QVERIFY(mark.left() >= 1 && mark.top() >= 1); // inside the frame
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const bool onEdge = mark.contains(x, y) &&
                                    (x == mark.left() || x == mark.right() || y == mark.top() || y == mark.bottom());
                const bool dot = onEdge && (x - mark.left() + y - mark.top()) % 2 == 0;
                QVERIFY2((plain.pixel(x, y) != focused.pixel(x, y)) == dot,
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        if (pic->size() == button->size()) {
            // The blank button's own dotted rectangle stands in the same place.
            const QRect buttonAt = placeIn(w, button);
            const QImage buttonPlain = w->grab(buttonAt).toImage().convertToFormat(QImage::Format_RGB32);
            button->setFocus(Qt::TabFocusReason);
            const QImage buttonFocused = w->grab(buttonAt).toImage().convertToFormat(QImage::Format_RGB32);
            QRect buttonMark;
            for (int y = 0; y < buttonPlain.height(); ++y)
                for (int x = 0; x < buttonPlain.width(); ++x)
                    if (buttonPlain.pixel(x, y) != buttonFocused.pixel(x, y)) buttonMark |= QRect(x, y, 1, 1);
            QCOMPARE(buttonMark, mark);
        }
    }

    void focusMarkFromTheStart() {
        // The main window opens with the keys on "Mostra", and its mark is there from the
        // window's first paint, before the desktop has made it active (as a desktop may do
        // late, or not at all for a program started from a launcher); it stays there while
        // the window waits behind another.
        testing::WorkFolder folder;
        testing::Program p;
        const auto markOf = [](ui::Form* w, ui::PictureBox* pic) {
            // What changes on the picture when the window's keys go to it from a blank button.
            const QRect at = placeIn(w, pic);
            w->findChild<QPushButton*>(QStringLiteral("Command4"))->setFocus(Qt::TabFocusReason);
            const QImage plain = w->grab(at).toImage().convertToFormat(QImage::Format_RGB32);
            pic->setFocus(Qt::TabFocusReason);
            const QImage focused = w->grab(at).toImage().convertToFormat(QImage::Format_RGB32);
            QRect changed;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x)
                    if (plain.pixel(x, y) != focused.pixel(x, y)) changed |= QRect(x, y, 1, 1);
            return changed;
        };
        const std::unique_ptr<ui::Form> fresh(shell::createMainWindow(p.registry));
        fresh->open();
        QVERIFY(!fresh->isVisible() && !fresh->isActiveWindow());
        auto* mostra = fresh->findChild<ui::PictureBox*>(QStringLiteral("Picture1"));
        QVERIFY(mostra);
        QCOMPARE(fresh->focusWidget(), mostra);
        // Its first paint shows the mark: the picture is drawn with the mark it shows when
        // the keys come to it.
        const QImage first = fresh->grab(placeIn(fresh.get(), mostra)).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(markOf(fresh.get(), mostra), mostra->focusMarkRect());
        QCOMPARE(fresh->grab(placeIn(fresh.get(), mostra)).toImage().convertToFormat(QImage::Format_RGB32), first);

        // Behind the help window.
        ui::Form* main = p.window(ui::window::Main);
        ui::Form* help = p.show(ui::window::GeneralHelp);
        QVERIFY(QTest::qWaitForWindowActive(help));
        QVERIFY(!main->isActiveWindow());
        auto* nuova = main->findChild<ui::PictureBox*>(QStringLiteral("Picture4"));
        QCOMPARE(markOf(main, nuova), nuova->focusMarkRect());
    }

    void fileListScrollArrows_data() {
        QTest::addColumn<int>("dives");
        QTest::newRow("no dive") << 0;
        QTest::newRow("three dives") << 3;
    }
    void fileListScrollArrows() {
        // The one-row list's two scroll buttons show their arrows: a dark
        // triangle, its tip towards the end the button scrolls to.
        QFETCH(int, dives);
        testing::WorkFolder folder;
        for (int i = 0; i < dives; ++i)
            logbook::saveDive(QStringLiteral("d%1").arg(i), QStringList(logbook::DiveFieldCount, QStringLiteral("x")),
                              QStringList(30, QStringLiteral("10")));
        testing::Program p;
        ui::Form* w = p.show(ui::window::DiveViewer);
        auto* list = w->findChild<ui::FileListBox*>(QStringLiteral("nomefile"));
        auto* bar = dynamic_cast<ui::ArrowScrollBar*>(list->verticalScrollBar());
        QVERIFY(bar);
        const QImage screen = w->grab().toImage();
        for (const bool up : {true, false}) {
            const QRect button = bar->lineButton(up).translated(bar->mapTo(w, QPoint(0, 0)));
            QVERIFY(button.height() >= 5);
            // The dark pixels in each row of the button, away from its edges.
            QList<int> widths;
            for (int y = button.top() + 1; y < button.bottom() - 1; ++y) {
                int dark = 0;
                for (int x = button.left() + 2; x < button.right() - 1; ++x)
                    dark += qGray(screen.pixel(x, y)) < 100 ? 1 : 0;
                if (dark > 0) widths.append(dark);
            }
            if (!up) std::reverse(widths.begin(), widths.end());
            const QString what = QStringLiteral("%1 arrow, rows %2").arg(up ? "up" : "down").arg([&widths] {
                QStringList t;
                for (int n : widths) t << QString::number(n);
                return t.join(QLatin1Char(' '));
            }());
            QVERIFY2(widths.size() >= 3, qPrintable(what));
            for (qsizetype i = 0; i < widths.size(); ++i) QVERIFY2(widths[i] == 2 * i + 1, qPrintable(what));
        }
    }

    void clientAreaAtItsPlace_data() {
        QTest::addColumn<QString>("window");
        for (const QString& w : ui::window::All) QTest::newRow(qPrintable(w)) << w;
    }
    void clientAreaAtItsPlace() {
        // The screen shows the window's client area from the pixel of its
        // place on: the corner of the screen there is the corner of the
        // client area (the offscreen desktop gives every window a frame, as
        // a window manager does).
        QFETCH(QString, window);
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* w = p.show(window);
        // Alone on the screen: the screen is read where no other window lies.
        if (window != ui::window::Main) p.window(ui::window::Main)->hide();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QPoint place = ui::toPixels(w->windowSpec().place);
        QCOMPARE(w->geometry().topLeft(), place);
        const QImage corner = w->grab(QRect(0, 0, 4, 4)).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage onScreen =
            w->screen()->grabWindow(0, place.x(), place.y(), 4, 4).toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!onScreen.isNull(), "no window's client area at the place");
        QCOMPARE(onScreen, corner);
    }
};

QTEST_MAIN(OnScreenTest)
#include "tst_onscreen.moc"
