#pragma once
// How a window asks for another one: by name (ui::window), never by including
// its header.

#include <QString>

#include "ui/windownames.h"

namespace ui {

class Navigator {
public:
    virtual ~Navigator() = default;
    // Creates the window on its first showing (running its open step once),
    // then brings it to the front and makes it active.
    virtual void show(const QString& windowName) = 0;
    // Ends the program at once: every window closes, nothing is saved.
    virtual void endProgram() = 0;
};

} // namespace ui
