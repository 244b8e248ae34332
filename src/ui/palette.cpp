/*
 * Supplies two sets of colours: sixteen fixed drawing colours looked up by number or enum value,
 * and the QPalette for windows and controls. The QPalette is assembled once, on the first call,
 * and handed out by value afterwards. A window's own palette starts as a copy of it with one role
 * replaced.
 */
#include "ui/palette.h"

namespace ui {

QColor paletteColor(int n) {
    static constexpr QRgb colours[16] = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
        0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    };
    // The second modulo keeps the index in 0..15 for negative numbers too, where % alone gives a
    // negative remainder: -1 becomes 15 (white), 17 becomes 1 (blue).
    return QColor(colours[((n % 16) + 16) % 16]);
}

QColor paletteColor(Palette colour) { return paletteColor(int(colour)); }

QPalette programPalette() {
    static const QPalette palette = [] {
        struct Role {
            QPalette::ColorRole role;
            QRgb enabled;  // active and inactive windows alike
            QRgb disabled; // a control that is turned off
        };
        static constexpr Role roles[] = {
            {QPalette::WindowText, 0xff000000, 0xffbebebe},
            {QPalette::Button, 0xffefefef, 0xffefefef},
            {QPalette::Light, 0xffffffff, 0xffffffff},
            {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
            {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},
            {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
            {QPalette::Text, 0xff000000, 0xffbebebe},
            {QPalette::BrightText, 0xffffffff, 0xffffffff},
            {QPalette::ButtonText, 0xff000000, 0xffbebebe},
            {QPalette::Base, 0xffffffff, 0xffefefef},
            {QPalette::Window, 0xffefefef, 0xffefefef},
            {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
            {QPalette::Highlight, 0xff308cc6, 0xff919191},
            {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
            {QPalette::Link, 0xff0000ff, 0xff0000ff},
            {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
            {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7},
            {QPalette::NoRole, 0xff000000, 0xff000000},
            {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
            {QPalette::ToolTipText, 0xff000000, 0xff000000},
            {QPalette::PlaceholderText, 0x80000000, 0x80000000},
        };
        // This counts rows, not distinct roles, so each role must stand in the table exactly once.
        // A Qt with more roles stops the build here until a row is added.
        static_assert(std::size(roles) == QPalette::NColorRoles, "a colour for every role");
        QPalette p;
        for (const Role& r : roles) {
            // fromRgba() keeps the alpha byte, which the QColor(QRgb) constructor ignores; the
            // placeholder text's 0x80 depends on it.
            const QColor enabled = QColor::fromRgba(r.enabled), disabled = QColor::fromRgba(r.disabled);
            p.setColor(QPalette::Active, r.role, enabled);
            p.setColor(QPalette::Inactive, r.role, enabled);
            p.setColor(QPalette::Disabled, r.role, disabled);
        }
        return p;
    }();
    return palette;
}

QPalette windowPalette(const QColor& background) {
    QPalette p = programPalette();
    // Without a group argument, setColor() covers the active, inactive and disabled groups alike.
    p.setColor(QPalette::Window, background);
    return p;
}

} // namespace ui
