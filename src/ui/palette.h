#pragma once
// The classic 16-colour palette that drawing code chooses colours from.

#include <QColor>

namespace ui {

// The palette's colours by name, in the palette's order (Black is 0, White 15).
enum class Palette : int {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    LightGrey,
    DarkGrey,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    White,
};

QColor paletteColor(Palette colour);
// Palette colour number n; numbers outside 0..15 wrap.
QColor paletteColor(int n);

} // namespace ui
