#pragma once
// The classic 16-colour palette that drawing code chooses colours from by number.

#include <QColor>

namespace ui {

// 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
// 8 dark grey, 9 light blue, 10 light green, 11 light cyan, 12 light red,
// 13 light magenta, 14 yellow, 15 white. Numbers outside 0..15 wrap.
QColor paletteColor(int n);

} // namespace ui
