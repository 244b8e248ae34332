/*
 * Maps a colour number to one of sixteen fixed RGB values.
 */
#include "ui/palette.h"

namespace ui {

QColor paletteColor(int n) {
    static constexpr QRgb colours[16] = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
        0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    };
    // A C++ remainder keeps its sign, so 16 is added: -1 gives 15, and 17 gives 1.
    return QColor(colours[((n % 16) + 16) % 16]);
}

QColor paletteColor(Palette colour) { return paletteColor(int(colour)); }

} // namespace ui
