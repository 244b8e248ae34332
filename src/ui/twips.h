#pragma once
// Positions and sizes are kept in twips (1/1440 inch). At the standard 96-dpi
// scale one pixel is 15 twips; Qt's device pixel ratio takes care of denser
// screens, so widgets are placed in logical pixels.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtMath>

namespace ui {

inline constexpr int TwipsPerPixel = 15;
inline constexpr int TwipsPerInch = 1440;
inline constexpr int TwipsPerPoint = 20;

inline int toPixels(int twips) { return qRound(twips / double(TwipsPerPixel)); }
inline QPoint toPixels(QPoint twips) { return {toPixels(twips.x()), toPixels(twips.y())}; }
inline QSize toPixels(QSize twips) { return {toPixels(twips.width()), toPixels(twips.height())}; }
// A rectangle keeps its edges on the pixel grid: both corners are rounded, so
// neighbouring controls that touch in twips also touch on screen.
inline QRect toPixels(QRect twips) {
    const QPoint tl = toPixels(twips.topLeft());
    const QPoint br = toPixels(QPoint(twips.x() + twips.width(), twips.y() + twips.height()));
    return {tl, QSize(br.x() - tl.x(), br.y() - tl.y())};
}

} // namespace ui
