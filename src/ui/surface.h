#pragma once
// A drawing surface: the state that drawing code relies on (text cursor, fore
// colour, fill style and colour, line width, font, coordinate scale) and the
// list of every operation drawn on it, kept in the surface's own units.
//
// A window shows the recorded list and repaints from it at any pixel density;
// a printer page renders the same list at the printer's resolution. Tests read
// the list and check coordinates exactly.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <functional>
#include <optional>

namespace ui {

enum class FillStyle { Solid, Transparent };

struct FontSpec {
    QString family = QStringLiteral("MS Sans Serif");
    double pointSize = 8.0;
    bool bold = false;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// One recorded operation. Coordinates are in the surface's units; `width` is
// the line width in device pixels (screen pixels on a window, printer pixels
// on paper).
struct DrawOp {
    enum class Kind { Point, Line, Box, FilledBox, Circle, Text };
    Kind kind = Kind::Point;
    QPointF a = {};      // point, line start, box corner, circle centre, text top-left
    QPointF b = {};      // line end, opposite box corner
    double radius = 0;   // circle radius in x units
    QColor color = {};   // point, line, box outline, circle outline, text colour
    QColor fill = {};    // circle fill when `filled`
    bool filled = false; // circle filled with `fill`
    int width = 1;
    QString text = {};
    FontSpec font = {};
    bool retained = true; // drawn while persistent drawing was on
    friend bool operator==(const DrawOp&, const DrawOp&) = default;
};

class Surface {
public:
    Surface();

    // The surface's own coordinate scale: `units` across and down spread over
    // an area of `twips`. By default one unit is one twip.
    void setScale(QSizeF units, QSizeF twips);
    QTransform unitsToTwips() const { return m_toTwips; }
    QPointF toTwips(QPointF p) const { return m_toTwips.map(p); }

    // Drops every recorded operation and puts the text cursor at the origin.
    void clear();
    // Persistent drawing: what is drawn while it is on is retained and the
    // window repaints it; what is drawn while it is off is recorded (a printer
    // page prints all of it) but a window never repaints it.
    void setPersistent(bool on) { m_persistent = on; }
    bool persistent() const { return m_persistent; }

    QColor foreColor() const { return m_fore; }
    void setForeColor(const QColor& c) { m_fore = c; }
    FillStyle fillStyle() const { return m_fillStyle; }
    void setFillStyle(FillStyle s) { m_fillStyle = s; }
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& c) { m_fillColor = c; }
    int lineWidth() const { return m_lineWidth; }
    void setLineWidth(int pixels) { m_lineWidth = pixels < 1 ? 1 : pixels; }
    FontSpec font() const { return m_font; }
    void setFont(const FontSpec& f) { m_font = f; }
    void setFontName(const QString& family) { m_font.family = family; }
    void setFontSize(double points) { m_font.pointSize = points; }
    void setFontBold(bool bold) { m_font.bold = bold; }

    // How far right of its origin, in twips, anything drawn on the surface
    // can be seen. By default the width of the desktop the attached screens
    // make (a window shows no more of its surface than that, even spread
    // over screens side by side, its left edge at the desktop's); a page
    // sets its own width. Drawing code may leave out what lies beyond it.
    double visibleWidth() const;
    void setVisibleWidth(double twips) { m_visibleWidth = twips; }

    QPointF cursor() const { return m_cursor; }
    void setCursor(QPointF p) { m_cursor = p; }

    // Plots a point in `color`; the text cursor moves there.
    void plot(QPointF p, const QColor& color);
    // A straight line from a to b; the text cursor moves to b.
    void line(QPointF a, QPointF b, const QColor& color);
    // A box with corners a and b, outlined or filled in `color`; cursor to b.
    void box(QPointF a, QPointF b, const QColor& color, bool filled);
    // A circle of radius r (x units) outlined in `outline`, filled with the
    // fill colour when the fill style is solid; the cursor moves to the centre.
    void circle(QPointF centre, double r, const QColor& outline);
    // Writes text at the cursor in the fore colour and current font. With
    // endLine the cursor then goes to x = 0 one line lower; otherwise it stays
    // just after the text.
    void write(const QString& text, bool endLine = true);

    // Text extents in surface units, measured at a fixed reference resolution
    // so the cursor moves the same on screen and on paper.
    double textWidth(const QString& text) const;
    double textHeight() const;

    const QList<DrawOp>& ops() const { return m_ops; }

    // Called after every change of the recording (the canvas repaints).
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

private:
    void record(DrawOp op);
    const QFontMetricsF& metrics() const;

    QList<DrawOp> m_ops;
    QTransform m_toTwips;
    QPointF m_cursor;
    QColor m_fore;
    FillStyle m_fillStyle = FillStyle::Transparent;
    QColor m_fillColor;
    int m_lineWidth = 1;
    FontSpec m_font;
    bool m_persistent = false;
    std::optional<double> m_visibleWidth;
    std::function<void()> m_changed;
    mutable std::optional<QFontMetricsF> m_metrics;
    mutable FontSpec m_metricsFont;
};

// The QFont a FontSpec stands for, with its size given as a pixel size in
// twips (points x 20): metrics and rendering under a twip-scaled painter then
// agree on every device.
QFont twipFont(const FontSpec& wanted);

} // namespace ui
