#pragma once
// What a screen reader is told about the program's own controls and windows
// (through Qt's accessibility, which the desktop's AT-SPI bus relays): a
// picture box that reacts to a click is a button with a press action, one
// that does not is an image; a window is a window, named by its title or,
// where its title bar stays blank, by the accessible name its frame gives.
//
// What a window only draws, a screen reader cannot see. Two stand-ins lie
// over the drawing and tell it: the lines a window writes, as a text; a
// chart, as a chart named and described in words by its window. Neither
// takes a click, a key or the focus, nor paints anything.

#include <QFontMetricsF>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/surface.h"

namespace ui {

class Canvas;

// Installs the interfaces above; the first window built calls it, and more
// calls do nothing.
void installAccessibility();

// The lines of text a window has written on its surface (what persistent
// drawing keeps), for a screen reader: a text of those lines, one line each,
// as they stand on the window, spaces included, with an empty line where the
// window left one; each character is where the window shows it. The text is
// read from the surface at every question, so it is what the window shows.
class WrittenText : public QWidget {
    Q_OBJECT
public:
    explicit WrittenText(Canvas* window);

    struct Line {
        QString text;
        QPointF at;    // its top-left corner, in twips of the window's client area
        FontSpec font; // what it is written in
        double height; // one line of that font, in twips
    };
    // Top to bottom, as the window wrote them.
    QList<Line> lines() const;
    // The lines, each ended by a line feed but the last.
    QString text() const;
    // Where the character at `offset` of text() stands, in this widget's
    // pixels; a line feed is an empty place at the end of its line.
    QRect characterRect(int offset) const;
    // The offset of the character at `point` (this widget's pixels); -1 where none is.
    int offsetAt(QPoint point) const;

    // Lies over the lines as the surface now holds them (the window calls
    // it once it has written them).
    void fitToText();

private:
    const QFontMetricsF& metricsOf(const FontSpec& font) const;

    const Canvas* m_window;
    mutable std::optional<QFontMetricsF> m_metrics;
    mutable FontSpec m_metricsFont;
};

// A chart drawn on a window's surface, for a screen reader: a chart over the
// rectangle it is drawn in, named once and described by its window each time
// the drawing changes (what the chart shows, in words).
class ChartArea : public QWidget {
    Q_OBJECT
public:
    // `twips`: the chart's rectangle in the window's client area.
    ChartArea(QWidget* window, QRect twips, const QString& name);
    // The description changes, and a screen reader is told.
    void describe(const QString& description);
};

} // namespace ui
