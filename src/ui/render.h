#pragma once
// Renders a surface's recording onto any paint device: a window's client area
// or a printer page. The painter is set up by the caller so that its device
// coordinates are the target's pixels; `twipsToDevice` maps twips to them.

#include <QTransform>

class QPainter;

namespace ui {

class Surface;

void render(QPainter& painter, const Surface& surface, const QTransform& twipsToDevice);

} // namespace ui
