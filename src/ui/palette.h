#pragma once
// The classic 16-colour palette that drawing code chooses colours from, and
// the colours the program's windows and controls are drawn in.

#include <QColor>
#include <QPalette>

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

// What the controls are drawn in where a window's layout sets no colour of
// its own: black text, light grey faces with white and grey edges, white
// boxes, a blue selection. Every role of every group is set, so that nothing
// of the desktop's palette or theme shows through: a dark desktop would turn
// the captions white on the windows' fixed light backgrounds and fill every
// option button's mark. The colours are those of Qt's light palette, which
// the windows showed on an ordinary desktop.
QPalette programPalette();
// The program's palette with `background` as the window colour: what a
// window and the controls on it start from.
QPalette windowPalette(const QColor& background);

} // namespace ui
