// The depth-time chart read back from the recorded operations, in the
// surface's units.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>
#include <QTest>

#include "chart/chart.h"
#include "drawops.h"
#include "logbook/failure.h"
#include "ui/palette.h"
#include "ui/render.h"
#include "ui/surface.h"
#include "ui/twips.h"

using ui::DrawOp;
using Kind = ui::DrawOp::Kind;

namespace {

using testing::opsOf;

QList<DrawOp> texts(const ui::Surface& s) { return opsOf(s, Kind::Text); }

const chart::Layout& layoutFor(int where) {
    switch (where) {
    case 0: return chart::mainWindowLayout();
    case 1: return chart::viewerLayout();
    default: return chart::paperLayout();
    }
}

void drawProfile(ui::Surface& s, const chart::Layout& l, int count, double depth = 10) {
    chart::drawFrame(s, l, ui::paletteColor(ui::Palette::Black));
    chart::Plotter p(s, l, ui::paletteColor(ui::Palette::Red));
    for (int i = 0; i < count; ++i) p.add(logbook::Value::number(depth));
}

} // namespace

class ChartTest : public QObject {
    Q_OBJECT
private slots:
    void lastSampleX_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("lastX");
        QTest::newRow("main window, 30") << 0 << 30 << 9340.0;
        QTest::newRow("viewer, 30") << 1 << 30 << 9340.0;
        QTest::newRow("viewer, 10") << 1 << 10 << 3340.0;
        QTest::newRow("paper, 30 on the edge") << 2 << 30 << 10100.0;
        QTest::newRow("paper, 10") << 2 << 10 << 4500.0;
        QTest::newRow("31st beyond the edge") << 0 << 31 << 9640.0;
    }
    void lastSampleX() {
        QFETCH(int, where);
        QFETCH(int, count);
        QFETCH(double, lastX);
        ui::Surface s;
        drawProfile(s, layoutFor(where), count);
        const QList<DrawOp> circles = opsOf(s, Kind::Circle);
        const int atStart = where == 0 ? 1 : 0;
        QCOMPARE(circles.size(), count + atStart);
        QCOMPARE(circles.last().a.x(), lastX);
        QCOMPARE(circles.last().radius, 30.0);
        // Each sample is joined to the one before it: the last segment ends on it.
        QCOMPARE(opsOf(s, Kind::Line).last().b, circles.last().a);
    }

    void depthToY_data() {
        QTest::addColumn<double>("depth");
        QTest::addColumn<double>("y");
        QTest::newRow("surface on the top edge") << 0.0 << 2500.0;
        QTest::newRow("fraction") << 12.5 << 3125.0;
        QTest::newRow("60 on the bottom edge") << 60.0 << 5500.0;
        QTest::newRow("70 below the frame") << 70.0 << 6000.0;
        QTest::newRow("negative above it") << -2.0 << 2400.0;
    }
    void depthToY() {
        QFETCH(double, depth);
        QFETCH(double, y);
        ui::Surface s;
        chart::Plotter p(s, chart::viewerLayout());
        p.add(logbook::Value::number(depth));
        QCOMPARE(opsOf(s, Kind::Circle).first().a, QPointF(640, y));
        QCOMPARE(opsOf(s, Kind::Point).first().a, QPointF(640, y));
        // The first segment starts at the surface at minute 0.
        QCOMPARE(opsOf(s, Kind::Line).first().a, QPointF(340, 2500));
    }

    void mainWindowStartsWithFilledRedCircle() {
        ui::Surface s;
        chart::Plotter p(s, chart::mainWindowLayout());
        QCOMPARE(s.ops().size(), 1);
        const DrawOp c = s.ops().first();
        QCOMPARE(c.kind, Kind::Circle);
        QCOMPARE(c.a, QPointF(340, 2500));
        QCOMPARE(c.radius, 30.0);
        QVERIFY(c.filled);
        QCOMPARE(c.fill, ui::paletteColor(ui::Palette::Red));
        QCOMPARE(c.color, ui::paletteColor(ui::Palette::Red));
    }

    void sampleColoursPerLayout() {
        // Viewer: black outline, the window's own red fill, dark red segments.
        ui::Surface viewer;
        viewer.setFillStyle(ui::FillStyle::Solid);
        viewer.setFillColor(QColor(255, 0, 0));
        chart::Plotter pv(viewer, chart::viewerLayout());
        QVERIFY(viewer.ops().isEmpty()); // no circle at the start point
        pv.add(5.0);
        QCOMPARE(opsOf(viewer, Kind::Point).first().color, ui::paletteColor(ui::Palette::Cyan));
        QCOMPARE(opsOf(viewer, Kind::Circle).first().color, QColor(Qt::black));
        QCOMPARE(opsOf(viewer, Kind::Circle).first().fill, QColor(255, 0, 0));
        QCOMPARE(opsOf(viewer, Kind::Line).first().color, ui::paletteColor(ui::Palette::Red));

        // Paper: solid dots of the profile colour; the dot itself in the fore colour.
        ui::Surface paper;
        paper.setFillStyle(ui::FillStyle::Solid);
        chart::Plotter pp(paper, chart::paperLayout(), ui::paletteColor(ui::Palette::Red));
        pp.add(5.0);
        QCOMPARE(opsOf(paper, Kind::Circle).first().fill, ui::paletteColor(ui::Palette::Red));
        QCOMPARE(opsOf(paper, Kind::Circle).first().color, ui::paletteColor(ui::Palette::Red));
        QCOMPARE(opsOf(paper, Kind::Point).first().color, QColor(Qt::black));
        QCOMPARE(opsOf(paper, Kind::Line).first().a, QPointF(1700, 2500));
    }

    void frameAndGrid_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("main window") << 0 << ui::paletteColor(ui::Palette::Blue);
        QTest::newRow("paper, black") << 2 << ui::paletteColor(ui::Palette::Black);
        QTest::newRow("paper, cyan") << 2 << ui::paletteColor(ui::Palette::Cyan);
    }
    void frameAndGrid() {
        QFETCH(int, where);
        QFETCH(QColor, colour);
        const chart::Layout& l = layoutFor(where);
        ui::Surface s;
        chart::drawFrame(s, l, colour);
        const QList<DrawOp> lines = opsOf(s, Kind::Line);
        QCOMPARE(lines.size(), 4 + 30 + 12);
        for (const DrawOp& op : lines) QCOMPARE(op.color, colour);
        QCOMPARE(lines[0].a, QPointF(l.left, 2500));
        QCOMPARE(lines[0].b, QPointF(l.right(), 2500));
        QCOMPARE(lines[2].a, QPointF(l.right(), 5500));
        QCOMPARE(lines[4].a, QPointF(l.left, 2500)); // first grid line on the left edge
        QCOMPARE(lines[33].a.x(), l.left + 29 * l.spacing);
        QCOMPARE(lines.last().a, QPointF(l.left, 5500)); // twelfth on the bottom edge
    }

    void labels_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPointF>("at");
        QTest::newRow("0 on the window") << 0 << "0" << QPointF(150, 2400);
        QTest::newRow("5 on paper") << 2 << "5" << QPointF(1550, 2650);
        QTest::newRow("10 written as a number") << 0 << " 10 " << QPointF(0, 2900);
        QTest::newRow("60") << 0 << " 60 " << QPointF(0, 5400);
        QTest::newRow("paper 60") << 2 << " 60 " << QPointF(1400, 5400);
        QTest::newRow("minute 9") << 0 << "9" << QPointF(1200, 5620);
        QTest::newRow("minute 12") << 0 << " 12 " << QPointF(1400, 5620);
        QTest::newRow("minute 90") << 0 << " 90 " << QPointF(9200, 5620);
        QTest::newRow("paper minute 90") << 2 << " 90 " << QPointF(9960, 5620);
        QTest::newRow("Time on the window") << 0 << "Time" << QPointF(4511, 5900);
        QTest::newRow("Time on the viewer") << 1 << "Time" << QPointF(4511, 5785);
        QTest::newRow("Time on paper") << 2 << "Time" << QPointF(5611, 5900);
        QTest::newRow("mt on the window") << 0 << "mt" << QPointF(0, 2200);
        QTest::newRow("mt on paper") << 2 << "mt" << QPointF(1150, 3900);
    }
    void labels() {
        QFETCH(int, where);
        QFETCH(QString, text);
        QFETCH(QPointF, at);
        ui::Surface s;
        chart::drawFrame(s, layoutFor(where), ui::paletteColor(ui::Palette::Black));
        const QList<DrawOp> all = s.ops();
        int found = -1;
        for (int i = 0; i < all.size(); ++i)
            if (all[i].kind == Kind::Text && all[i].text == text && all[i].a == at) found = i;
        QVERIFY2(found > 0, qPrintable(text));
        // A label is placed by plotting a point there first: cyan on the
        // windows (white after it), white on paper; "mt" has its own marks.
        if (text != QLatin1String("mt") || where == 2) {
            QCOMPARE(all[found - 1].kind, Kind::Point);
            QCOMPARE(all[found - 1].a, at);
            QCOMPARE(all[found - 1].color, ui::paletteColor(where == 2 ? 15 : 3));
        }
        if (where != 2 && text != QLatin1String("mt")) {
            QCOMPARE(all[found + 1].color, ui::paletteColor(ui::Palette::White));
        }
    }

    void labelCount() {
        ui::Surface s;
        chart::drawFrame(s, chart::mainWindowLayout());
        // "0", "5", eleven depths, "0" "3" "6" "9", 27 minutes, "Time", "mt".
        QCOMPARE(texts(s).size(), 2 + 11 + 4 + 27 + 1 + 1);
    }

    void textValueFailsBeforeDrawing() {
        ui::Surface s;
        chart::Plotter p(s, chart::viewerLayout());
        p.add(logbook::Value::number(3));
        const qsizetype before = s.ops().size();
        try {
            p.add(logbook::Value::text(QStringLiteral("abc")));
            QFAIL("a text without number syntax must fail");
        } catch (const logbook::Failure& f) {
            QCOMPARE(f.code(), 13);
        }
        QCOMPARE(s.ops().size(), before);
        // An empty value counts as 0; a text of number syntax converts.
        p.add(logbook::Value::empty());
        p.add(logbook::Value::text(QStringLiteral(" 12.5 ")));
        QCOMPARE(opsOf(s, Kind::Circle).last().a, QPointF(1240, 3125));
    }

    void secondChartDrawnOverTheFirst() {
        ui::Surface s;
        drawProfile(s, chart::viewerLayout(), 30, 10);
        const qsizetype once = s.ops().size();
        drawProfile(s, chart::viewerLayout(), 30, 20);
        QCOMPARE(s.ops().size(), 2 * once);
        const QList<DrawOp> circles = opsOf(s, Kind::Circle);
        QCOMPARE(circles.first().a.y(), 3000.0);
        QCOMPARE(circles.last().a.y(), 3500.0);
    }

    void samplesRecordedAsFarAsTheyCanBeSeen_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<double>("visibleWidth"); // twips; 0: the surface's own, from the screens
        QTest::addColumn<double>("lastX");        // of the last sample recorded
        QTest::addColumn<int>("recorded");
        // The test's desktop is 1280 + 3840 pixels across: 76800 twips.
        QTest::newRow("main window, wide desktop") << 0 << 0.0 << 76840.0 << 255;
        QTest::newRow("viewer, wide desktop") << 1 << 0.0 << 76840.0 << 255;
        QTest::newRow("paper, A4 across") << 2 << 11906.0 << 12060.0 << 37;
        QTest::newRow("paper, A3 landscape") << 2 << 23811.0 << 23820.0 << 79;
    }
    void samplesRecordedAsFarAsTheyCanBeSeen() {
        // A profile of a million values (a damaged file) records every
        // sample a screen or the page can show, the last one reaching past
        // the right edge, and none further.
        QFETCH(int, where);
        QFETCH(double, visibleWidth);
        QFETCH(double, lastX);
        QFETCH(int, recorded);
        const chart::Layout& l = layoutFor(where);
        ui::Surface s;
        if (visibleWidth > 0) s.setVisibleWidth(visibleWidth);
        QCOMPARE(s.visibleWidth(), visibleWidth > 0 ? visibleWidth : 76800.0);
        chart::Plotter p(s, l, ui::paletteColor(ui::Palette::Black));
        for (int i = 0; i < 1000000; ++i) p.add(10.0);
        const QList<DrawOp> circles = opsOf(s, Kind::Circle);
        const int fromStart = where == 0 ? 1 : 0; // the main window marks the start too
        QCOMPARE(circles.size() - fromStart, recorded);
        QCOMPARE(circles.last().a.x(), lastX);
        QCOMPARE(opsOf(s, Kind::Line).last().a.x(), lastX - l.spacing); // its segment starts within
        QCOMPARE(p.nextX(), l.firstSampleX() + l.spacing * 1000000);
        // What a reader keeps for the plotter is what it records.
        QCOMPARE(chart::samplesWithin(l, s.visibleWidth()), qsizetype(recorded));
    }

    void farDotsShowOnAWindowAcrossTheDesktop() {
        // A viewer stretched over the whole 5120-pixel desktop shows the
        // dots of a long profile up to its right edge: the last one there
        // (sample 254 at 76540 twips, pixel 5102) is painted, its segment
        // running through it.
        ui::Surface s;
        s.setFillStyle(ui::FillStyle::Solid);
        s.setFillColor(QColor(255, 0, 0));
        chart::Plotter p(s, chart::viewerLayout());
        for (int i = 0; i < 300; ++i) p.add(10.0);
        QImage window(5120, 430, QImage::Format_RGB32);
        window.fill(Qt::white);
        QPainter painter(&window);
        ui::render(painter, s, QTransform::fromScale(1.0 / ui::TwipsPerPixel, 1.0 / ui::TwipsPerPixel));
        painter.end();
        QCOMPARE(QColor(window.pixel(5102, 200)), ui::paletteColor(ui::Palette::Red));
        QCOMPARE(QColor(window.pixel(5119, 190)), QColor(Qt::white));
    }

    void viewerScale() {
        // The viewer draws 9615 x 6405 units over a 9615 x 6390 twip client area.
        ui::Surface s;
        s.setScale({9615, 6405}, {9615, 6390});
        drawProfile(s, chart::viewerLayout(), 30, 60);
        const DrawOp last = opsOf(s, Kind::Circle).last();
        QCOMPARE(last.a, QPointF(9340, 5500));
        QCOMPARE(s.toTwips(last.a).x(), 9340.0);
        QVERIFY(qAbs(s.toTwips(last.a).y() - 5500.0 * 6390 / 6405) < 1e-9);
    }
};

int main(int argc, char** argv) {
    // A desktop of two screens side by side, the second a wide one, so the
    // chart is seen to reach as far as the widest desktop shows.
    QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/screens-XXXXXX.json"));
    if (!screens.open()) return 1;
    screens.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 1},
        {"name": "wide", "x": 1280, "y": 0, "width": 3840, "height": 1080, "logicalDpi": 96, "dpr": 1}]})");
    screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    QGuiApplication app(argc, argv);
    ChartTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chart.moc"
