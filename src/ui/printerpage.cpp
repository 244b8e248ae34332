/*
 * Opens a painter on the printer, scales twips to its dots and replays the surface: at 600 dpi,
 * 1440 twips span 600 dots.
 */
#include "ui/printerpage.h"

#include <QPainter>
#include <QPrinter>

#include "ui/render.h"
#include "ui/surface.h"
#include "ui/twips.h"

namespace ui {

bool printSurface(QPrinter& printer, const Surface& surface) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const double devicePerTwip = printer.resolution() / double(TwipsPerInch);
    render(painter, surface, QTransform::fromScale(devicePerTwip, devicePerTwip));
    return painter.end();
}

} // namespace ui
