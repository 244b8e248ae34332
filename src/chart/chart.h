#pragma once
// The depth-time chart: time to the right from minute 0 to 90, depth down from
// 0 to 60 metres, one sample every three minutes drawn as a dot joined to the
// previous one. Three fixed layouts: the main window, the viewer and paper.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <optional>

#include "logbook/divefiles.h"
#include "logbook/value.h"

namespace ui {
class Surface;
}

namespace chart {

// A colour of the chart: none, a fixed colour, the surface's fore colour at
// the time of drawing, or the colour the caller gives (the paper's frame and
// profile colours follow the print options).
struct Ink {
    enum Source { None, Fixed, SurfaceFore, Given };
    Source source = None;
    QColor fixed = {};
    QColor resolve(const ui::Surface& surface, const QColor& given) const;
};

// How the axis labels are placed: every label's text is written at a point
// plotted in white; Marked labels also get a cyan point before the white one,
// and a white one again after the text.
enum class LabelStyle { Plain, Marked };

// What is fixed for every layout: the scales, the grid and the rows of the
// labels. Depth runs down from the frame's top edge; time runs right, one
// sample (one grid column) every three minutes.
inline constexpr int SampleCount = logbook::ProfileCellCount; // one column of the grid each
inline constexpr int MinutesPerSample = logbook::ProfileCellMinutes;
inline constexpr double DepthScale = 50;     // units per metre
inline constexpr int ChartDepth = 60;        // metres, on the frame's bottom edge
inline constexpr int GridDepthStep = 5;      // metres between horizontal grid lines and depth labels
inline constexpr double LabelRise = 100;     // a depth label starts this far above its depth
inline constexpr double TimeLabelDrop = 120; // the time labels start this far below the frame
inline constexpr int EarlyTimeLabels = 4;    // minutes 0, 3, 6, 9: texts at places of their own
inline constexpr double SampleRadius = 30;

// Everything that differs between the three charts.
struct Layout {
    // Places, in the surface's units.
    double left;                        // frame left L
    double top;                         // frame top T: depth 0
    double spacing;                     // S: units per sample (3 minutes); the time numbers stand as far apart
    double depthLabelX;                 // "0" and "5"
    double depthNumberX;                // 10 ... 60
    double timeLabelX[EarlyTimeLabels]; // "0", "3", "6", "9"
    double timeNumberX0;                // x of the minute 9 + 3k (12 ... 90) is timeNumberX0 + spacing * k
    QPointF timePos;                    // "Time"
    QPointF mtPos;                      // "mt"
    double startX;                      // P0, the surface at minute 0, is (startX, top)

    // What else differs between the layouts.
    LabelStyle labels;
    std::optional<QPointF> mtMark; // a yellow point plotted before "mt"'s own
    Ink frame;                     // frame and grid
    Ink fill;                      // the fill colour set when a profile starts
    bool startMark;                // P0 marked with a solid circle in the fill colour
    Ink dot, outline, segment;     // a sample's point, its circle, the line to it

    // y of a depth in metres: depth 0 on the frame's top edge.
    double depthY(double metres) const { return top + DepthScale * metres; }
    double right() const { return left + SampleCount * spacing; }
    double bottom() const { return depthY(ChartDepth); }
    QPointF start() const { return {startX, top}; }
    double firstSampleX() const { return startX + spacing; }
};

const Layout& mainWindowLayout();
const Layout& viewerLayout();
const Layout& paperLayout();

// Frame, grid, axis labels and the "mt" mark. `frameColor` is used by a
// layout whose frame ink is Given (paper); the windows' frame is blue.
void drawFrame(ui::Surface& surface, const Layout& layout, const QColor& frameColor = {});

// How many samples of a profile a plotter records on a surface that shows
// `visibleWidth` twips across in plain twips: the values past them need not
// be kept.
qsizetype samplesWithin(const Layout& layout, double visibleWidth);

// What a profile chart shows, said in words for a screen reader: each depth
// at its minute, as the profile holds it, and the greatest depth and when it
// is first reached: "Minuto 3: 6 m; minuto 6: 12.5 m; ... Profondità massima
// 32 m al minuto 15." Empty for no depth.
QString spokenProfile(const QList<logbook::Value>& depths);

// Draws one profile sample by sample.
class Plotter {
public:
    // Starts a profile at P0 with the layout's fill colour (none on the
    // viewer, red on the main window, the profile colour on paper) and, on the
    // main window, a solid circle at P0.
    Plotter(ui::Surface& surface, const Layout& layout, const QColor& profileColor = {});
    // Draws the next sample. A text without number syntax throws code 13
    // before anything of the sample is drawn. Samples whose segment lies
    // wholly right of what the surface can show (its visible width) are not
    // recorded, so a profile of any length costs no more memory than the
    // screen or page can show.
    void add(const logbook::Value& depth);
    void add(double metres);
    // The plotter's state: the last sample drawn (P0 at first) and the x of
    // the next one.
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
