#pragma once
// The font set-up of the desktop (fontconfig reading its configuration and
// its caches, then Qt listing the fonts and choosing the fallbacks of the
// dialog face) is the largest single cost of showing the first text. It is
// done on a helper thread: fontconfig's part while the application connects
// to the display, Qt's part while the first window is built. Qt's font
// database is thread-safe; a window that needs a font before the helper is
// done waits for it. The program's own work all stays on the one
// user-interface thread.

#include <QFont>
#include <thread>

namespace shell {

class FontSetUp {
public:
    FontSetUp();  // begins it
    ~FontSetUp(); // waits for it, if finish() was not called
    FontSetUp(const FontSetUp&) = delete;
    FontSetUp& operator=(const FontSetUp&) = delete;

    // Once the application object exists: waits for fontconfig, then lets
    // Qt list the fonts and resolve `face` on the helper thread.
    void prepare(const QFont& face);
    // Waits until it is done.
    void finish();

private:
    std::thread m_thread;
};

} // namespace shell
