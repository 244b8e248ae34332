// The drawing surface: its text cursor, its scale and how its recording is
// painted on a device.

#include <QImage>
#include <QPainter>
#include <QTest>

#include "ui/canvas.h"
#include "ui/palette.h"
#include "ui/render.h"
#include "ui/surface.h"
#include "ui/twips.h"

using Kind = ui::DrawOp::Kind;

class SurfaceTest : public QObject {
    Q_OBJECT
private slots:
    // A window repaints what was drawn while persistent drawing was on, and
    // only that; paper gets everything recorded.
    void persistentDrawing() {
        ui::Canvas window;
        window.setBackground(Qt::white);
        window.resize(100, 40);
        ui::Surface& s = window.surface();
        QVERIFY(!s.persistent());
        s.box({150, 150}, {450, 450}, Qt::red, true); // 10 ... 30 pixels
        s.setPersistent(true);
        s.box({900, 150}, {1200, 450}, Qt::blue, true); // 60 ... 80 pixels
        QCOMPARE(s.ops().size(), 2);
        QVERIFY(!s.ops()[0].retained);
        QVERIFY(s.ops()[1].retained);

        const QImage shown = window.grab().toImage();
        QCOMPARE(shown.pixelColor(20, 20), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(70, 20), QColor(Qt::blue));

        QImage page(100, 40, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter p(&page);
            ui::render(p, s, QTransform::fromScale(1.0 / ui::TwipsPerPixel, 1.0 / ui::TwipsPerPixel));
        }
        QCOMPARE(page.pixelColor(20, 20), QColor(Qt::red));
        QCOMPARE(page.pixelColor(70, 20), QColor(Qt::blue));

        // Switching it off again keeps what was retained.
        s.setPersistent(false);
        s.line({0, 0}, {1500, 0}, Qt::green);
        const QImage later = window.grab().toImage();
        QCOMPARE(later.pixelColor(70, 20), QColor(Qt::blue));
        QCOMPARE(later.pixelColor(50, 0), QColor(Qt::white));
    }

    void textCursor() {
        ui::Surface s;
        s.plot({100, 200}, ui::paletteColor(ui::Palette::White));
        QCOMPARE(s.cursor(), QPointF(100, 200));
        s.write(QStringLiteral("abc"), false);
        const double w = s.textWidth(QStringLiteral("abc"));
        QVERIFY(w > 0);
        QCOMPARE(s.cursor(), QPointF(100 + w, 200));
        s.write(QStringLiteral("def"));
        QCOMPARE(s.ops().last().a, QPointF(100 + w, 200)); // continues on the same line
        QCOMPARE(s.cursor(), QPointF(0, 200 + s.textHeight()));
        s.write(QString()); // an empty line only moves down
        QCOMPARE(s.cursor(), QPointF(0, 200 + 2 * s.textHeight()));
        s.line({10, 20}, {30, 40}, Qt::black);
        QCOMPARE(s.cursor(), QPointF(30, 40));
        s.clear();
        QVERIFY(s.ops().isEmpty());
        QCOMPARE(s.cursor(), QPointF(0, 0));
    }

    void stateIsRecordedWithEachOperation() {
        ui::Surface s;
        s.setLineWidth(6);
        s.setFontBold(true);
        s.setFontSize(10);
        s.setForeColor(Qt::blue);
        s.line({0, 0}, {1, 1}, Qt::red);
        s.write(QStringLiteral("x"));
        QCOMPARE(s.ops()[0].width, 6);
        QCOMPARE(s.ops()[1].color, QColor(Qt::blue));
        QVERIFY(s.ops()[1].font.bold);
        QCOMPARE(s.ops()[1].font.pointSize, 10.0);
        s.setFillStyle(ui::FillStyle::Solid);
        s.setFillColor(Qt::green);
        s.circle({5, 5}, 30, Qt::black);
        QVERIFY(s.ops()[2].filled);
        QCOMPARE(s.ops()[2].fill, QColor(Qt::green));
    }

    void textMetricsFollowTheScale() {
        // A text is as wide in twips whatever the surface's own units.
        ui::Surface twips, scaled;
        scaled.setScale({9615, 6405}, {9615, 6390});
        const QString t = QStringLiteral("Secca Nera");
        QCOMPARE(scaled.textWidth(t), twips.textWidth(t));
        QVERIFY(qAbs(scaled.textHeight() * 6390 / 6405 - twips.textHeight()) < 1e-9);
        // Bigger type measures wider.
        ui::Surface big;
        big.setFontSize(16);
        QVERIFY(big.textWidth(t) > 1.8 * twips.textWidth(t));
    }

    void rendersCrispHairlinesAtAnyDensity_data() {
        QTest::addColumn<double>("dpr");
        QTest::newRow("standard") << 1.0;
        QTest::newRow("dense") << 2.0;
    }
    void rendersCrispHairlinesAtAnyDensity() {
        QFETCH(double, dpr);
        ui::Surface s;
        s.line({150, 0}, {150, 1500}, ui::paletteColor(ui::Palette::Blue)); // x = 10 px
        QImage img(QSize(40, 120) * dpr, QImage::Format_RGB32);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            ui::render(p, s, QTransform::fromScale(1.0 / ui::TwipsPerPixel, 1.0 / ui::TwipsPerPixel));
        }
        const int x = int(10 * dpr), y = int(50 * dpr);
        QCOMPARE(QColor(img.pixel(x, y)), ui::paletteColor(ui::Palette::Blue));
        // One device pixel wide, no grey fringe.
        QCOMPARE(QColor(img.pixel(x - 1, y)), QColor(Qt::white));
        QCOMPARE(QColor(img.pixel(x + 1, y)), QColor(Qt::white));
    }

    void pointIsOneDevicePixel_data() {
        QTest::addColumn<double>("dpr");         // device pixels per logical pixel
        QTest::addColumn<double>("dotsPerInch"); // of the device, at one logical pixel per dot
        QTest::addColumn<int>("width");          // line width in device pixels
        QTest::addColumn<QPointF>("at");         // twips
        QTest::addColumn<QPoint>("centre");      // device pixel the point is centred on
        // The chart's yellow mark at (90, 2200) twips lies 2/3 into pixel row 146.
        QTest::newRow("screen, the mark") << 1.0 << 96.0 << 1 << QPointF(90, 2200) << QPoint(6, 146);
        QTest::newRow("screen, fractional x and y") << 1.0 << 96.0 << 1 << QPointF(95, 2207) << QPoint(6, 147);
        QTest::newRow("screen, whole pixel") << 1.0 << 96.0 << 1 << QPointF(150, 300) << QPoint(10, 20);
        QTest::newRow("dense screen") << 2.0 << 96.0 << 1 << QPointF(90, 2200) << QPoint(12, 293);
        QTest::newRow("paper, line width 1") << 1.0 << 600.0 << 1 << QPointF(1150, 3900) << QPoint(479, 1625);
        QTest::newRow("paper, line width 3") << 1.0 << 600.0 << 3 << QPointF(1150, 3901) << QPoint(479, 1625);
        QTest::newRow("paper, line width 6") << 1.0 << 600.0 << 6 << QPointF(1151, 3900) << QPoint(479, 1625);
    }
    void pointIsOneDevicePixel() {
        // A plotted point paints one device pixel, or a square as wide as
        // the line width on paper, and nothing around it, wherever it falls
        // between pixels; a line through the point passes through it.
        QFETCH(double, dpr);
        QFETCH(double, dotsPerInch);
        QFETCH(int, width);
        QFETCH(QPointF, at);
        QFETCH(QPoint, centre);
        const double devicePerTwip = dotsPerInch / ui::TwipsPerInch;
        const QTransform toDevice = QTransform::fromScale(devicePerTwip, devicePerTwip);
        const QSize size(int(centre.x() / dpr) + 20, int(centre.y() / dpr) + 20);
        const auto paint = [&](const ui::Surface& s) {
            QImage img(size * dpr, QImage::Format_RGB32);
            img.setDevicePixelRatio(dpr);
            img.fill(Qt::white);
            QPainter p(&img);
            ui::render(p, s, toDevice);
            p.end();
            return img;
        };
        ui::Surface point;
        point.setLineWidth(width);
        point.plot(at, ui::paletteColor(ui::Palette::Yellow));
        const QImage img = paint(point);
        QRect painted;
        int count = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (QColor(img.pixel(x, y)) != QColor(Qt::white)) {
                    ++count;
                    painted |= QRect(x, y, 1, 1);
                    QCOMPARE(QColor(img.pixel(x, y)), ui::paletteColor(ui::Palette::Yellow));
                }
        QCOMPARE(count, width * width);
        QCOMPARE(painted.size(), QSize(width, width));
        QVERIFY2(painted.contains(centre),
                 qPrintable(QStringLiteral("painted at %1,%2").arg(painted.x()).arg(painted.y())));
        if (width % 2) // an odd square has a middle pixel
            QCOMPARE(painted.topLeft(), centre - QPoint(width / 2, width / 2));

        ui::Surface cross;
        cross.line(at - QPointF(300, 0), at + QPointF(300, 0), Qt::black);
        cross.line(at - QPointF(0, 300), at + QPointF(0, 300), Qt::black);
        QCOMPARE(QColor(paint(cross).pixel(centre)), QColor(Qt::black));
    }
};

QTEST_MAIN(SurfaceTest)
#include "tst_surface.moc"
