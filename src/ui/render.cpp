#include "ui/render.h"

#include <QPainter>
#include <QPen>
#include <cmath>
#include <optional>

#include "ui/surface.h"

namespace ui {

namespace {
QFont deviceFont(const FontSpec& wanted) {
    QFont f(wanted.family);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(wanted.pointSize);
    f.setBold(wanted.bold);
    return f;
}

// Lines are as wide as the operation says in device pixels, whatever the
// scale: a cosmetic pen.
QPen devicePen(const QColor& c, int width) {
    QPen pen(c);
    pen.setCosmetic(true);
    pen.setWidth(width);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}
// A point is a square of `width` device pixels (one pixel on a screen, the
// line width on paper), centred on the device pixel that holds `at`, the
// pixel an unsmoothed line through `at` also paints. A block covering
// every pixel the point touches would paint 2 x 2 pixels at fractional
// positions. `at` is in the painter's logical pixels, `dpr` device pixels
// to each of them.
QRectF pointBlock(QPointF at, int width, double dpr) {
    const double half = (width - 1) / 2.0;
    const double left = std::floor(at.x() * dpr - half), top = std::floor(at.y() * dpr - half);
    return QRectF(left / dpr, top / dpr, width / dpr, width / dpr);
}

} // namespace

void render(QPainter& p, const Surface& s, const QTransform& twipsToDevice, Operations which) {
    const QTransform unitsToDevice = s.unitsToTwips() * twipsToDevice;
    p.save();
    // Hairlines stay crisp: no antialiasing for the drawing itself.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Texts come in runs of one font: resolve it once per run.
    std::optional<FontSpec> lastFont;
    QFont font;
    double ascent = 0;
    for (const DrawOp& op : s.ops()) {
        if (which == Operations::Retained && !op.retained) continue;
        switch (op.kind) {
        case DrawOp::Kind::Point:
            p.setTransform(QTransform());
            p.fillRect(pointBlock(unitsToDevice.map(op.a), op.width, p.device()->devicePixelRatioF()), op.color);
            break;
        case DrawOp::Kind::Line:
            p.setTransform(unitsToDevice);
            p.setPen(devicePen(op.color, op.width));
            p.setBrush(Qt::NoBrush);
            p.drawLine(op.a, op.b);
            break;
        case DrawOp::Kind::Box:
        case DrawOp::Kind::FilledBox: {
            p.setTransform(unitsToDevice);
            p.setPen(devicePen(op.color, op.width));
            const QRectF r = QRectF(op.a, op.b).normalized();
            if (op.kind == DrawOp::Kind::FilledBox) {
                p.setBrush(op.color);
                p.drawRect(r);
            } else {
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }
            break;
        }
        case DrawOp::Kind::Circle: {
            // The radius is measured along x; the circle stays round on the device.
            p.setTransform(QTransform());
            const QPointF c = unitsToDevice.map(op.a);
            const double r = op.radius * unitsToDevice.m11();
            p.setPen(devicePen(op.color, op.width));
            p.setBrush(op.filled ? QBrush(op.fill) : QBrush(Qt::NoBrush));
            p.setRenderHint(QPainter::Antialiasing, true);
            p.drawEllipse(c, r, r);
            p.setRenderHint(QPainter::Antialiasing, false);
            break;
        }
        case DrawOp::Kind::Text: {
            // Text is drawn unscaled at its place on the device, its font
            // sized in points: the device's own resolution then gives it its
            // true size, on screen and on paper alike, with hinted glyphs.
            p.setTransform(QTransform());
            if (lastFont != op.font) {
                lastFont = op.font;
                font = deviceFont(op.font);
                font.setKerning(false);
                p.setFont(font);
                ascent = QFontMetricsF(font, p.device()).ascent();
            }
            p.setFont(font);
            p.setPen(op.color);
            const QPointF at = twipsToDevice.map(s.toTwips(op.a));
            p.drawText(QPointF(at.x(), at.y() + ascent), op.text);
            break;
        }
        }
    }
    p.restore();
}

} // namespace ui
