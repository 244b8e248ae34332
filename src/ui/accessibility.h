#pragma once
// What a screen reader is told about the program's own controls and windows
// (through Qt's accessibility, which the desktop's AT-SPI bus relays): a
// picture box that reacts to a click is a button with a press action, one
// that does not is an image; a window is a window, named by its title or,
// where its title bar stays blank, by the accessible name its frame gives.

namespace ui {

// Installs the interfaces above; the first window built calls it, and more
// calls do nothing.
void installAccessibility();

} // namespace ui
