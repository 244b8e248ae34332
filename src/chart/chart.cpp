#include "chart/chart.h"

#include <cmath>

#include "ui/palette.h"
#include "ui/surface.h"

namespace chart {

using ui::paletteColor;

const Layout& mainWindowLayout() {
    static const Layout l{Where::MainWindow, 350, 2500, 300, 150, 0, {320, 600, 900, 1200},
                          1100, 300, {4511, 5900}, {0, 2200}, {340, 2500}, 640};
    return l;
}

const Layout& viewerLayout() {
    static const Layout l{Where::Viewer, 350, 2500, 300, 150, 0, {320, 600, 900, 1200},
                          1100, 300, {4511, 5785}, {0, 2200}, {340, 2500}, 640};
    return l;
}

const Layout& paperLayout() {
    static const Layout l{Where::Paper, 1700, 2500, 280, 1550, 1400, {1640, 1900, 2200, 2500},
                          2400, 280, {5611, 5900}, {1150, 3900}, {1700, 2500}, 1980};
    return l;
}

namespace {

// Windows mark a label with a cyan point before the text and a white one
// after it; paper plots a white point to move the cursor.
void label(ui::Surface& s, const Layout& l, QPointF at, const QString& text) {
    if (l.where == Where::Paper) {
        s.plot(at, paletteColor(15));
        s.write(text);
    } else {
        s.plot(at, paletteColor(3));
        s.write(text);
        s.plot(at, paletteColor(15));
    }
}

} // namespace

void drawFrame(ui::Surface& s, const Layout& l, const QColor& frameColor) {
    const QColor frame = l.where == Where::Paper ? frameColor : paletteColor(1);
    const double L = l.left, T = l.top, R = l.right(), B = l.bottom();

    s.line({L, T}, {R, T}, frame);
    s.line({R, T}, {R, B}, frame);
    s.line({R, B}, {L, B}, frame);
    s.line({L, B}, {L, T}, frame);

    label(s, l, {l.depthLabelX, 2400}, QStringLiteral("0"));
    label(s, l, {l.depthLabelX, 2650}, QStringLiteral("5"));
    for (int n = 10; n <= 60; n += 5)
        label(s, l, {l.depthNumberX, 2900.0 + 50 * (n - 10)}, logbook::writtenNumber(n));

    static const char* const early[4] = {"0", "3", "6", "9"};
    for (int i = 0; i < 4; ++i) label(s, l, {l.timeLabelX[i], 5620}, QLatin1String(early[i]));
    for (int k = 1; k <= 27; ++k)
        label(s, l, {l.timeNumberX0 + l.timeNumberStep * k, 5620}, logbook::writtenNumber(9 + 3 * k));

    label(s, l, l.timePos, QStringLiteral("Time"));

    for (int k = 0; k < SampleCount; ++k) s.line({L + k * l.spacing, T}, {L + k * l.spacing, B}, frame);
    for (int j = 1; j <= 12; ++j) s.line({L, T + 250.0 * j}, {R, T + 250.0 * j}, frame);

    if (l.where == Where::Paper) {
        label(s, l, l.mtPos, QStringLiteral("mt"));
    } else {
        s.plot({90, 2200}, paletteColor(14));
        s.plot({0, 2200}, paletteColor(15));
        s.write(QStringLiteral("mt"));
    }
}

qsizetype samplesWithin(const Layout& l, double visibleWidth) {
    // Sample i (from 0) is recorded while the previous point, at
    // firstSampleX + (i - 1) * spacing, lies within the visible width.
    const double beyondFirst = (visibleWidth - l.firstSampleX) / l.spacing;
    return beyondFirst < -1 ? 0 : qsizetype(std::floor(beyondFirst)) + 2;
}

Plotter::Plotter(ui::Surface& s, const Layout& l, const QColor& profileColor)
    : m_surface(s), m_layout(l), m_profileColor(profileColor), m_previous(l.start),
      m_nextX(l.firstSampleX), m_farRight(s.visibleWidth() / s.unitsToTwips().m11()) {
    if (l.where == Where::MainWindow) {
        s.setFillStyle(ui::FillStyle::Solid);
        s.setFillColor(paletteColor(4));
        s.circle(l.start, SampleRadius, paletteColor(4));
    } else if (l.where == Where::Paper) {
        s.setFillColor(profileColor);
    }
}

void Plotter::add(const logbook::Value& depth) { add(depth.toNumber()); }

void Plotter::add(double metres) {
    const QPointF at(m_nextX, depthY(metres));
    if (at.x() > m_farRight && m_previous.x() > m_farRight) {
        // Beyond the right edge of any screen or of the page: nothing of it
        // can be seen, so a profile of millions of values costs no memory.
        m_previous = at;
        m_nextX += m_layout.spacing;
        return;
    }
    QColor dot, outline, segment;
    switch (m_layout.where) {
    case Where::MainWindow:
        dot = paletteColor(3);
        outline = segment = paletteColor(4);
        break;
    case Where::Viewer:
        dot = paletteColor(3);
        outline = m_surface.foreColor();
        segment = paletteColor(4);
        break;
    case Where::Paper:
        dot = m_surface.foreColor();
        outline = segment = m_profileColor;
        break;
    }
    m_surface.plot(at, dot);
    m_surface.circle(at, SampleRadius, outline);
    m_surface.line(m_previous, at, segment);
    m_previous = at;
    m_nextX += m_layout.spacing;
}

} // namespace chart
