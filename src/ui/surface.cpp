/*
 * Keeps drawing state and turns each drawing call into a recorded operation instead of painting.
 * Calls pass through record(), which stamps the current line width, font and persistence on the
 * operation, so later state changes leave earlier operations alone. The text cursor moves with
 * each call, and write() advances it by font metrics taken in twips and converted to surface
 * units.
 */
#include "ui/surface.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include "ui/twips.h"

namespace ui {

Surface::Surface() : m_fore(Qt::black), m_fillColor(Qt::black) {}

// Spreading 100 units over 2000 twips makes one unit 20 twips. Both unit extents must be nonzero,
// as they are divisors. Recorded operations keep their unit coordinates, so a new scale applies to
// them too.
void Surface::setScale(QSizeF units, QSizeF twips) {
    m_toTwips = QTransform::fromScale(twips.width() / units.width(), twips.height() / units.height());
}

double Surface::visibleWidth() const {
    if (m_visibleWidth) return *m_visibleWidth;
    int pixels = 0;
    for (const QScreen* screen : QGuiApplication::screens()) pixels = qMax(pixels, screen->virtualGeometry().width());
    // Without a screen to ask, as far as the widest common page reaches
    // (A3 across, 23811 twips).
    return pixels > 0 ? double(pixels) * TwipsPerPixel : 24000.0;
}

// Colours, font, line width, scale and persistence survive; only the recording and the cursor are
// reset.
void Surface::clear() {
    m_ops.clear();
    m_cursor = {};
    if (m_changed) m_changed();
}

// Overwrites width, font and retained, so callers leave them unset. The change handler runs before
// the caller has moved the cursor.
void Surface::record(DrawOp op) {
    op.width = m_lineWidth;
    op.font = m_font;
    op.retained = m_persistent;
    m_ops.append(std::move(op));
    if (m_changed) m_changed();
}

void Surface::plot(QPointF p, const QColor& color) {
    record({.kind = DrawOp::Kind::Point, .a = p, .color = color});
    m_cursor = p;
}

void Surface::line(QPointF a, QPointF b, const QColor& color) {
    record({.kind = DrawOp::Kind::Line, .a = a, .b = b, .color = color});
    m_cursor = b;
}

void Surface::box(QPointF a, QPointF b, const QColor& color, bool filled) {
    record({.kind = filled ? DrawOp::Kind::FilledBox : DrawOp::Kind::Box, .a = a, .b = b, .color = color});
    m_cursor = b;
}

void Surface::circle(QPointF centre, double r, const QColor& outline) {
    record({.kind = DrawOp::Kind::Circle,
            .a = centre,
            .radius = r,
            .color = outline,
            .fill = m_fillColor,
            .filled = m_fillStyle == FillStyle::Solid});
    m_cursor = centre;
}

// The operation takes the cursor as it was before the text. A line end returns x to 0, not to
// where the text began.
void Surface::write(const QString& text, bool endLine) {
    const double advance = textWidth(text);
    record({.kind = DrawOp::Kind::Text, .a = m_cursor, .color = m_fore, .text = text});
    if (endLine)
        m_cursor = QPointF(0, m_cursor.y() + textHeight());
    else
        m_cursor.rx() += advance;
}

// The returned reference holds only until the font changes and the metrics are rebuilt.
const QFontMetricsF& Surface::metrics() const {
    // Resolving a font is costly; the surface keeps the metrics of its
    // current font until the font changes.
    if (!m_metrics || m_metricsFont != m_font) {
        m_metrics.emplace(twipFont(m_font));
        m_metricsFont = m_font;
    }
    return *m_metrics;
}

double Surface::textWidth(const QString& text) const {
    const double twips = metrics().horizontalAdvance(text);
    // With 20 twips to a unit, a text 400 twips wide measures 20 units.
    return twips / m_toTwips.m11();
}

double Surface::textHeight() const { return metrics().height() / m_toTwips.m22(); }

QFont twipFont(const FontSpec& wanted) {
    QFont f(wanted.family);
    f.setStyleHint(QFont::SansSerif);
    // At 20 twips to a point, 8 points give 160 pixels. The minimum of 1 is there because Qt
    // rejects a pixel size of zero or less.
    f.setPixelSize(qMax(1, qRound(wanted.pointSize * TwipsPerPoint)));
    f.setBold(wanted.bold);
    f.setKerning(false);
    return f;
}

} // namespace ui
