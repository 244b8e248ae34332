#pragma once
// Renders a surface's recording onto any paint device: a window's client area
// or a printer page. The painter is set up by the caller so that its device
// coordinates are the target's pixels; `twipsToDevice` maps twips to them.

#include <QTransform>

class QPainter;

namespace ui {

class Surface;

enum class Operations { All, Retained };

// `which`: every recorded operation (paper), or only those drawn while
// persistent drawing was on (what a window repaints).
void render(QPainter& painter, const Surface& surface, const QTransform& twipsToDevice,
            Operations which = Operations::All);

} // namespace ui
