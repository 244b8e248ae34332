/*
 * Draws a dive profile chart on a ui::Surface from three constant layouts, and puts the same
 * profile into Italian words. A caller picks a layout, has drawFrame lay down the frame, labels
 * and grid, then builds a Plotter and feeds it the depths in order. Both take their places and
 * scales from the same Layout, so samples and grid agree only when given the same one. Colours are
 * kept as Ink and turned into a QColor at drawing time. samplesWithin mirrors the Plotter's rule
 * for leaving samples out, so the two must change together.
 */
#include "chart/chart.h"

#include <cmath>

#include "ui/palette.h"
#include "ui/surface.h"

namespace chart {

using ui::paletteColor;
using enum ui::Palette;

namespace {

Ink fixed(ui::Palette colour) { return {.source = Ink::Fixed, .fixed = paletteColor(colour)}; }
const Ink SurfaceFore{.source = Ink::SurfaceFore};
const Ink Given{.source = Ink::Given};

} // namespace

// `given` matters only for Given; None yields an invalid QColor. The surface's fore colour is read
// at each call, so a later change of it shows in what is drawn next.
QColor Ink::resolve(const ui::Surface& surface, const QColor& given) const {
    switch (source) {
    case None: return {};
    case Fixed: return fixed;
    case SurfaceFore: return surface.foreColor();
    case Given: return given;
    }
    return {};
}

// Built on the first call and kept until the program ends, so a Plotter may hold a reference to
// it. With startX 340 and left 350, each sample stands 10 units left of its grid line: the first
// at 640, its line at 650.
const Layout& mainWindowLayout() {
    static const Layout l{
        .left = 350,
        .top = 2500,
        .spacing = 300,
        .depthLabelX = 150,
        .depthNumberX = 0,
        .timeLabelX = {320, 600, 900, 1200},
        .timeNumberX0 = 1100,
        .timePos = {4511, 5900},
        .mtPos = {0, 2200},
        .startX = 340,
        .labels = LabelStyle::Marked,
        .mtMark = QPointF(90, 2200),
        .frame = fixed(Blue),
        .fill = fixed(Red),
        .startMark = true,
        .dot = fixed(Cyan),
        .outline = fixed(Red),
        .segment = fixed(Red),
    };
    return l;
}

const Layout& viewerLayout() {
    static const Layout l{
        .left = 350,
        .top = 2500,
        .spacing = 300,
        .depthLabelX = 150,
        .depthNumberX = 0,
        .timeLabelX = {320, 600, 900, 1200},
        .timeNumberX0 = 1100,
        .timePos = {4511, 5785},
        .mtPos = {0, 2200},
        .startX = 340,
        .labels = LabelStyle::Marked,
        .mtMark = QPointF(90, 2200),
        .frame = fixed(Blue),
        .fill = {},
        .startMark = false,
        .dot = fixed(Cyan),
        .outline = SurfaceFore,
        .segment = fixed(Red),
    };
    return l;
}

// Here startX equals left, so samples fall exactly on the grid lines: the first at 1700 + 280 =
// 1980.
const Layout& paperLayout() {
    static const Layout l{
        .left = 1700,
        .top = 2500,
        .spacing = 280,
        .depthLabelX = 1550,
        .depthNumberX = 1400,
        .timeLabelX = {1640, 1900, 2200, 2500},
        .timeNumberX0 = 2400,
        .timePos = {5611, 5900},
        .mtPos = {1150, 3900},
        .startX = 1700,
        .labels = LabelStyle::Plain,
        .mtMark = std::nullopt,
        .frame = Given,
        .fill = Given,
        .startMark = false,
        .dot = SurfaceFore,
        .outline = Given,
        .segment = Given,
    };
    return l;
}

namespace {

// write() takes no position: the point plotted just before it places the text, so that order must
// stay.
void label(ui::Surface& s, const Layout& l, QPointF at, const QString& text) {
    if (l.labels == LabelStyle::Plain) {
        s.plot(at, paletteColor(White));
        s.write(text);
    } else {
        s.plot(at, paletteColor(Cyan));
        s.write(text);
        s.plot(at, paletteColor(White));
    }
}

} // namespace

void drawFrame(ui::Surface& s, const Layout& l, const QColor& frameColor) {
    const QColor frame = l.frame.resolve(s, frameColor);
    const double L = l.left, T = l.top, R = l.right(), B = l.bottom();

    s.line({L, T}, {R, T}, frame);
    s.line({R, T}, {R, B}, frame);
    s.line({R, B}, {L, B}, frame);
    s.line({L, B}, {L, T}, frame);

    // Every grid line's depth is named: 0 and 5 as texts, 10 ... 60 as written
    // numbers in a column of their own.
    for (int metres = 0; metres <= ChartDepth; metres += GridDepthStep) {
        // On every layout top is 2500, so the label for 10 metres starts at 2500 + 500 - 100 =
        // 2900.
        const double y = l.depthY(metres) - LabelRise;
        if (metres < 2 * GridDepthStep)
            label(s, l, {l.depthLabelX, y}, QString::number(metres));
        else
            label(s, l, {l.depthNumberX, y}, logbook::writtenNumber(metres));
    }

    // So is every sample's minute, 0 to 90: the first ones as texts at places
    // of their own, the rest as written numbers one spacing apart.
    const double timeY = B + TimeLabelDrop;
    // The bound is inclusive, giving one label more than there are columns. The test on j also
    // keeps the index inside timeLabelX. On the main window j = 4, minute 12, lands at 1100 + 300
    // = 1400.
    for (int j = 0; j <= SampleCount; ++j) {
        const int minute = MinutesPerSample * j;
        if (j < EarlyTimeLabels)
            label(s, l, {l.timeLabelX[j], timeY}, QString::number(minute));
        else
            label(s, l, {l.timeNumberX0 + l.spacing * (j - EarlyTimeLabels + 1), timeY},
                  logbook::writtenNumber(minute));
    }

    label(s, l, l.timePos, QStringLiteral("Time"));

    for (int k = 0; k < SampleCount; ++k) s.line({L + k * l.spacing, T}, {L + k * l.spacing, B}, frame);
    for (int metres = GridDepthStep; metres <= ChartDepth; metres += GridDepthStep)
        s.line({L, l.depthY(metres)}, {R, l.depthY(metres)}, frame);

    // "mt" is written as a plain label, after the windows' yellow mark.
    if (l.mtMark) s.plot(*l.mtMark, paletteColor(Yellow));
    s.plot(l.mtPos, paletteColor(White));
    s.write(QStringLiteral("mt"));
}

qsizetype samplesWithin(const Layout& l, double visibleWidth) {
    // Sample i (from 0) is recorded while the previous point, at
    // firstSampleX() + (i - 1) * spacing, lies within the visible width.
    const double beyondFirst = (visibleWidth - l.firstSampleX()) / l.spacing;
    // Main window, width 9640: (9640 - 640) / 300 = 30, so 32 samples, the last one joined from a
    // point exactly on the edge. Below -1 even P0 lies past the edge and nothing is recorded.
    return beyondFirst < -1 ? 0 : qsizetype(std::floor(beyondFirst)) + 2;
}

// The surface and layout are held by reference and must outlive the plotter. The visible width
// comes in twips and is divided by the horizontal scale, to compare with x in the surface's units.
// The fill colour is set first because the start mark reads it back.
Plotter::Plotter(ui::Surface& s, const Layout& l, const QColor& profileColor)
    : m_surface(s), m_layout(l), m_profileColor(profileColor), m_previous(l.start()), m_nextX(l.firstSampleX()),
      m_farRight(s.visibleWidth() / s.unitsToTwips().m11()) {
    if (l.fill.source != Ink::None) s.setFillColor(l.fill.resolve(s, profileColor));
    if (l.startMark) {
        s.setFillStyle(ui::FillStyle::Solid);
        s.circle(l.start(), SampleRadius, s.fillColor());
    }
}

// The conversion comes first, so a throw leaves m_previous and m_nextX as they were and the next
// good sample takes this column.
void Plotter::add(const logbook::Value& depth) { add(depth.toNumber()); }

void Plotter::add(double metres) {
    // The depth is not clamped: over 60 metres the point falls below the frame, and a negative
    // depth rises above it.
    const QPointF at(m_nextX, m_layout.depthY(metres));
    // Both ends must be past the edge, since a segment that starts inside is still partly visible.
    // With the edge at 1000 on the main window, the sample at 1240 is drawn from 940, and the one
    // at 1540 is skipped.
    if (at.x() > m_farRight && m_previous.x() > m_farRight) {
        // Beyond the right edge of any screen or of the page: nothing of it
        // can be seen, so a profile of millions of values costs no memory.
        m_previous = at;
        m_nextX += m_layout.spacing;
        return;
    }
    const QColor dot = m_layout.dot.resolve(m_surface, m_profileColor);
    const QColor outline = m_layout.outline.resolve(m_surface, m_profileColor);
    const QColor segment = m_layout.segment.resolve(m_surface, m_profileColor);
    m_surface.plot(at, dot);
    m_surface.circle(at, SampleRadius, outline);
    // Drawn before m_previous moves on, or the segment would have no length. The first one starts
    // at P0.
    m_surface.line(m_previous, at, segment);
    m_previous = at;
    m_nextX += m_layout.spacing;
}

QString spokenProfile(const QList<logbook::Value>& depths) {
    if (depths.isEmpty()) return {};
    QStringList said;
    qsizetype deepest = 0;
    for (qsizetype i = 0; i < depths.size(); ++i) {
        said.append(
            QStringLiteral("minuto %1: %2 m").arg(MinutesPerSample * (i + 1)).arg(depths[i].toText().trimmed()));
        // Strictly greater, so the first of equal depths wins: 6, 12, 12 gives minute 6.
        if (depths[i].toNumber() > depths[deepest].toNumber()) deepest = i;
    }
    // Only the first item opens a sentence. The early return for an empty list guarantees that it
    // exists.
    said.first()[0] = said.first().at(0).toUpper();
    return said.join(QStringLiteral("; ")) + QStringLiteral(". Profondità massima %1 m al minuto %2.")
                                                 .arg(depths[deepest].toText().trimmed())
                                                 .arg(MinutesPerSample * (deepest + 1));
}

} // namespace chart
