// The analysis window Form11 (its controls are in tst_layouts): its scale, the empty chart of the open step,
// what "&Analizza" draws and fills over the profile files of the working
// folder, the heading box that empties j2, and "&Exit".

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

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
#include "windows/analysis/analysiswindow.h"

using ui::DrawOp;
using windows::AnalysisWindow;

namespace {

using RecordingNavigator = testing::RecordingNavigator;

// Four dives giving 6 minutes in band 1, 45 in band 2 and 120 in band 3.
void writeWorkedExample() {
    // Each value counts for three minutes, so the thirty 17s here and the ten in the next file
    // come to 40 x 3 = 120 minutes in band 3. The fifteen 12s give band 2 its 45.
    testing::writeProfile(QStringLiteral("uno"), QStringList(30, QStringLiteral("17")));
    testing::writeProfile(QStringLiteral("due"),
                          QStringList(10, QStringLiteral("17")) + QStringList(15, QStringLiteral("12")));
    // 7, 3 and 8 all lie in band 1, although a single value is its only trace: each adds 3
    // minutes, and the 2 of the next file brings the band to 12.
    testing::writeProfile(QStringLiteral("tre"), {QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("8")});
    // 70 is deeper than the last band, which ends at 60, so it adds no minutes; the file still
    // counts as the fourth dive.
    testing::writeProfile(QStringLiteral("quattro"), {QStringLiteral("2"), QStringLiteral("70")});
}

// The window as the registry makes it: created, open step run, shown.
struct Fixture {
    // The order of the members matters. The navigator is declared first because creating the
    // window takes it, and it is destroyed after the window. The recorder is also constructed
    // before this body runs, so a message shown during open() would be caught. The cast is
    // unchecked and relies on the factory making an AnalysisWindow.
    Fixture() : window(static_cast<AnalysisWindow*>(windows::createAnalysisWindow(navigator))) {
        window->open();
        window->show();
    }
    RecordingNavigator navigator;
    std::unique_ptr<AnalysisWindow> window;
    ui::MessageRecorder messages;

    // A reference to the surface's own list, which changes with the next run. A test that compares
    // the drawing before and after a run has to copy it into a QList first.
    const QList<DrawOp>& ops() const { return window->surface().ops(); }
    // A real mouse click rather than a direct call, so the button's connection to the analysis is
    // tested as well.
    void analyse() { QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton); }
    QString caption(const QString& name) const { return window->findChild<QLabel*>(name)->text(); }
};

// The texts written after a point plotted in `color`, with the point.
QList<std::pair<QPointF, QString>> labelsIn(const QList<DrawOp>& ops, const QColor& color) {
    // The position is taken from the point and the words from the operation right after it, so
    // only an adjacent pair counts as a label. The point's colour tells the sets apart: light grey
    // for the captions of the chart, yellow for the minutes at the bars. The text's own colour is
    // not looked at.
    QList<std::pair<QPointF, QString>> out;
    // Stopping one short of the end keeps ops[i + 1] in range. The index is signed, so an empty
    // list gives no pass at all.
    for (qsizetype i = 0; i + 1 < ops.size(); ++i)
        if (ops[i].kind == DrawOp::Kind::Point && ops[i].color == color && ops[i + 1].kind == DrawOp::Kind::Text)
            out.append({ops[i].a, ops[i + 1].text});
    return out;
}

// The labels that a run fills, fourteen in all: the dive count, the two totals and aria1 to aria11
// for the bands. j2 is left out because its caption is there without a result and follows the
// heading box instead.
const QStringList ResultLabels = [] {
    QStringList l{QStringLiteral("aaa"), QStringLiteral("totair"), QStringLiteral("totimm")};
    for (int k = 1; k <= 11; ++k) l << QStringLiteral("aria%1").arg(k);
    return l;
}();

} // namespace

// Each slot makes its own working folder and then its own window, so no test depends on files or
// drawings of another. A slot ending in _data supplies the rows for the slot of the same name.
class TestAnalysisWindow : public QObject {
    Q_OBJECT
private slots:
    void frame();
    void tabOrderAndFocus();
    void openDrawsEmptyChart();

    void workedExample();
    void longestBarEndsOnTheFrame();
    void profileCounts_data();
    void profileCounts();
    void allBandsEmpty();
    void twoRunsDrawAndShowTheSame();
    void filesSavedOrDeletedAfterOpeningCount();
    void unreadableProfileStillCountsAsDive();

    void typingIntoHeadingEmptiesJ2();
};

void TestAnalysisWindow::frame() {
    testing::WorkFolder folder;
    Fixture f;
    AnalysisWindow* w = f.window.get();
    QCOMPARE(w->objectName(), ui::window::Analysis);
    QCOMPARE(w->size(), ui::toPixels(QSize(9615, 6375)));
    QCOMPARE(w->windowTitle().trimmed(), QString());
    QCOMPARE(w->background(), QColor(224, 224, 224));
    // 9615 x 6405 drawing units over the 9615 x 6375 twips client area.
    QCOMPARE(w->surface().toTwips({9615, 6405}), QPointF(9615, 6375));
    // Only the vertical scale differs from twips: 6405 units share 6375 twips, so y = 1000 lands
    // at about 995.3, while x = 800 stays 800.
    QCOMPARE(w->surface().toTwips({800, 1000}).x(), 800.0);
}

void TestAnalysisWindow::tabOrderAndFocus() {
    testing::WorkFolder folder;
    Fixture f;
    f.window->activateWindow();
    // Qt reports a focus widget only for the active window, so without this wait the next
    // comparison could see null.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QCOMPARE(QApplication::focusWidget(), f.window->findChild<QPushButton*>(QStringLiteral("Command1")));
    QCOMPARE(testing::tabOrder(f.window->findChild<QPushButton*>(QStringLiteral("Command1"))),
             (QStringList{"Command1", "Command2", "Picture1", "Text1", "Picture2", "Picture3"}));
    QCOMPARE(f.window->findChild<ui::PictureBox*>(QStringLiteral("Picture1"))->image(),
             QStringLiteral(":/images/analysis-title.svg"));
    QCOMPARE(f.window->findChild<ui::PictureBox*>(QStringLiteral("Picture2"))->image(),
             QStringLiteral(":/images/analysis-corner.svg"));
    QCOMPARE(f.window->findChild<ui::PictureBox*>(QStringLiteral("Picture3"))->image(),
             QStringLiteral(":/images/analysis-mark.svg"));
    for (ui::PictureBox* p : {f.window->findChild<ui::PictureBox*>(QStringLiteral("Picture1")),
                              f.window->findChild<ui::PictureBox*>(QStringLiteral("Picture2")),
                              f.window->findChild<ui::PictureBox*>(QStringLiteral("Picture3"))})
        QVERIFY2(QFile::exists(p->image()), qPrintable(p->image()));
    // The line inside the corner picture: only its top lies in the picture.
    auto* line1 = f.window->findChild<ui::PictureBox*>(QStringLiteral("Picture2"))
                      ->findChild<ui::LineShape*>(QStringLiteral("Line1"));
    // Ends the test here if the line is absent, before the pointer is used.
    QVERIFY(line1);
    // The ends are converted from twips to pixels one by one, as the shape holds whole pixels. The
    // shape is looked up below Picture2, not in the window at large.
    QCOMPARE(line1->line(), QLine(ui::toPixels(QPoint(240, 360)), ui::toPixels(QPoint(360, 3000))));
    auto* line2 = f.window->findChild<ui::LineShape*>(QStringLiteral("Line2"));
    QVERIFY(line2);
    QCOMPARE(line2->line(), QLine(ui::toPixels(QPoint(5640, 720)), ui::toPixels(QPoint(6120, 720))));
}

void TestAnalysisWindow::openDrawsEmptyChart() {
    testing::WorkFolder folder;
    Fixture f;
    const QList<DrawOp>& ops = f.ops();
    QVERIFY(f.window->surface().persistent());

    const QList<DrawOp> boxes = testing::opsOf(ops, DrawOp::Kind::FilledBox, ui::paletteColor(ui::Palette::DarkGrey));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].a, QPointF(800, 1000));
    QCOMPARE(boxes[0].b, QPointF(5500, 5600));

    QList<double> rows, columns;
    QList<DrawOp> frame;
    for (const DrawOp& op : testing::opsOf(ops, DrawOp::Kind::Line, ui::paletteColor(ui::Palette::Blue))) {
        // Frame, rows and columns are all blue. Width 3 picks out the frame, and of the rest a
        // line with equal y at both ends is a row; what remains must be a column, drawn from the
        // bottom up.
        if (op.width == 3) {
            frame << op;
        } else if (op.a.y() == op.b.y()) {
            QCOMPARE(op.a.x(), 800.0);
            QCOMPARE(op.b.x(), 5500.0);
            rows << op.a.y();
        } else {
            QCOMPARE(op.a.x(), op.b.x());
            QCOMPARE(op.a.y(), 5600.0);
            QCOMPARE(op.b.y(), 1000.0);
            QCOMPARE(op.width, 1);
            columns << op.a.x();
        }
    }
    QCOMPARE(rows.size(), 11);
    // The rows run from 1300 to 5300, through the middle of the bars: the bar of band 1 covers
    // 1200 to 1400.
    for (int k = 0; k < 11; ++k) QCOMPARE(rows[k], 1300.0 + 400 * k);
    QCOMPARE(columns.size(), 24);
    // The last column stands at 800 + 196 x 23 = 5308; one more would fall at 5504, past the right
    // edge at 5500.
    for (int j = 0; j < 24; ++j) QCOMPARE(columns[j], 800.0 + 196 * j);
    QCOMPARE(frame.size(), 4);
    // Five corners for four sides, the first repeated to close the outline. The left side stands
    // at 790, ten units outside the grey box.
    const QPointF corners[] = {{790, 1000}, {5500, 1000}, {5500, 5600}, {790, 5600}, {790, 1000}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(frame[i].a, corners[i]);
        QCOMPARE(frame[i].b, corners[i + 1]);
    }

    // Eleven depth ranges and the two axis names make the thirteen labels. Their order in the list
    // is the order of drawing, so the indexes 11 and 12 below depend on it.
    const auto labels = labelsIn(ops, ui::paletteColor(ui::Palette::LightGrey));
    const char* captions[] = {"  0-10", "10-15", "15-20", "20-25", "25-30", "30-35",
                              "35-40",  "40-45", "45-50", "50-55", "55-60"};
    QCOMPARE(labels.size(), 13);
    for (int k = 0; k < 11; ++k) {
        QCOMPARE(labels[k].first, QPointF(250, 1200 + 400 * k));
        QCOMPARE(labels[k].second, QLatin1String(captions[k]));
    }
    QCOMPARE(labels[11], std::make_pair(QPointF(390, 750), QStringLiteral("Metri")));
    QCOMPARE(labels[12], std::make_pair(QPointF(5450, 750), QStringLiteral("Time")));
    for (const DrawOp& op : ops)
        if (op.kind == DrawOp::Kind::Text) {
            QCOMPARE(op.font.pointSize, 6.0);
            QCOMPARE(op.color, QColor(Qt::black));
        }
    // Yellow is kept for the bars, so none may exist until an analysis has run.
    QVERIFY(testing::opsOf(ops, DrawOp::Kind::FilledBox, ui::paletteColor(ui::Palette::Yellow)).isEmpty());
}

void TestAnalysisWindow::workedExample() {
    testing::WorkFolder folder;
    writeWorkedExample();
    Fixture f;
    f.analyse();
    QVERIFY(f.messages.messages().isEmpty());

    const QList<DrawOp> bars = testing::opsOf(f.ops(), DrawOp::Kind::FilledBox, ui::paletteColor(ui::Palette::Yellow));
    QCOMPARE(bars.size(), 11);
    // Band 1 holds 7, 3, 8 and 2 (12 minutes), band 2 the fifteen 12s, band 3 the forty 17s.
    const double ends[] = {1270, 2562.5, 5500, 800, 800, 800, 800, 800, 800, 800, 800};
    // The longest band fills the 4700 units from 800 to 5500 and the others are in proportion: 12
    // of 120 minutes end at 800 + 470 = 1270, 45 of 120 at 2562.5. An empty band still gets a bar,
    // of no length.
    for (int k = 0; k < 11; ++k) {
        QCOMPARE(bars[k].a, QPointF(800, 1200 + 400 * k));
        QCOMPARE(bars[k].b, QPointF(ends[k], 1400 + 400 * k));
    }
    const auto labels = labelsIn(f.ops(), ui::paletteColor(ui::Palette::Yellow));
    QCOMPARE(labels.size(), 11);
    // A label starts left of its bar's end by a step that grows with the number's digits: two
    // digits take 300 (1270 - 300 = 970), three take 400 (5500 - 400 = 5100), and one digit takes
    // nothing.
    QCOMPARE(labels[0], std::make_pair(QPointF(970, 1200), QStringLiteral(" 12 ")));
    QCOMPARE(labels[1], std::make_pair(QPointF(2262.5, 1600), QStringLiteral(" 45 ")));
    QCOMPARE(labels[2], std::make_pair(QPointF(5100, 2000), QStringLiteral(" 120 ")));
    for (int k = 3; k < 11; ++k)
        QCOMPARE(labels[k], std::make_pair(QPointF(800, 1200 + 400 * k), QStringLiteral(" 0 ")));

    QCOMPARE(f.caption(QStringLiteral("aaa")), QStringLiteral("4"));
    // Litres are minutes times a rate for the band: 12 x 25 = 300, 45 x 45 = 2025 and 120 x 55 =
    // 6600. Their sum is the 8925 in totair.
    const char* air[] = {"300", "2025", "6600", "0", "0", "0", "0", "0", "0", "0", "0"};
    for (int k = 1; k <= 11; ++k) QCOMPARE(f.caption(QStringLiteral("aria%1").arg(k)), QLatin1String(air[k - 1]));
    QCOMPARE(f.caption(QStringLiteral("totair")), QStringLiteral("8925"));
    // Total time in hours: 12 + 45 + 120 = 177 minutes, divided by 60.
    QCOMPARE(f.caption(QStringLiteral("totimm")), QStringLiteral("2.95"));

    // The grid and the frame are drawn over the bars' rows, the frame last.
    const DrawOp& last = f.ops().last();
    QCOMPARE(last.kind, DrawOp::Kind::Line);
    QCOMPARE(last.width, 3);
    QCOMPARE(last.b, QPointF(790, 1000));
}

void TestAnalysisWindow::longestBarEndsOnTheFrame() {
    testing::WorkFolder folder;
    testing::writeProfile(QStringLiteral("a"),
                          QStringList(20, QStringLiteral("58")) + QStringList(7, QStringLiteral("33")));
    testing::writeProfile(QStringLiteral("b"),
                          QStringList(5, QStringLiteral("60")) + QStringList(12, QStringLiteral("9.5")));
    Fixture f;
    f.analyse();
    const QList<DrawOp> bars = testing::opsOf(f.ops(), DrawOp::Kind::FilledBox, ui::paletteColor(ui::Palette::Yellow));
    QCOMPARE(bars.size(), 11);
    // The 58s and the 60s share the last band, (20 + 5) x 3 = 75 minutes, which makes the deepest
    // band the longest. A search for the maximum that stopped before band 11 would let this bar
    // run past the frame.
    QCOMPARE(bars[10].b.x(), 5500.0);                  // band 11: 75 minutes
    QCOMPARE(bars[0].b.x(), 800.0 + 4700.0 * 36 / 75); // band 1: 36 minutes
    QCOMPARE(bars[5].b.x(), 800.0 + 4700.0 * 21 / 75); // band 6: 21 minutes
    for (const DrawOp& bar : bars) QVERIFY(bar.b.x() <= 5500.0);
    const auto labels = labelsIn(f.ops(), ui::paletteColor(ui::Palette::Yellow));
    QCOMPARE(labels[10].first.x(), 5500.0 - 300);
    // 75 + 36 + 21 = 132 minutes, or 2.2 hours.
    QCOMPARE(f.caption(QStringLiteral("totimm")), QStringLiteral("2.2"));
}

void TestAnalysisWindow::profileCounts_data() {
    QTest::addColumn<int>("files");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
}

void TestAnalysisWindow::profileCounts() {
    QFETCH(int, files);
    testing::WorkFolder folder;
    for (int i = 0; i < files; ++i)
        testing::writeProfile(QStringLiteral("d%1").arg(i), QStringList(20, QStringLiteral("22")));
    Fixture f;
    // Copied by value, since the list behind ops() is what the run might alter.
    const QList<DrawOp> before = f.ops();
    f.analyse();
    // With no profile to read, the run shows its message and stops: the chart keeps its operations
    // and the result labels stay empty instead of showing zeros.
    if (files == 0) {
        QCOMPARE(f.messages.messages(), QStringList{QStringLiteral(" Occorre prima registrare immersioni ")});
        QCOMPARE(testing::opsDiff(before, f.ops()), QString());
        for (const QString& name : ResultLabels) QCOMPARE(f.caption(name), QString());
        return;
    }
    QVERIFY(f.messages.messages().isEmpty());
    QCOMPARE(f.caption(QStringLiteral("aaa")), QString::number(files));
    // Twenty values of 22 are 60 minutes in band 4 at 65 litres a minute, so each file adds 3900
    // litres and exactly one hour.
    QCOMPARE(f.caption(QStringLiteral("aria4")), QString::number(60 * 65 * files));
    QCOMPARE(f.caption(QStringLiteral("totimm")), QString::number(files));
}

void TestAnalysisWindow::allBandsEmpty() {
    testing::WorkFolder folder;
    // The surface, a depth above it and one below the last band count nowhere.
    testing::writeProfile(QStringLiteral("a"), {QStringLiteral("0"), QStringLiteral("-2"), QStringLiteral("60.5")});
    testing::writeProfile(QStringLiteral("b"), {QStringLiteral("70"), QStringLiteral("x")});
    Fixture f;
    f.analyse();
    const QList<DrawOp> bars = testing::opsOf(f.ops(), DrawOp::Kind::FilledBox, ui::paletteColor(ui::Palette::Yellow));
    QCOMPARE(bars.size(), 11);
    // The longest band has 0 minutes here, so the proportion would be 0 / 0. The bars must
    // collapse to the left edge instead.
    for (const DrawOp& bar : bars) {
        QCOMPARE(bar.a.x(), 800.0);
        QCOMPARE(bar.b.x(), 800.0);
    }
    const auto labels = labelsIn(f.ops(), ui::paletteColor(ui::Palette::Yellow));
    QCOMPARE(labels.size(), 11);
    for (const auto& [at, text] : labels) {
        QCOMPARE(at.x(), 800.0);
        QCOMPARE(text, QStringLiteral(" 0 "));
    }
    // Dives are counted by file, whether or not one of their depths falls into a band.
    QCOMPARE(f.caption(QStringLiteral("aaa")), QStringLiteral("2"));
    QCOMPARE(f.caption(QStringLiteral("totair")), QStringLiteral("0"));
    QCOMPARE(f.caption(QStringLiteral("totimm")), QStringLiteral("0"));
}

void TestAnalysisWindow::twoRunsDrawAndShowTheSame() {
    testing::WorkFolder folder;
    writeWorkedExample();
    Fixture f;
    f.analyse();
    const QList<DrawOp> first = f.ops();
    QStringList captions;
    for (const QString& name : ResultLabels) captions << f.caption(name);
    f.analyse();
    // A second run has to replace the first one's drawing and sums. If it added to them, the list
    // would grow and the captions would double.
    QCOMPARE(testing::opsDiff(first, f.ops()), QString());
    for (qsizetype i = 0; i < ResultLabels.size(); ++i) QCOMPARE(f.caption(ResultLabels[i]), captions[i]);
}

void TestAnalysisWindow::filesSavedOrDeletedAfterOpeningCount() {
    testing::WorkFolder folder;
    testing::writeProfile(QStringLiteral("vecchia"), QStringList(30, QStringLiteral("12")));
    Fixture f;
    // Saved after the window was created, as the entry window does.
    logbook::saveDive(QStringLiteral("nuova"), QStringList(logbook::DiveFieldCount, QStringLiteral("x")),
                      QStringList(logbook::ProfileCellCount, QStringLiteral("40")));
    // The folder is read at the click, not when the window opens, so the new dive counts: 90
    // minutes at 40 fall into band 8 beside the 90 minutes at 12 in band 2.
    f.analyse();
    QCOMPARE(f.caption(QStringLiteral("aaa")), QStringLiteral("2"));
    QCOMPARE(f.caption(QStringLiteral("aria2")), QString::number(90 * 45));
    QCOMPARE(f.caption(QStringLiteral("aria8")), QString::number(90 * 105));

    // Deleted meanwhile: neither counted nor drawn any more.
    logbook::deleteFile(QStringLiteral("vecchia.grf"));
    f.analyse();
    QCOMPARE(f.caption(QStringLiteral("aaa")), QStringLiteral("1"));
    QCOMPARE(f.caption(QStringLiteral("aria2")), QStringLiteral("0"));
    const QList<DrawOp> bars = testing::opsOf(f.ops(), DrawOp::Kind::FilledBox, ui::paletteColor(ui::Palette::Yellow));
    QCOMPARE(bars.size(), 11); // this run's bars only: no stale bar of band 2
    QCOMPARE(bars[1].b.x(), 800.0);
    QCOMPARE(bars[7].b.x(), 5500.0);
    QVERIFY(f.messages.messages().isEmpty());
}

void TestAnalysisWindow::unreadableProfileStillCountsAsDive() {
    testing::WorkFolder folder;
    testing::writeProfile(QStringLiteral("buona"), QStringList(30, QStringLiteral("25")));
    // A file of blanks holds no depth, so it adds to the dive count but neither minutes nor
    // litres. The 1.5 hours below are the 90 minutes of the other file alone.
    QVERIFY(testing::writeBytes(QStringLiteral("vuota.grf"), "                            \r\n"));
    Fixture f;
    f.analyse();
    QVERIFY(f.messages.messages().isEmpty());
    QCOMPARE(f.caption(QStringLiteral("aaa")), QStringLiteral("2"));
    QCOMPARE(f.caption(QStringLiteral("aria5")), QString::number(90 * 75));
    QCOMPARE(f.caption(QStringLiteral("totimm")), QStringLiteral("1.5"));
}

void TestAnalysisWindow::typingIntoHeadingEmptiesJ2() {
    testing::WorkFolder folder;
    writeWorkedExample();
    Fixture f;
    f.analyse();
    QCOMPARE(f.caption(QStringLiteral("j2")), QStringLiteral("  Immersioni effettuate"));
    // One typed character is enough to empty j2. The results of the last run stay, and a later run
    // does not bring the caption back.
    QTest::keyClicks(f.window->findChild<QLineEdit*>(QStringLiteral("Text1")), QStringLiteral("x"));
    QCOMPARE(f.caption(QStringLiteral("j2")), QString());
    QCOMPARE(f.caption(QStringLiteral("aaa")), QStringLiteral("4"));
    f.analyse();
    QCOMPARE(f.caption(QStringLiteral("j2")), QString());
}

// Creates a QApplication, which the widgets in this test need.
QTEST_MAIN(TestAnalysisWindow)
#include "tst_analysiswindow.moc"
