#pragma once
// The depth-time chart: time to the right from minute 0 to 90, depth down from
// 0 to 60 metres, one sample every three minutes drawn as a dot joined to the
// previous one. Three fixed layouts: the main window, the viewer and paper.

#include <QColor>
#include <QList>
#include <QPointF>

#include "logbook/value.h"

namespace ui {
class Surface;
}

namespace chart {

enum class Where { MainWindow, Viewer, Paper };

struct Layout {
    Where where;
    double left;               // frame left L
    double top;                // frame top T
    double spacing;            // S: units per 3 minutes
    double depthLabelX;        // "0" and "5"
    double depthNumberX;       // 10 ... 60
    double timeLabelX[4];      // "0", "3", "6", "9"
    double timeNumberX0;       // x of 12 ... 90 is timeNumberX0 + timeNumberStep * k
    double timeNumberStep;
    QPointF timePos;           // "Time"
    QPointF mtPos;             // "mt"
    QPointF start;             // P0, the surface at minute 0
    double firstSampleX;       // x of sample 1

    double right() const { return left + 30 * spacing; }
    double bottom() const { return top + 3000; }
};

inline constexpr double DepthScale = 50;       // units per metre
inline constexpr double SampleRadius = 30;
inline constexpr int SampleCount = 30;

const Layout& mainWindowLayout();
const Layout& viewerLayout();
const Layout& paperLayout();

// y of a depth in metres: depth 0 on the frame's top edge.
inline double depthY(double metres) { return 2500 + DepthScale * metres; }

// Frame, grid, axis labels and the "mt" mark. On paper the frame colour is the
// caller's; on the windows it is blue and `frameColor` is ignored.
void drawFrame(ui::Surface& surface, const Layout& layout, const QColor& frameColor = {});

// How many samples of a profile a plotter records on a surface that shows
// `visibleWidth` twips across in plain twips: the values past them need not
// be kept.
qsizetype samplesWithin(const Layout& layout, double visibleWidth);

// Draws one profile sample by sample.
class Plotter {
public:
    // Starts a profile at P0. The main window also fills with red and marks
    // P0 with a filled circle; on paper the fill colour becomes the profile
    // colour.
    Plotter(ui::Surface& surface, const Layout& layout, const QColor& profileColor = {});
    // Draws the next sample. A text without number syntax throws code 13
    // before anything of the sample is drawn.
    void add(const logbook::Value& depth);
    void add(double metres);
    // Samples whose segment lies wholly right of what the surface can show
    // (its visible width) are not recorded, so a profile of any length
    // costs no more memory than the screen or page can show.
    QPointF previous() const { return m_previous; }
    double nextX() const { return m_nextX; }

private:
    ui::Surface& m_surface;
    const Layout& m_layout;
    QColor m_profileColor;
    QPointF m_previous;
    double m_nextX;
    double m_farRight; // the surface's visible width, in its units
};

} // namespace chart
