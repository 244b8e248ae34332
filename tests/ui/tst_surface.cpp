// The drawing surface: its text cursor, its scale and how its recording is
// painted on a device.

#include <QImage>
#include <QPainter>
#include <QTest>

#include "ui/palette.h"
#include "ui/render.h"
#include "ui/surface.h"
#include "ui/twips.h"

using Kind = ui::DrawOp::Kind;

class SurfaceTest : public QObject {
    Q_OBJECT
private slots:
    void textCursor() {
        ui::Surface s;
        s.plot({100, 200}, ui::paletteColor(15));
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
        s.line({150, 0}, {150, 1500}, ui::paletteColor(1)); // x = 10 px
        QImage img(QSize(40, 120) * dpr, QImage::Format_RGB32);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            ui::render(p, s, QTransform::fromScale(1.0 / ui::TwipsPerPixel, 1.0 / ui::TwipsPerPixel));
        }
        const int x = int(10 * dpr), y = int(50 * dpr);
        QCOMPARE(QColor(img.pixel(x, y)), ui::paletteColor(1));
        // One device pixel wide, no grey fringe.
        QCOMPARE(QColor(img.pixel(x - 1, y)), QColor(Qt::white));
        QCOMPARE(QColor(img.pixel(x + 1, y)), QColor(Qt::white));
    }
};

QTEST_MAIN(SurfaceTest)
#include "tst_surface.moc"
