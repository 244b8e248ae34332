// The pictures as the screen shows them: each SVG picture of the program has
// a copy rendered at build time that is the SVG's own rendering, read in
// place from the resources, and a picture box painted from that copy looks
// as one that draws the SVG (within two steps of 255 in a colour channel, on
// a few antialiased edge pixels that are blended in another order); on a
// dense screen the box draws the SVG itself.

#include <QDirIterator>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <algorithm>

#include "ui/controls.h"
#include "ui/picture.h"
#include "ui/picturerender.h"

namespace {

// The largest difference of one colour channel between two images of one
// size, and how many pixels differ at all.
int largestDifference(const QImage& a, const QImage& b, int* differing = nullptr) {
    int worst = 0, count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p != q) ++count;
            worst = std::max({worst, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)),
                              qAbs(qAlpha(p) - qAlpha(q))});
        }
    if (differing) *differing = count;
    return worst;
}

// The box painted over a ground colour, as its window paints it.
QImage paintedBox(ui::PictureBox& box, const QColor& ground, qreal ratio) {
    QImage image(box.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(ground);
    box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The same box drawing its SVG in place: what the program showed before the
// pictures were rendered at build time.
QImage drawnFromSvg(const QString& svg, QSize size, bool border, const QColor& ground) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    QSvgRenderer renderer(svg);
    const int inset = border ? 1 : 0;
    p.setClipRect(QRect(QPoint(), size).adjusted(inset, inset, -inset, -inset));
    renderer.render(&p, QRectF(QPointF(inset, inset), renderer.defaultSize()));
    p.setClipping(false);
    if (border) {
        p.setPen(Qt::black);
        p.drawRect(QRect(QPoint(), size).adjusted(0, 0, -1, -1));
    }
    return image;
}

QStringList pictures() {
    QStringList out;
    QDirIterator it(QStringLiteral(":/images"), {QStringLiteral("*.svg")});
    while (it.hasNext()) {
        const QString svg = it.next();
        // The program's icon is a window icon, not a picture box.
        if (!svg.endsWith(QLatin1String("/abissol-book.svg"))) out << svg;
    }
    out.sort();
    return out;
}

} // namespace

class PicturesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(pictures().size() >= 11, qPrintable(pictures().join(QLatin1Char(' ')))); }

    void prerendered_data() {
        QTest::addColumn<QString>("svg");
        for (const QString& svg : pictures()) QTest::newRow(qPrintable(svg)) << svg;
    }
    void prerendered() {
        QFETCH(QString, svg);
        const QImage copy = ui::prerenderedPicture(svg);
        QVERIFY2(!copy.isNull(), "no pre-rendered copy, or one not readable in place");
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QCOMPARE(copy.size(), renderer.defaultSize());
        // The copy is the SVG's own rendering: not stale, not another size.
        QCOMPARE(copy, ui::renderPicture(renderer));
    }

    void paintedLikeTheSvg_data() {
        QTest::addColumn<QString>("svg");
        QTest::addColumn<bool>("border");
        QTest::addColumn<QColor>("ground");
        for (const QString& svg : pictures()) {
            QTest::newRow(qPrintable(svg + QStringLiteral(" on the toolbar"))) << svg << true << QColor(192, 192, 192);
            QTest::newRow(qPrintable(svg + QStringLiteral(" borderless on white")))
                << svg << false << QColor(Qt::white);
        }
    }
    void paintedLikeTheSvg() {
        QFETCH(QString, svg);
        QFETCH(bool, border);
        QFETCH(QColor, ground);
        ui::PictureBox box(svg, border);
        // A box a little smaller than the picture, as the banner is: cut at the edge.
        const QSize own = QSvgRenderer(svg).defaultSize();
        box.resize(qMax(4, own.width() - 3), qMax(4, own.height() + 2));
        const QImage painted = paintedBox(box, ground, 1.0);
        const QImage expected = drawnFromSvg(svg, box.size(), border, ground);
        int differing = 0;
        const int worst = largestDifference(painted, expected, &differing);
        QVERIFY2(worst <= 2 && differing * 20 <= painted.width() * painted.height(),
                 qPrintable(QStringLiteral("%1 pixels differ, by up to %2").arg(differing).arg(worst)));
    }

    // On a screen of twice the density the box draws the SVG at that density,
    // not the copy made for ordinary screens, blown up.
    void denseScreenDrawsTheSvg() {
        const QString svg = QStringLiteral(":/images/diver.svg");
        ui::PictureBox box(svg, true);
        box.resize(33, 33);
        const QImage dense = paintedBox(box, QColor(192, 192, 192), 2.0);
        QImage blownUp = paintedBox(box, QColor(192, 192, 192), 1.0)
                             .scaled(dense.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        blownUp.setDevicePixelRatio(2.0);
        QVERIFY(dense.convertToFormat(QImage::Format_RGB32) != blownUp.convertToFormat(QImage::Format_RGB32));
        QVERIFY(largestDifference(dense, blownUp) > 16);
    }
};

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
