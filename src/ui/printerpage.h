#pragma once
// Renders a surface recorded in twips onto one printer page. The origin is the
// top-left corner of the printable area; line widths are printer pixels.

class QPrinter;

namespace ui {

class Surface;

// Returns false when the printer could not be started (no print system).
bool printSurface(QPrinter& printer, const Surface& surface);

} // namespace ui
